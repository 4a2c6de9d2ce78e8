// Test support: every program-wide variable back to its start-up value,
// library by library from the bottom of the line up.
#include "test_support/program_reset.h"

#include "console/console.h"
#include "displays/displays.h"
#include "printing/print_job.h"
#include "prompts/page_end_prompt.h"
#include "screen/get_key.h"
#include "screen/screen_routines.h"
#include "shell/main_screen.h"
#include "states/state_table.h"

namespace {

void ResetScreen() {
  SetColorsAndCredits();
  ChimeOff = 0;
  PendingSound = 0;
  CenterText.clear();
  CenterRow = 0;
  CenterColumn = 0;
  LastKey = 0;
}

void ResetPrinting() {
  PrinterName.clear();
  PrinterNumber = 0;
  PrinterReady = 0;
  PrinterTries = 0;
  AttachPrinter(AttachedPrinter());
}

void ResetPrompts() {
  ShortPrompt = 0;
}

void ResetStates() {
  ReadStatesFrom(StateTable);
  TableReader.recordsRead = 0;
  CurrentRecord = {};
}

void ResetDisplays() {
  PopulationNumber = 0;
  LandAreaNumber = 0;
  ListRow = 0;
  ListColumn = 0;
  FromLookup = 0;
  LookupAnswer.clear();
  HeaderColumn = 0;
  BlockColumn = 0;
  OrderNumber = 0;
}

void ResetShell() {
  MenuItems = kMenuItems;
  MenuChoice = 0;
}

}  // namespace

void ResetProgramState() {
  Console::ResetToStartUp();
  ResetScreen();
  ResetPrinting();
  ResetPrompts();
  ResetStates();
  ResetDisplays();
  ResetShell();
}

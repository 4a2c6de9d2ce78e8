// SPDX-License-Identifier: MIT
// Test support: every program-wide variable back to its start-up value,
// library by library from the bottom of the line up, each by the reset that
// stands beside it.
#include "test_support/program_reset.h"

#include "console/console.h"
#include "displays/displays.h"
#include "printing/print_job.h"
#include "prompts/page_end_prompt.h"
#include "screen/get_key.h"
#include "screen/screen_routines.h"
#include "shell/main_screen.h"
#include "states/state_table.h"

void ResetProgramState() {
  Console::ResetToStartUp();
  ResetScreenRoutines();
  ResetGetKey();
  ResetPrintJob();
  AttachPrinter(AttachedPrinter());
  ResetPageEndPrompt();
  ResetStateTable();
  ResetFiftyStatePages();
  ResetNamesList();
  ResetStateLookup();
  ResetStatehoodOrder();
  ResetMainScreen();
}

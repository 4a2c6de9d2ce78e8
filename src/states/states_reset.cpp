// Test support: the state information back to its start-up values.
#include "states/displays.h"
#include "states/state_table.h"

void ResetStatesState() {
  ReadStatesFrom(StateTable);
  TableReader.recordsRead = 0;
  CurrentRecord = {};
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

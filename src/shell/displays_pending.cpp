// Stand-ins until the state table and its displays exist: each returns at
// once, so choices 1-4 come straight back to the main screen.
#include "shell/displays.h"

void FiftyStatePages() {}
void StateLookup() {}
void NamesList() {}
void StatehoodOrder() {}
void RewindStates() {}

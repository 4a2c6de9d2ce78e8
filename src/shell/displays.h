// The four displays the main menu starts, and the rewind of the state
// table's reader that comes before each of them. Each display returns to the
// main screen when it ends. They are defined with the state table, in
// src/states.
#pragma once

void FiftyStatePages();
void StateLookup();
void NamesList();
void StatehoodOrder();
void RewindStates();

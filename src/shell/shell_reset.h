// Test support: every shell and printing variable back to the value it has
// once start-up has run, so that each scenario starts clean.
#pragma once

void ResetShellState();

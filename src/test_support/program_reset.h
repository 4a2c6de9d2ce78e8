// SPDX-License-Identifier: MIT
// Test support: the whole program back to the state it has once start-up
// has run, so that each scenario starts clean.
#pragma once

// The console's model (Console::ResetToStartUp) and every program-wide
// variable of every application library at its start-up value. The attached
// printer stays, with a fresh text channel.
void ResetProgramState();

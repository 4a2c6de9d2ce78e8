// SPDX-License-Identifier: MIT
// Test support for the print job and the page-end prompts: ScreenTest with
// an in-memory printer attached, and the print job's and the prompts'
// variables reset too. Links the prompts library (and the printing library
// below it) and the in-memory device and printer.
#pragma once

#include "platform/virtual/virtual_printer.h"
#include "printing/print_job.h"
#include "prompts/page_end_prompt.h"
#include "test_support/screen_fixture.h"

class PrintingTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    AttachPrinter(printer);
  }
  void TearDown() override {
    AttachNoPrinter();
    ScreenTest::TearDown();
  }

  void ResetProgram() override {
    ScreenTest::ResetProgram();
    ResetPrintJob();
    AttachPrinter(AttachedPrinter());
    ResetPageEndPrompt();
  }

  platform::VirtualPrinter printer;
};

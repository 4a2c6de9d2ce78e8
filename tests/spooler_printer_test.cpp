// SPDX-License-Identifier: MIT
// The spooler printer and the start-up choice against a real print spooler:
// a cupsd of the test's own with a raw queue that captures each job.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/helper/helper_spooler.h"
#include "platform/printer.h"
#include "platform/printer/cups_link.h"
#include "platform/printer/first_printer.h"
#include "platform/printer/spooler_printer.h"
#include "test_support/private_spooler.h"
#include "test_support/submission_staller.h"

namespace {

using platform::printer::JobOutcome;
using platform::printer::SpoolerAnswer;
using platform::printer::SpoolerPrinter;
using test_support::PrivateSpooler;
using test_support::SubmissionStaller;

// Given to the direct AskForDefault calls; the calls that open a printer take no wait from here.
constexpr std::chrono::milliseconds kStartUpWait{100};

// The spooler reached through libcups in the test's own process, and
// through the device helper, as the program reaches it.
enum class Link : std::uint8_t { kInProcess, kHelper };

// Runs each test once per link. GoogleTest builds a new fixture object for every run, so each has
// a spooler of its own: job counts start at 0, and a queue removed or a spooler stopped in one
// test is not missed by the next.
class SpoolerPrinterTest : public ::testing::TestWithParam<Link> {
 protected:
  // Shares its name with the enum. That works because a name before :: is never looked up as a
  // function: Link::kHelper finds the enum, while Link() in a test body calls this.
  static const platform::printer::SpoolerLink& Link() {
    // Built on the first call, whichever link that test uses, and then shared by the later tests
    // of the process, so the reference handed out outlives every printer made from it.
    static const platform::helper::HelperSpoolerLink helper(
        platform::helper::HelperLocation::At(QUORLANE_DEVICES_PATH));
    if (GetParam() == Link::kHelper) return helper;
    return platform::printer::SpoolerInProcess();
  }

  void SetUp() override {
    const std::string reason = PrivateSpooler::ReasonToSkip();
    // A skip, like a failed assertion here, leaves SetUp early, and GoogleTest then does not run
    // the test body.
    if (!reason.empty()) GTEST_SKIP() << reason;
    std::string error;
    ASSERT_TRUE(spooler.Start(error)) << error;
  }

  void Admin(const std::string& tool, const std::vector<std::string>& arguments) {
    const auto [status, output] = spooler.Tool(tool, arguments);
    // A fatal assertion returns only from this helper: the test is marked failed, but its body
    // goes on.
    ASSERT_EQ(status, 0) << tool << " " << output;
  }

  // What the spooler recorded of its jobs: title and document format.
  struct JobRecord {
    std::string title;
    std::string format;
  };
  std::vector<JobRecord> Jobs() const {
    // The test's own libcups has to be pointed at the private socket, as CUPS_HTTP_DEFAULT below
    // means the server set here.
    cupsSetServer(spooler.Socket().c_str());
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users, and CUPS_WHICHJOBS_ALL includes finished ones, since a
    // captured job may already be complete.
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, PrivateSpooler::kQueue, 0, CUPS_WHICHJOBS_ALL);
    std::vector<JobRecord> records;
    // libcups returns -1 on failure. Unclamped, that would become a huge size_t and reserve would
    // throw; with 0 the list simply comes back empty.
    records.reserve(static_cast<std::size_t>(std::max(count, 0)));
    // Title and format are copied into strings, for cupsFreeJobs releases the originals.
    for (int i = 0; i < count; ++i) records.push_back({jobs[i].title, jobs[i].format});
    cupsFreeJobs(count, jobs);
    return records;
  }

  // One print job as the print job sends it: a little on each path.
  static void SendJob(SpoolerPrinter& printer) {
    EXPECT_TRUE(printer.SendText("\r\n"));
    // Code page 437 bytes: C9, CD and BB are the double-line corner, bar and corner that the
    // expected document holds as U+2554, U+2550 and U+2557. Where char is signed, C9 is -55, and
    // the cast makes it 201 again.
    for (const char c : std::string("\xC9\xCD\xBB\r\n")) {
      EXPECT_EQ(printer.PrintCharacter(static_cast<std::uint8_t>(c)), platform::kPrinterReady);
    }
    EXPECT_TRUE(printer.SendText("Quorlane\r\n\f"));
  }
  static constexpr const char* kSentDocument = "\r\n\u2554\u2550\u2557\r\nQuorlane\r\n\f";

  PrivateSpooler spooler;
};

TEST_P(SpoolerPrinterTest, WithADefaultDestinationTheSpoolerIsTheFirstPrinter) {
  EXPECT_EQ(Link().AskForDefault(kStartUpWait), SpoolerAnswer::kDefaultDestination);
  platform::printer::PrinterPlaces places;
  // With no ports to try, the choice is between the spooler and no printer, whatever the machine
  // has.
  places.ports = {};
  const auto now = platform::printer::OpenFirstPrinterNow(Link(), places);
  EXPECT_NE(dynamic_cast<SpoolerPrinter*>(now.get()), nullptr);

  // As the program opens it: chosen in the background, the whole job lands.
  const auto first = platform::printer::OpenFirstPrinter(Link(), places);
  ASSERT_EQ(first->Status(), platform::kPrinterReady);
  EXPECT_TRUE(first->SendText("one job\r\n\f"));
  EXPECT_TRUE(first->EndJob());
  // The end of the job only hands it over; the queue writes the capture afterwards, so reading
  // without this wait could come too early.
  ASSERT_TRUE(spooler.WaitForCapture());
  EXPECT_EQ(spooler.Captured(), "one job\r\n\f");
}

TEST_P(SpoolerPrinterTest, BothPathsMakeOneTextJobSubmittedAtTheEnd) {
  SpoolerPrinter printer(Link());
  ASSERT_EQ(printer.Status(), platform::kPrinterReady);
  SendJob(printer);
  EXPECT_EQ(spooler.JobCount(), 0) << "nothing reaches the spooler before the job ends";
  EXPECT_TRUE(printer.EndJob());
  EXPECT_EQ(printer.LastJobOutcome(), JobOutcome::kSubmitted);
  ASSERT_TRUE(spooler.WaitForCapture());
  EXPECT_EQ(spooler.Captured(), kSentDocument);
  const std::vector<JobRecord> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].title, "Quorlane");
  EXPECT_EQ(jobs[0].format, "text/plain");

  // Ends a second print job with nothing sent since the first, which must replace the earlier
  // outcome and not submit the old text again.
  printer.EndJob();
  EXPECT_EQ(printer.LastJobOutcome(), JobOutcome::kNothingToSend);
  EXPECT_EQ(spooler.JobCount(), 1) << "a print job that sent nothing makes no job";
}

TEST_P(SpoolerPrinterTest, AStoppedOrRejectingDestinationIsNotReady) {
  const std::pair<const char*, const char*> changes[] = {{"cupsdisable", "cupsenable"},
                                                         {"cupsreject", "cupsaccept"}};
  // One printer serves both rounds, so it has to notice each change and each undo without being
  // made anew.
  SpoolerPrinter printer(Link());
  for (const auto& [change, undo] : changes) {
    Admin(change, {PrivateSpooler::kQueue});
    EXPECT_EQ(printer.Status(), platform::kPrinterIoError) << change;
    EXPECT_EQ(printer.PrintCharacter('x'), platform::kPrinterIoError) << change;
    EXPECT_FALSE(printer.SendText("x")) << change;
    printer.EndJob();
    Admin(undo, {PrivateSpooler::kQueue});
    EXPECT_EQ(printer.Status(), platform::kPrinterReady) << undo;
    printer.EndJob();
  }
  EXPECT_EQ(spooler.JobCount(), 0);
}

TEST_P(SpoolerPrinterTest, AJobRefusedAtTheEndIsNotSubmitted) {
  SpoolerPrinter printer(Link());
  ASSERT_EQ(printer.Status(), platform::kPrinterReady);
  SendJob(printer);
  // The queue closes only after the printer was ready and took the text, so the refusal can first
  // show at EndJob.
  Admin("cupsreject", {PrivateSpooler::kQueue});
  EXPECT_FALSE(printer.EndJob());
  EXPECT_EQ(printer.LastJobOutcome(), JobOutcome::kRefused);
  EXPECT_EQ(spooler.JobCount(), 0);
}

TEST_P(SpoolerPrinterTest, AJobTheSpoolerDoesNotTakeIsReportedUndelivered) {
  SubmissionStaller staller(spooler.Socket());
  ASSERT_TRUE(staller.Listening());
  // The status questions pass the proxy; only the submission stalls, and
  // its deadline keeps the test short.
  SpoolerPrinter printer(Link(), {std::chrono::seconds(10), std::chrono::seconds(1)});
  ASSERT_EQ(printer.Status(), platform::kPrinterReady);
  SendJob(printer);
  EXPECT_FALSE(printer.EndJob());
  // Which failure is reported is left open; it just must not count as submitted.
  EXPECT_NE(printer.LastJobOutcome(), JobOutcome::kSubmitted);
  EXPECT_TRUE(staller.WaitForStall()) << "the job never reached the spooler";
  EXPECT_EQ(spooler.JobCount(), 0);

  // Delivered jobs, and a print job that sent nothing, say so.
  EXPECT_TRUE(printer.EndJob());
  // Nothing to send here means the undelivered text was dropped, not kept for another try.
  EXPECT_EQ(printer.LastJobOutcome(), JobOutcome::kNothingToSend);
}

TEST_P(SpoolerPrinterTest, WithoutADefaultDestinationNotReadyUntilOneIsSet) {
  // Removes the default queue while the spooler keeps running, which must give a different answer
  // from a spooler that is gone.
  Admin("lpadmin", {"-x", PrivateSpooler::kQueue});
  EXPECT_EQ(Link().AskForDefault(kStartUpWait), SpoolerAnswer::kNoDefaultDestination);
  platform::printer::PrinterPlaces places;
  places.ports = {};
  const auto printer = platform::printer::OpenFirstPrinterNow(Link(), places);
  ASSERT_NE(dynamic_cast<SpoolerPrinter*>(printer.get()), nullptr)
      << "a running spooler beats no printer";
  EXPECT_EQ(printer->Status(), platform::kPrinterIoError);

  // The -E has to follow -p: there it enables the queue and lets it accept jobs, while ahead of it
  // lpadmin would take it as a request for encryption.
  Admin("lpadmin",
        {"-p", "later", "-E", "-v", "capture:" + spooler.Folder() + "/captured", "-m", "raw"});
  Admin("lpadmin", {"-d", "later"});
  // The same printer, with no EndJob in between, must see the new default: a not-ready answer does
  // not stick.
  EXPECT_EQ(printer->Status(), platform::kPrinterReady);
}

TEST_P(SpoolerPrinterTest, AStoppedSpoolerIsNoneAtStartAndNotReadyLater) {
  SpoolerPrinter printer(Link());
  ASSERT_EQ(printer.Status(), platform::kPrinterReady);
  SendJob(printer);
  spooler.Stop();
  EXPECT_FALSE(printer.EndJob());
  // No answer, as opposed to the refusal a running spooler gives for a rejecting queue.
  EXPECT_EQ(printer.LastJobOutcome(), JobOutcome::kNoAnswer);
  EXPECT_EQ(printer.Status(), platform::kPrinterIoError);

  EXPECT_EQ(Link().AskForDefault(kStartUpWait), SpoolerAnswer::kNoSpooler);
  platform::printer::PrinterPlaces places;
  places.ports = {};
  const auto first = platform::printer::OpenFirstPrinterNow(Link(), places);
  // Opened now, the choice falls to no printer, while the printer made earlier stays a spooler
  // printer that reports an error.
  EXPECT_NE(dynamic_cast<platform::NoPrinter*>(first.get()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Links, SpoolerPrinterTest,
                         ::testing::Values(Link::kInProcess, Link::kHelper),
                         [](const ::testing::TestParamInfo<Link>& link) {
                           // GoogleTest needs these suffixes to be unique and free of spaces and
                           // punctuation.
                           return link.param == Link::kHelper ? "ThroughTheHelper" : "InProcess";
                         });

}  // namespace

// The collection journal as the receive window leaves it beside the program:
// one line per run that reached the terminal, however it ended, compared
// byte for byte.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "collection_fakes.h"
#include "collection_run.h"
#include "errors.h"
#include "exchange.h"
#include "receive_window.h"
#include "run_ending.h"
#include "run_state.h"
#include "settings.h"
#include "tallyport_fakes.h"
#include "terminal.h"

using testsupport::B;
using testsupport::Bytes;
using testsupport::ScriptedPort;

namespace {

// The header as a spreadsheet set up the French way reads it: Windows-1252.
const std::string kHeader =
    "d\xE9" "but;fin;interface;port;mode;fichier;enregistr\xE9s;acquitt\xE9s;code;texte;perdus;interrompu\r\n";
const std::string kJournal = "C:\\Tallyport\\Tallyport-journal-2026-12.csv";
const LocalTime kStart{2026, 12, 18, 10, 2, 3};
const LocalTime kEnd{2026, 12, 18, 10, 4, 59};
const std::string kTimes = "18/12/2026 10:02:03;18/12/2026 10:04:59;";

Bytes Record(std::uint8_t sequence, const std::string& data) { return dtsim::EncodeRecord(sequence, B(data)); }

struct JournalFakes : testsupport::ReceiveWindowFakes {
  JournalFakes() {
    settings = CollectorSettings{};
    settings.viewData = 0;
    settings.directory = "C:\\Data";
    settings.fileName = "out.txt";
    settings.comPort = 3;
    window.context.programDirectory = "C:\\Tallyport";
    drives.MakeDirectory(settings.directory);
    drives.MakeDirectory(window.context.programDirectory);
  }
  std::string Journal() const { return drives.Exists(kJournal) ? drives.ReadFile(kJournal) : ""; }

  testsupport::FakeClock localTime{kStart};
};

// The window's thread in real time until `done` (at most 5 s): for a
// receiver that finds its port gone.
void RunUntil(JournalFakes& fakes, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (fakes.RunFor(0); !done() && std::chrono::steady_clock::now() < deadline; fakes.RunFor(0))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(CollectionJournal, EveryRunThatReachedTheTerminalLeavesOneLine) {
  const struct {
    const char* name;
    SaveMode saveMode;
    std::function<void(JournalFakes&, ScriptedPort&)> run;  // after the READ, until the window has ended
    std::string line;                                       // after the two times
  } table[] = {
      {"completed", SaveMode::Append,
       [](JournalFakes& f, ScriptedPort&) {
         f.Terminal("ACK\r");
         f.Terminal(Record(0, "one"));
         f.Terminal(Record(1, "two"));
         f.Terminal("OVER\r");
         f.RunFor(0);
       },
       "RS232 or IrDA;COM3;Append;C:\\Data\\out.txt;2;2;0;;;\r\n"},
      {"silent terminal: time-out, no file opened", SaveMode::Overwrite,
       [](JournalFakes& f, ScriptedPort&) { f.RunFor(8000); },
       "RS232 or IrDA;COM3;Overwrite;;0;0;-207;Time out!!;;\r\n"},
      {"aborted by the user", SaveMode::Overwrite,
       [](JournalFakes& f, ScriptedPort&) {
         f.Terminal("ACK\r");
         f.Terminal(Record(0, "one"));
         f.RunFor(0);
         f.window.logic.Command(kAbortButton);
       },
       "RS232 or IrDA;COM3;Overwrite;C:\\Data\\out.txt;1;1;;Aborted;;\r\n"},
      {"port lost: a read fails", SaveMode::Overwrite,
       [](JournalFakes& f, ScriptedPort& terminal) {
         f.Terminal("ACK\r");
         f.Terminal(Record(0, "one"));
         f.RunFor(0);
         terminal.Unplug();
         RunUntil(f, [&f] { return f.window.ended != 0; });
       },
       "RS232 or IrDA;COM3;Overwrite;C:\\Data\\out.txt;1;1;-210;Failed to read the COM port!;;\r\n"},
      {"stored, but its ACK cannot be written", SaveMode::Overwrite,
       [](JournalFakes& f, ScriptedPort& terminal) {
         f.Terminal("ACK\r");
         f.Terminal(Record(0, "one"));
         terminal.writesFail = true;
         f.Terminal(Record(1, "two"));
         f.RunFor(0);
       },
       "RS232 or IrDA;COM3;Overwrite;C:\\Data\\out.txt;2;1;-204;Failed to write the COM port!;;\r\n"},
      {"typed into the user's window", SaveMode::KeyboardEmulation,
       [](JournalFakes& f, ScriptedPort&) {
         f.Terminal("ACK\r");
         f.Terminal(Record(0, "one"));
         f.Terminal("OVER\r");
         f.RunFor(0);
       },
       "RS232 or IrDA;COM3;Keyboard emulation;clavier;1;1;0;;;\r\n"},
      {"the terminal no longer had records 2 and 4", SaveMode::AutoAppend,
       [](JournalFakes& f, ScriptedPort&) {
         f.Terminal("ACK\r");
         f.Terminal(Record(0, "one"));
         f.Terminal(Record(2, "three"));
         f.Terminal(Record(2, "three"));  // again after our NAK: it holds it
         f.Terminal(Record(4, "five"));
         f.Terminal(Record(4, "five"));
         f.Terminal("OVER\r");
         f.RunFor(0);
       },
       "RS232 or IrDA;COM3;Auto append;C:\\Data\\out.txt;3;3;-211;"
       "Record 2 was lost: the terminal no longer had it!!;2, 4;\r\n"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    JournalFakes fakes;
    fakes.settings.saveMode = row.saveMode;
    ScriptedPort& terminal = fakes.ports.Next();
    testsupport::StartWindow(fakes.window);
    fakes.localTime.now = kEnd;
    row.run(fakes, terminal);
    ASSERT_EQ(fakes.window.ended, kReceiveWindowResult);
    EXPECT_EQ(fakes.Journal(), kHeader + kTimes + row.line);
    // Abort again, as a click in flight may: the run is in the journal once.
    fakes.window.logic.Command(kAbortButton);
    EXPECT_EQ(fakes.Journal(), kHeader + kTimes + row.line);
  }
}

// A field that holds ';' or '"' (both valid in a Windows file name) is
// quoted, its quotes doubled; a second run appends without a second header.
TEST(CollectionJournal, FieldWithSemicolonAndQuoteIsQuotedAsASpreadsheetReadsIt) {
  JournalFakes fakes;
  fakes.settings.fileName = "caisse;2 \"soir\".txt";
  for (int run = 0; run < 2; ++run) {
    fakes.ports.Next();
    fakes.window.ended = 0;
    testsupport::StartWindow(fakes.window);
    fakes.Terminal("ACK\r");
    fakes.Terminal("OVER\r");
    fakes.RunFor(0);
    ASSERT_EQ(fakes.window.ended, kReceiveWindowResult);
  }
  const std::string line =
      "18/12/2026 10:02:03;18/12/2026 10:02:03;RS232 or IrDA;COM3;Overwrite;"
      "\"C:\\Data\\caisse;2 \"\"soir\"\".txt\";0;0;0;;;\r\n";
  EXPECT_EQ(fakes.Journal(), kHeader + line + line);
}

// Kept online, a station writes a line for each run that tells something,
// none while it waits for its port or polls a terminal with nothing to give.
TEST(CollectionJournal, KeptOnlineStationWritesOnlyRunsThatTellSomething) {
  JournalFakes fakes;
  fakes.settings.keepOnline = 1;
  fakes.settings.pollingTime = 1;
  testsupport::StartWindow(fakes.window);
  fakes.RunFor(3000);
  ASSERT_EQ(fakes.window.ItemText(kStatusLine), "COM port is not available!");
  EXPECT_FALSE(fakes.drives.Exists(kJournal)) << "no port: no run";

  fakes.ports.Next();
  fakes.RunFor(1000);
  fakes.Terminal("ACK\rOVER\r");  // nothing to give
  ScriptedPort& next = fakes.ports.Next();
  fakes.RunFor(0);
  ASSERT_EQ(next.Writes(), std::vector<std::string>{"READ\\r"}) << "the next run has begun";
  EXPECT_FALSE(fakes.drives.Exists(kJournal));

  fakes.Terminal("ACK\r");
  fakes.Terminal(Record(0, "one"));
  fakes.Terminal("OVER\r");
  fakes.ports.Next();
  fakes.RunFor(0);
  EXPECT_EQ(fakes.Journal(),
            kHeader + "18/12/2026 10:02:03;18/12/2026 10:02:03;RS232 or IrDA;COM3;Overwrite;C:\\Data\\out.txt;1;1;0;;;\r\n");
}

// The records are what matters: a journal that cannot be written (a folder
// in its place) stops nothing and is not reported, as an error log is not.
TEST(CollectionJournal, JournalThatCannotBeWrittenDoesNotStopTheCollection) {
  JournalFakes fakes;
  fakes.drives.MakeDirectory(kJournal);
  fakes.ports.Next();
  testsupport::StartWindow(fakes.window);
  fakes.Terminal("ACK\r");
  fakes.Terminal(Record(0, "one"));
  fakes.Terminal("OVER\r");
  fakes.RunFor(0);
  EXPECT_EQ(fakes.window.ended, kReceiveWindowResult);
  EXPECT_EQ(fakes.window.context.lastRunEnding, RunEnding{RunEnding::Completed});
  EXPECT_EQ(fakes.output.Records(), std::vector<std::string>{"one"});
  EXPECT_TRUE(fakes.boxes.shown.empty());
}

// A typed run stopped by another window come to the front: the record it
// did not type is named, and it was neither counted nor acknowledged.
TEST(CollectionJournal, TypedRunNamesTheRecordItDidNotType) {
  testsupport::DriveFolder drives;
  testsupport::VirtualClock clock;
  testsupport::FakeClock localTime{kStart};
  testsupport::FakeSerialPorts ports;
  testsupport::FakeRegistry registry;
  testsupport::FakeMessageBoxes boxes;
  testsupport::FakeKeyboard keys;
  testsupport::FakeWindow window;
  window.context.settings.saveMode = SaveMode::KeyboardEmulation;
  window.context.settings.charDelay = 0;
  window.context.programDirectory = "C:\\Tallyport";
  drives.MakeDirectory(window.context.programDirectory);
  ports.Next();
  testsupport::StartWindow(window);
  CollectionRun& run = *window.logic.CurrentRun();
  testsupport::ReceiverReads(run, B("ACK\r"));
  testsupport::ReceiverReads(run, Record(0, "one"));
  keys.foreground = 0x2002;
  testsupport::ReceiverReads(run, Record(1, "two"));
  testsupport::RunWindow(window, clock, 0);
  ASSERT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_EQ(drives.ReadFile(kJournal),
            kHeader + "18/12/2026 10:02:03;18/12/2026 10:02:03;RS232 or IrDA;COM1;Keyboard emulation;clavier;1;1;-110;"
                      "Record 2 was not typed: another window has the focus!!;;2\r\n");
}

}  // namespace

// Tallyport.exe collecting under Wine: its COM port is a pseudo-terminal
// whose other end is the data terminal simulator. Assertions go through the
// window driver and the files the program leaves.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <thread>

#include "process.h"
#include "pty_pair.h"
#include "serve.h"
#include "wine_session.h"

using namespace std::chrono_literals;
using testsupport::PtyPair;
using testsupport::Scenario;

namespace {

const char kTitle[] = "Tallyport  Ver 1.12";

std::string Joined(const std::vector<dtsim::Bytes>& records, const std::string& end) {
  std::string all;
  for (const auto& r : records) all += std::string(r.begin(), r.end()) + end;
  return all;
}

// The command-line settings: path, interface, COM port, rate, save mode,
// CR, LF, messages, view, dialog, keep online, polling time, delay.
std::string CommandLine(const std::string& path, int com, int saveMode, int showErrors, int keepOnline = 0) {
  return path + ",1," + std::to_string(com) + ",1," + std::to_string(saveMode) + ",1,1," +
         std::to_string(showErrors) + ",0,0," + std::to_string(keepOnline) + ",1,2";
}

class TallyportCollection : public ::testing::Test {
 protected:
  void SetUp() override { scenario.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe"); }

  testsupport::Process& Start(const std::string& commandLine) { return scenario.Start("Tallyport.exe", {commandLine}); }
  std::string Read(const std::string& relative) const { return testsupport::ReadFile(scenario.Path(relative)); }
  std::string Text(const std::string& control) { return scenario.ControlText(kTitle, control); }

  // Waits until the control shows `text`.
  bool WaitText(const std::string& control, const std::string& text, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Text(control) == text) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  // The names of the top-level windows of this scenario's programs.
  std::string Windows() { return scenario.Driver({"list"}).out; }

  // The texts of the error logs in the program folder, oldest first.
  std::vector<std::string> ErrorLogs() const {
    std::vector<std::string> names, texts;
    for (const auto& entry : std::filesystem::directory_iterator(scenario.folder()))
      if (std::regex_match(entry.path().filename().string(), std::regex(R"(Err\d{14}.*\.log)")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) texts.push_back(Read(name));
    return texts;
  }

  // The program folder as the program sees it.
  std::string ProgramDirectory() const {
    std::string path = "Z:" + scenario.folder();
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
  }

  // The lines of the collection journal beside the program, after its
  // header, each without its two times (checked here: the end's month names
  // the file) and its CR LF.
  std::vector<std::string> JournalLines() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scenario.folder()))
      if (std::regex_match(entry.path().filename().string(), std::regex(R"(Tallyport-journal-\d{4}-\d{2}\.csv)")))
        names.push_back(entry.path().filename().string());
    if (names.size() != 1) {
      ADD_FAILURE() << names.size() << " journal files";
      return {};
    }
    const std::string text = Read(names[0]);
    const std::string header =
        "d\xE9" "but;fin;interface;port;mode;fichier;enregistr\xE9s;acquitt\xE9s;code;texte;perdus;interrompu\r\n";
    EXPECT_EQ(text.substr(0, header.size()), header);
    const std::regex times(R"((\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2});\d{2}/(\d{2})/(\d{4}) \d{2}:\d{2}:\d{2};)");
    std::vector<std::string> lines;
    for (std::size_t at = header.size(), end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = text.substr(at, end - at);
      std::smatch m;
      if (!std::regex_search(line, m, times, std::regex_constants::match_continuous)) {
        ADD_FAILURE() << "no times: " << line;
        continue;
      }
      EXPECT_EQ(names[0], "Tallyport-journal-" + m[3].str() + "-" + m[2].str() + ".csv");
      lines.push_back(line.substr(m.length()));
    }
    return lines;
  }

  PtyPair pty;
  Scenario scenario{std::string("tallyport-collection-") +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(TallyportCollection, CommandLineCollectionWritesTheExactFile) {
  const auto records = dtsim::GeneratedRecords(25, 30);
  dtsim::SimulatorThread sim(pty.master_fd(), records);
  const int com = scenario.AttachPort(pty.slave_path());
  auto& program = Start(CommandLine("out.txt", com, 1, 1));
  ASSERT_TRUE(program.Wait(90s)) << "the window should end by itself after the transfer";
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_EQ(Read("out.txt"), Joined(records, "\r\n"));
  EXPECT_EQ(sim.Stats().transfersCompleted, 1);
  EXPECT_EQ(JournalLines(), std::vector<std::string>{"RS232 or IrDA;COM" + std::to_string(com) + ";Overwrite;" +
                                                     ProgramDirectory() + "\\out.txt;25;25;0;;;"});
}

TEST_F(TallyportCollection, SilentTerminalWithMessagesOffLeavesAnErrorLogAndNoMessage) {
  dtsim::Faults faults;
  faults.silent = true;
  dtsim::SimulatorThread sim(pty.master_fd(), dtsim::GeneratedRecords(3, 10), faults);
  const int com = scenario.AttachPort(pty.slave_path());
  auto& program = Start(CommandLine("out.txt", com, 1, 0));
  // Seven READs a second apart, then the time-out: logged, not shown, so
  // the window ends by itself, and the exit code tells a scheduler why.
  ASSERT_TRUE(program.Wait(60s)) << Windows();
  EXPECT_EQ(program.exit_code(), 207);
  EXPECT_EQ(sim.Stats().readsSeen, 7);

  std::vector<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(scenario.folder()))
    if (std::regex_match(entry.path().filename().string(), std::regex(R"(Err\d{14}\.log)")))
      logs.push_back(entry.path().filename().string());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(Read(logs[0]), "Time out!!");
  EXPECT_FALSE(std::filesystem::exists(scenario.Path("out.txt"))) << "the terminal never accepted the READ";
  EXPECT_EQ(JournalLines(),
            std::vector<std::string>{"RS232 or IrDA;COM" + std::to_string(com) + ";Overwrite;;0;0;-207;Time out!!;;"});
}

// An output path that passes the name check but opens no file on a disk
// (here a link to the null device, and a FIFO): the run ends with its error
// at the terminal's "ACK\r", before one record is acknowledged, so the
// terminal keeps them all.
TEST_F(TallyportCollection, OutputThatIsNoFileOnADiskEndsTheRunBeforeTheFirstRecord) {
  std::filesystem::create_symlink("/dev/null", scenario.Path("null.txt"));
  ASSERT_EQ(mkfifo(scenario.Path("pipe.txt").c_str(), 0600), 0);
  const struct {
    const char* name;
    int saveMode;
  } cases[] = {{"null.txt", 1}, {"pipe.txt", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair line;
    dtsim::SimulatorThread sim(line.master_fd(), dtsim::GeneratedRecords(3, 10));
    const int com = scenario.AttachPort(line.slave_path());
    auto& program = Start(CommandLine(c.name, com, c.saveMode, 0));
    ASSERT_TRUE(program.Wait(60s)) << Windows();
    EXPECT_EQ(program.exit_code(), 111);
    EXPECT_GE(sim.Stats().readsSeen, 1);
    EXPECT_EQ(sim.Stats().recordsAcked, 0);
  }
  EXPECT_EQ(ErrorLogs(), std::vector<std::string>(2, "The specific file is not a file on a disk!!"));
}

// Overwrite replaces its file only after a collection that completed. The
// first start here ends early (the terminal falls silent after two records:
// "Time out!!"), and the terminal has forgotten the two: the next start adds
// to them, and only the start after a completed collection replaces them.
TEST_F(TallyportCollection, OverwriteKeepsTheRecordsOfACollectionThatDidNotComplete) {
  const auto records = dtsim::GeneratedRecords(6, 20);
  const auto collect = [&](std::size_t from, std::size_t to, dtsim::Faults faults) {
    PtyPair line;
    dtsim::SimulatorThread sim(line.master_fd(), {records.begin() + from, records.begin() + to}, faults);
    const int com = scenario.AttachPort(line.slave_path());
    auto& program = Start(CommandLine("out.txt", com, 1, 0));
    EXPECT_TRUE(program.Wait(90s)) << Windows();
    return program.exit_code();
  };
  const auto stored = [&](std::size_t from, std::size_t to) {
    return Joined({records.begin() + from, records.begin() + to}, "\r\n");
  };
  dtsim::Faults silentAfterTwo;
  silentAfterTwo.silentAfter = 2;
  EXPECT_EQ(collect(0, 4, silentAfterTwo), 207);
  EXPECT_EQ(Read("out.txt"), stored(0, 2));
  EXPECT_TRUE(std::filesystem::exists(scenario.Path("out.txt.incomplete")));

  EXPECT_EQ(collect(2, 4, {}), 0);
  EXPECT_EQ(Read("out.txt"), stored(0, 4)) << "the records of the collection that did not complete stay";
  EXPECT_FALSE(std::filesystem::exists(scenario.Path("out.txt.incomplete")));

  EXPECT_EQ(collect(4, 6, {}), 0);
  EXPECT_EQ(Read("out.txt"), stored(4, 6)) << "replaced after a completed collection";
}

TEST_F(TallyportCollection, AbsentPortIsShownAndTheCollectionSucceedsOnceThePortIsThere) {
  const auto records = dtsim::GeneratedRecords(5, 20);
  dtsim::SimulatorThread sim(pty.master_fd(), records);
  const int com = scenario.AttachPort(pty.slave_path());
  scenario.UnplugPort(com);
  auto& program = Start(CommandLine("out.txt", com, 1, 1));
  ASSERT_TRUE(scenario.WaitWindow(kTitle));
  ASSERT_TRUE(WaitText("201", "COM port is not available!")) << Text("201");
  EXPECT_EQ(scenario.Driver({"state", kTitle, "1058"}).out.substr(0, 9), "visible=1");
  // Every text of the status line shows whole in it, in the window's font.
  for (const char* text : {"COM port is not available!", "Wait for connecting...", "Wait for call...", "Connected!!",
                           "Receiving Data", "Completed!!"})
    EXPECT_EQ(scenario.Driver({"fits", kTitle, "201", "MS Shell Dlg", "10", text}).out, "fits") << text;
  scenario.Screenshot("tallyport-port-not-available");

  scenario.PlugPort(com, pty.slave_path());
  ASSERT_TRUE(program.Wait(60s)) << Windows();
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_EQ(Read("out.txt"), Joined(records, "\r\n"));
}

// The adapter pulled out mid-transfer on an unattended station: the
// pseudo-terminal goes and its COM link with it. Kept online, the window
// logs the lost port, shows it missing and, once a line is plugged back in,
// collects the rest.
TEST_F(TallyportCollection, LostPortKeptOnlineIsShownMissingAndTheCollectionSucceedsOnceItIsBack) {
  const auto records = dtsim::GeneratedRecords(8, 20);
  auto line = std::make_unique<PtyPair>();
  PtyPair back;  // the line plugged back in
  const int com = scenario.AttachPort(line->slave_path());
  dtsim::Faults faults;
  faults.unplugAfter = 3;
  dtsim::SimulatorThread sim(line->master_fd(), records, faults);
  sim.OnUnplug([&] {
    scenario.UnplugPort(com);
    line.reset();
  });
  // Auto append, messages off, kept online with a poll every second.
  auto& program = Start(CommandLine("out.txt", com, 5, 0, 1));
  ASSERT_TRUE(scenario.WaitWindow(kTitle));
  ASSERT_TRUE(WaitText("201", "COM port is not available!", 60s)) << Text("201");
  EXPECT_EQ(scenario.Driver({"state", kTitle, "1058"}).out.substr(0, 9), "visible=1");
  EXPECT_EQ(sim.Stats().unplugs, 1);
  EXPECT_EQ(ErrorLogs(), std::vector<std::string>{"Failed to read the COM port!"});
  const std::string all = Joined(records, "\r\n");
  EXPECT_EQ(Read("out.txt"), all.substr(0, 3 * 22u)) << "the records acknowledged before the loss";

  scenario.PlugPort(com, back.slave_path());
  sim.Plug(back.master_fd());
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline && Read("out.txt") != all)
    std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Read("out.txt"), all) << "every record once, in order";
  EXPECT_TRUE(program.Running()) << "kept online";
  EXPECT_EQ(scenario.Driver({"click", kTitle, "3"}).exit_code, 0);
  ASSERT_TRUE(program.Wait(15s));
}

TEST_F(TallyportCollection, AbortDuringATransferEndsTheWindowAndKeepsTheRecordsWritten) {
  const auto records = dtsim::GeneratedRecords(300, 30);
  dtsim::Faults faults;
  faults.recordDelayMs = 150;  // a transfer of about a minute
  dtsim::SimulatorThread sim(pty.master_fd(), records, faults);
  const int com = scenario.AttachPort(pty.slave_path());
  auto& program = Start(CommandLine("out.txt", com, 1, 1));
  ASSERT_TRUE(scenario.WaitWindow(kTitle));
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string counter;
  while (std::chrono::steady_clock::now() < deadline) {
    counter = Text("205");
    if (counter.rfind("Received: ", 0) == 0 && std::stoi(counter.substr(10)) >= 5) break;
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_GE(std::stoi(counter.substr(10)), 5) << counter;
  EXPECT_EQ(Text("201"), "Receiving Data");
  scenario.Screenshot("tallyport-receiving");

  EXPECT_EQ(scenario.Driver({"click", kTitle, "3"}).exit_code, 0);
  ASSERT_TRUE(program.Wait(15s)) << "Abort must not wait for the transfer";
  EXPECT_EQ(program.exit_code(), 2) << "aborted by the user";
  EXPECT_TRUE(sim.Stats().recordsAcked < 300);

  // Whole records, the first ones, in order.
  const std::string stored = Read("out.txt");
  const std::string all = Joined(records, "\r\n");
  ASSERT_GE(stored.size(), 5u * 32u);
  EXPECT_EQ(stored, all.substr(0, stored.size()));
  EXPECT_EQ(stored.size() % 32u, 0u);
  // The run's line: the records stored, and acknowledged all but the one
  // whose ACK the Abort may have caught on its way out.
  const int count = static_cast<int>(stored.size() / 32u);
  const std::vector<std::string> journal = JournalLines();
  ASSERT_EQ(journal.size(), 1u);
  const std::string head = "RS232 or IrDA;COM" + std::to_string(com) + ";Overwrite;" + ProgramDirectory() +
                           "\\out.txt;" + std::to_string(count) + ";";
  const std::string tail = ";;Aborted;;";
  ASSERT_EQ(journal[0].substr(0, head.size()), head);
  ASSERT_GE(journal[0].size(), head.size() + tail.size());
  EXPECT_EQ(journal[0].substr(journal[0].size() - tail.size()), tail);
  const std::string acknowledged = journal[0].substr(head.size(), journal[0].size() - head.size() - tail.size());
  EXPECT_TRUE(acknowledged == std::to_string(count) || acknowledged == std::to_string(count - 1)) << journal[0];
}

// The terminal answers the first READ after 2.5 s: the program has asked
// again meanwhile, and the terminal answers that READ too, with "ACK\r",
// between its records. The run stays in its one output file.
TEST_F(TallyportCollection, LateAnswerToARepeatedReadLeavesTheRunInItsOneFile) {
  const auto records = dtsim::GeneratedRecords(20, 30);
  dtsim::Faults faults;
  faults.readDelayMs = 2500;
  faults.ackReadInTransfer = true;
  const struct {
    const char* path;  // the path field: a file (Overwrite) or a directory (Auto file name)
    int saveMode;
    const char* folder;
  } cases[] = {{"overwrite\\out.txt", 1, "overwrite"}, {"auto", 4, "auto"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    PtyPair line;
    std::filesystem::create_directory(scenario.Path(c.folder));
    dtsim::SimulatorThread sim(line.master_fd(), records, faults);
    const int com = scenario.AttachPort(line.slave_path());
    auto& program = Start(CommandLine(c.path, com, c.saveMode, 1));
    ASSERT_TRUE(program.Wait(90s)) << Windows();
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_GE(sim.Stats().readsInTransfer, 1) << "the terminal answered a repeated READ late";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(scenario.Path(c.folder)))
      files.push_back(entry.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Read(std::string(c.folder) + "/" + files[0]), Joined(records, "\r\n"));
  }
}

// Long records of high bytes whose last data bytes and check-sum bytes
// spell "ACK", "NAK" or "OVER" are records like any other.
TEST_F(TallyportCollection, RecordsThatSpellAControlWordAreStoredWhole) {
  for (const std::string word : {"ACK", "NAK", "OVER"}) {
    SCOPED_TRACE(word);
    PtyPair line;
    const auto records = dtsim::SpellingRecords(12, word);
    dtsim::SimulatorThread sim(line.master_fd(), records);
    const int com = scenario.AttachPort(line.slave_path());
    auto& program = Start(CommandLine(word + ".txt", com, 1, 1));
    ASSERT_TRUE(program.Wait(90s)) << Windows();
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_EQ(Read(word + ".txt"), Joined(records, "\r\n"));
    EXPECT_EQ(sim.Stats().naksSeen, 0);
    EXPECT_EQ(sim.Stats().transfersCompleted, 1);
  }
}

}  // namespace

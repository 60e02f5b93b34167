// The driver over the POSIX TComPort on real pseudo-terminals: against the
// card terminal simulator (its core on a thread of its own, and the tool
// itself), and against a terminal-role driver on the other end of the pty.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "card_terminal.h"
#include "event_loop.h"
#include "lecteur_cb.h"
#include "process.h"
#include "pty_pair.h"
#include "pty_till.h"

using namespace std::chrono_literals;
using testsupport::AdoptCopyOf;
using testsupport::PtyPair;
using testsupport::RunUntil;

namespace {

// The simulator's core serving the pty master from a thread with its own loop.
class SimulatorThread {
 public:
  // The constructor returns only once the terminal is started on its own thread and loop_ is set,
  // so a test can begin a transaction at once. The options and descriptor are copied into the
  // thread, while ready is used by reference.
  SimulatorThread(TerminalOptions options, int masterFd) {
    std::promise<void> ready;
    thread_ = std::thread([&, options, masterFd] {
      auto loop = CreatePlatformEventLoop();
      TComponent root(nullptr);
      auto* terminal = new CardTerminal(&root, options, [this](const std::string& line) {
        std::lock_guard<std::mutex> lock(lock_);
        log_.push_back(line);
      });
      terminal->Start(AdoptCopyOf(masterFd));
      // Stored before ready is signalled, so the destructor, on another thread, sees the pointer
      // without needing the lock.
      loop_ = loop.get();
      ready.set_value();
      loop->Run();
    });
    // ready lives on this stack frame and the thread refers to it, so the constructor must not
    // return before the signal.
    ready.get_future().wait();
  }
  // Quit is posted so that it runs on the loop's own thread. The join must finish before the
  // members go, because the log callback uses lock_ and log_.
  ~SimulatorThread() {
    TEventLoop* loop = loop_;
    loop->Post([loop] { loop->Quit(); });
    thread_.join();
  }
  // Returns a copy taken under the lock, since the simulator thread may still be adding lines.
  std::vector<std::string> log() {
    std::lock_guard<std::mutex> lock(lock_);
    return log_;
  }

 private:
  std::thread thread_;
  // Not owned: the loop belongs to the thread's lambda and dies when Run returns there.
  TEventLoop* loop_ = nullptr;
  std::mutex lock_;
  std::vector<std::string> log_;
};

// A case without queryRep expects an empty reponse; a chunkSize of 0 skips the count of chunks.
struct PtyCase {
  const char* name;
  bool queryRep;
  std::uint32_t chunkSize;
  std::string reponse;
};

TEST(DriverOverPty, TillTransactionAgainstTheSimulator) {
  const PtyCase cases[] = {
      {"short response", false, 0, ""},
      {"extended response", true, 0, std::string(39, ' ') + "PAIEMENT ACCEPTE"},
      {"response in several chunks", true, 20, std::string(39, ' ') + "PAIEMENT ACCEPTE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    TerminalOptions options;
    options.device = "pty";
    options.delayMs = 50;
    options.chunkSize = c.chunkSize;
    options.chunkPauseMs = 60;
    // Declared after pty, so its thread is joined before the pair is destroyed.
    SimulatorThread simulator(options, pty.master_fd());
    auto loop = CreatePlatformEventLoop();
    testsupport::PtyTill till(c.queryRep);
    till.port->SetPort(pty.slave_path());
    ASSERT_TRUE(till.Pay(*loop)) << "no end within the limit";
    EXPECT_EQ(till.outcome, (std::vector<std::string>{"fin:1", "fin:2"}));
    EXPECT_EQ(till.driver->Stat(), '0');
    EXPECT_EQ(till.driver->Reponse(), c.reponse);
    if (c.chunkSize > 0) {
      // 83 bytes in pieces of 20 make four full pieces and one of 3, hence 5 on top of the three
      // control bytes. It is a lower bound, as EOT may come as one more chunk.
      EXPECT_GE(till.chunks, 3 + 5);  // ACK, ACK, ENQ, then the 83-byte frame in pieces of 20, EOT
    }
    const auto log = simulator.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "response acknowledged by the till"), log.end());
  }
}

TEST(DriverOverPty, TheToolServesAPseudoTerminalItMakes) {
  auto sim = testsupport::Process::Start({CARD_TERMINAL_SIM, "--pty", "--once", "--delay", "50", "--chunk", "30"});
  std::string path;
  // Polls for up to 200 x 10 ms, about 2 s, for the path the tool prints as its first line.
  for (int i = 0; i < 200 && path.empty(); ++i) {
    const std::string out = sim->Output();
    // Waits for the newline, so that a half-written path is not taken for the whole one.
    if (out.find('\n') != std::string::npos) path = out.substr(0, out.find('\n'));
    else std::this_thread::sleep_for(10ms);
  }
  // rfind from position 0 is a starts-with test; it also stops the test here if no path came.
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << sim->Output() << sim->Errors();
  auto loop = CreatePlatformEventLoop();
  testsupport::PtyTill till(true);
  till.port->SetPort(path);
  ASSERT_TRUE(till.Pay(*loop));
  EXPECT_EQ(till.outcome, (std::vector<std::string>{"fin:1", "fin:2"})) << sim->Output();
  // With --once the tool exits by itself after the transaction. Waiting comes before reading the
  // exit code and the final log.
  ASSERT_TRUE(sim->Wait(5s));
  EXPECT_EQ(sim->exit_code(), 0);
  const std::string log = sim->Output();
  // 05 is ENQ from the till and 06 is the ACK sent back.
  EXPECT_NE(log.find(" rx 05\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" tx 06\n"), std::string::npos) << log;
  EXPECT_NE(log.find("request: till 5, amount 12.50, currency 978, mode 1, type 0, extended response"), std::string::npos);
}

TEST(DriverOverPty, TillAndTerminalDriversOnTheTwoEndsOfAPty) {
  PtyPair pty;
  // One loop serves both drivers, so till.Pay also runs the terminal's side.
  auto loop = CreatePlatformEventLoop();
  testsupport::PtyTill till(true);
  till.port->SetPort(pty.slave_path());

  TComponent root(nullptr);
  auto* line = new TComPort(&root);
  // The master end has no path to open, so the port is given a copy of its descriptor instead.
  line->SetLineOpener(AdoptCopyOf(pty.master_fd()));
  auto* terminal = new TLecteurCB(&root, '.');
  terminal->SETCOMPORT(line);
  std::vector<std::string> terminalEnds;
  terminal->SetOnEndTransaction(TNotifyEvent([&](TObject*) {
    terminalEnds.push_back("fin:" + std::to_string(terminal->Transaction()));
    // The first end means the request has arrived, and the answer is sent from inside that event.
    // The second end follows the response, so without this test it would be sent again.
    if (terminal->Transaction() == 1) {
      terminal->SetStat('0');
      terminal->SetReponse("ACCORD");
      terminal->SENDRESPONSE();
    }
  }));
  // Errors go into the same list as the ends, so any error breaks the comparison below and shows
  // its code.
  terminal->SetOnError(TDoErrorEvent(
      [&](TObject*, std::int32_t code, const std::string&) { terminalEnds.push_back("erreur:" + std::to_string(code)); }));
  ASSERT_EQ(terminal->CONNECT(), ERROR_OK);
  ASSERT_EQ(terminal->START(), ERROR_OK);

  ASSERT_TRUE(till.Pay(*loop));
  // Pay returns on the till's end, when the terminal may still have input to handle. A time-out
  // here shows up as a missing "fin:2" below.
  RunUntil(*loop, [&] { return terminalEnds.size() >= 2; }, 5s);
  EXPECT_EQ(till.outcome, (std::vector<std::string>{"fin:1", "fin:2"}));
  EXPECT_EQ(terminalEnds, (std::vector<std::string>{"fin:1", "fin:2"}));
  EXPECT_EQ(till.driver->Transaction(), 2);
  EXPECT_EQ(terminal->Transaction(), 2);
  // The text is padded on the left to 55 characters: 49 + 6 here, 39 + 16 for "PAIEMENT ACCEPTE"
  // above.
  EXPECT_EQ(till.driver->Reponse(), std::string(49, ' ') + "ACCORD");
  EXPECT_EQ(terminal->NumCaisse(), 5);
  EXPECT_DOUBLE_EQ(terminal->Montant(), 12.5);
  EXPECT_EQ(terminal->Devise(), 978);
}

TEST(ComPortOverPty, ClosingFromInsideTheEventReturnsAndStopsTheEvents) {
  PtyPair pty;
  auto loop = CreatePlatformEventLoop();
  TComponent root(nullptr);
  auto* port = new TComPort(&root);
  port->SetPort(pty.slave_path());
  int events = 0;
  port->SetOnRxChar(TRxCharEvent([&](TObject*, std::int32_t) {
    ++events;
    // Closes the port while its own event is still on the stack, which is the case under test.
    port->Close();
  }));
  ASSERT_TRUE(port->Open());
  pty.Write(testsupport::Bytes{1, 2, 3});
  ASSERT_TRUE(RunUntil(*loop, [&] { return !port->Connected(); }, 5s));
  pty.Write(testsupport::Bytes{4});
  // The condition is never true, so the loop runs the full 100 ms and a late event for byte 4
  // would be counted.
  RunUntil(*loop, [] { return false; }, 100ms);
  EXPECT_EQ(events, 1);
}

TEST(ComPortOverPty, OpeningAPathThatIsNoSerialDeviceFails) {
  TComponent root(nullptr);
  auto* port = new TComPort(&root);
  // The first path does not exist. /dev/null can be opened but is no tty, so a successful open()
  // alone must not count.
  for (const char* path : {"/nonexistent/tty", "/dev/null"}) {
    port->SetPort(path);
    EXPECT_FALSE(port->Open()) << path;
  }
}

}  // namespace

// The line trace under Wine, turned on as a technician does: "[Trace]
// Enabled=1" in paiement.ini for a payment, an empty Tallyport-trace.txt
// beside Tallyport.exe for a collection. What the trace says went each way
// must be, byte for byte and in order, what the simulator at the other end
// of the line logged it received and sent.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "log_lines.h"
#include "paiement_run.h"
#include "pty_pair.h"
#include "serve.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of each direction, in order.
struct Directions {
  Bytes tx, rx;
};

// The trace's chunk lines, each checked against the line format, its text
// part included; event lines are returned in `events`.
Directions FromTrace(const std::string& trace, std::vector<std::string>& events) {
  const std::regex chunk(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (tx|rx)((?: [0-9A-F]{2})+)  (.*))");
  Directions d;
  for (const std::string& line : testsupport::LogLines(trace)) {
    std::smatch m;
    if (line.rfind("# ", 0) == 0) {
      events.push_back(line.substr(2));
    } else if (std::regex_match(line, m, chunk)) {
      Bytes bytes;
      testsupport::AppendHexBytes(m[2], bytes);
      std::string text;
      for (std::uint8_t b : bytes) text += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
      EXPECT_EQ(m[3].str(), text) << line;
      Bytes& to = m[1] == "tx" ? d.tx : d.rx;
      to.insert(to.end(), bytes.begin(), bytes.end());
    } else {
      ADD_FAILURE() << "not a trace line: " << line;
    }
  }
  EXPECT_TRUE(trace.size() >= 2 && trace.substr(trace.size() - 2) == "\r\n");
  return d;
}

// A simulator's log, "12:00:01.204 rx 52 45 ..." (hex up to two blanks or the
// end), turned round: what it received the program sent.
Directions FromSimulator(const std::string& log) {
  const std::regex chunk(R"(\d\d:\d\d:\d\d\.\d{3} (tx|rx) ([0-9A-Fa-f ]+?)(?:  .*)?)");
  Directions d;
  for (const std::string& line : testsupport::LogLines(log)) {
    std::smatch m;
    if (std::regex_match(line, m, chunk)) testsupport::AppendHexBytes(m[2], m[1] == "rx" ? d.tx : d.rx);
  }
  return d;
}

TEST(LineTrace, APaymentsTraceHoldsWhatTheCardTerminalExchanged) {
  paiement_e2e::PaiementRun run("paiement-trace");
  run.Terminal({"--delay", "300", "--response", "PAIEMENT ACCEPTE", "--chunk", "20", "--chunk-pause", "80"});
  std::ofstream(run.scenario.Path("paiement.ini"), std::ios::binary | std::ios::app) << "[Trace]\r\nEnabled=1\r\n";
  run.Start(paiement_e2e::kRequete);
  ASSERT_TRUE(run.Ended()) << "the window did not close by itself";
  ASSERT_TRUE(run.terminal->Wait(10s));
  EXPECT_EQ(run.terminal->exit_code(), 0);

  std::vector<std::string> events;
  const Directions traced = FromTrace(run.File("paiement-trace.txt"), events);
  const Directions logged = FromSimulator(run.terminal->Output());
  EXPECT_EQ(traced.tx, logged.tx);
  EXPECT_EQ(traced.rx, logged.rx);
  EXPECT_GT(traced.rx.size(), 83u);  // the extended response and more
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::regex_match(events.front(), std::regex(R"(paiement )" PAIEMENT_VERSION R"( trace, COM\d+ 1200 7E1)")))
      << events.front();
  // A finished payment leaves the port to the system as the process ends:
  // no close to trace.
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(paiement_e2e::Contains(run.File("resultat.paie"), "PAIEMENT ACCEPTE"));
}

TEST(LineTrace, ACollectionsTraceHoldsWhatTheDataTerminalExchanged) {
  testsupport::PtyPair pty;
  testsupport::Scenario scenario("tallyport-trace");
  scenario.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe");
  std::ofstream(scenario.Path("Tallyport-trace.txt"), std::ios::binary).flush();
  std::FILE* simLog = std::tmpfile();
  ASSERT_NE(simLog, nullptr);
  const auto records = dtsim::GeneratedRecords(25, 30);
  {
    dtsim::SimulatorThread sim(pty.master_fd(), records, {}, std::nullopt, simLog);
    const int com = scenario.AttachPort(pty.slave_path());
    // path, interface, COM port, rate, save mode, CR, LF, messages, view, dialog, keep online, polling, delay
    auto& program = scenario.Start("Tallyport.exe", {"out.txt,1," + std::to_string(com) + ",1,1,1,1,1,0,0,0,1,2"});
    ASSERT_TRUE(program.Wait(90s));
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_EQ(sim.Stats().transfersCompleted, 1);
  }  // the simulator has logged all it read

  std::vector<std::string> events;
  const Directions traced = FromTrace(testsupport::ReadFile(scenario.Path("Tallyport-trace.txt")), events);
  std::string log(static_cast<std::size_t>(std::ftell(simLog)), '\0');
  std::rewind(simLog);
  ASSERT_EQ(std::fread(log.data(), 1, log.size(), simLog), log.size());
  std::fclose(simLog);
  const Directions logged = FromSimulator(log);
  EXPECT_EQ(traced.tx, logged.tx);
  EXPECT_EQ(traced.rx, logged.rx);
  EXPECT_GT(traced.rx.size(), 25u * 30u);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::regex_match(events.front(), std::regex(R"(Tallyport )" TALLYPORT_VERSION R"( trace, COM\d+ .*)")))
      << events.front();
  EXPECT_NE(std::find(events.begin(), events.end(), "settings 115200 8N1"), events.end());
  EXPECT_EQ(events.back(), "port closed");
}

}  // namespace

// The Win32 TComPort under Wine: the Windows build of the card terminal
// simulator serves a COM port mapped to a pty, and a till-role driver talks
// to it from the pty's other end. The simulator runs on the Win32 message
// loop, reads through the overlapped reader thread, and with --once closes its
// port from inside the port's own received-characters event when it refuses
// an ENQ. Last, the technician's set-up: paiement.exe and the simulator's
// .exe in one prefix, each on its own COM port, the two ports joined as by a
// null-modem cable.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "linked_ptys.h"
#include "pty_pair.h"
#include "pty_till.h"
#include "wine_session.h"

using namespace std::chrono_literals;
using testsupport::PtyPair;
using testsupport::PtyTill;
using testsupport::Scenario;

namespace {

struct SimulatorUnderWine {
  explicit SimulatorUnderWine(const std::vector<std::string>& options) : scenario("card-terminal-sim") {
    scenario.Install(testsupport::Win64BuildDir() + "/tools/card-terminal-sim/card_terminal_sim.exe");
    const std::string com = "COM" + std::to_string(scenario.AttachPort(pty.slave_path()));
    std::vector<std::string> args{com};
    args.insert(args.end(), options.begin(), options.end());
    process = &scenario.Start("card_terminal_sim.exe", args);
    // Ready once it says so: its port is open.
    for (int i = 0; i < 600 && process->Output().find("waiting for the till") == std::string::npos; ++i)
      std::this_thread::sleep_for(50ms);
    EXPECT_NE(process->Output().find("waiting for the till on " + com), std::string::npos)
        << process->Output() << process->Errors();
  }

  PtyPair pty;
  Scenario scenario;
  testsupport::Process* process = nullptr;
};

TEST(CardTerminalSimUnderWine, ServesATillTransactionInChunks) {
  SimulatorUnderWine sim({"--once", "--delay", "200", "--chunk", "20", "--chunk-pause", "60"});
  auto loop = CreatePlatformEventLoop();
  PtyTill till(true);
  till.port->SetLineOpener(testsupport::AdoptCopyOf(sim.pty.master_fd()));
  ASSERT_TRUE(till.Pay(*loop, 30s)) << sim.process->Output();
  EXPECT_EQ(till.outcome, (std::vector<std::string>{"fin:1", "fin:2"}));
  EXPECT_EQ(till.driver->Reponse(), std::string(39, ' ') + "PAIEMENT ACCEPTE");
  EXPECT_GE(till.chunks, 3 + 5);  // ACK, ACK, ENQ, then the frame in pieces, EOT
  ASSERT_TRUE(sim.process->Wait(20s));
  EXPECT_EQ(sim.process->exit_code(), 0);
  const std::string log = sim.process->Output();
  EXPECT_NE(log.find(" rx 05\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("request: till 5, amount 12.50, currency 978, mode 1, type 0, extended response"),
            std::string::npos);
}

TEST(CardTerminalSimUnderWine, ClosesItsPortFromInsideItsOwnEvent) {
  SimulatorUnderWine sim({"--once", "--refuse-enq"});
  auto loop = CreatePlatformEventLoop();
  PtyTill till(false);
  till.port->SetLineOpener(testsupport::AdoptCopyOf(sim.pty.master_fd()));
  ASSERT_TRUE(till.Pay(*loop, 30s)) << sim.process->Output();
  EXPECT_EQ(till.outcome, std::vector<std::string>{"erreur:6"});
  ASSERT_TRUE(sim.process->Wait(20s)) << "the simulator hangs closing its port";
  EXPECT_EQ(sim.process->exit_code(), 1);
}

// Over a pair of COM ports there is no pseudo-terminal of the simulator's
// own: it serves its port by name, as on a till, and the payment goes
// through end to end. Under Wine a pty keeps no line rate, so the rates of
// the two sides are not compared; everything else is the real path.
TEST(CardTerminalSimUnderWine, ServesPaiementOverAPairOfComPorts) {
  testsupport::LinkedPtys cable;
  Scenario scenario("card-terminal-sim-com-pair");
  scenario.Install(testsupport::Win64BuildDir() + "/paiement/paiement.exe");
  scenario.Install(testsupport::Win64BuildDir() + "/tools/card-terminal-sim/card_terminal_sim.exe");
  const int tillPort = scenario.AttachPort(cable.a());
  const std::string terminalPort = "COM" + std::to_string(scenario.AttachPort(cable.b()));
  std::ofstream(scenario.Path("paiement.ini"), std::ios::binary) << "[ComPort1]\r\nPort=COM" << tillPort << "\r\n";

  auto& terminal = scenario.Start("card_terminal_sim.exe", {terminalPort, "--once", "--delay", "300"});
  for (int i = 0; i < 600 && terminal.Output().find("waiting for the till") == std::string::npos; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_NE(terminal.Output().find("waiting for the till on " + terminalPort), std::string::npos)
      << terminal.Output() << terminal.Errors();

  auto& till = scenario.Start("paiement.exe", {"facture=F42", "numero=5", "montant=12,50", "mode=1", "type=0",
                                               "devise=eur"});
  ASSERT_TRUE(till.Wait(60s)) << terminal.Output();
  EXPECT_EQ(till.exit_code(), 0);
  const std::string r = std::string(39, ' ') + "PAIEMENT ACCEPTE";
  EXPECT_EQ(testsupport::ReadFile(scenario.Path("resultat.paie")),
            "erreur=0\r\netat=0;" + r + ";\r\nMsg=0;" + r + ";\r\nfacture=f42\r\n");
  ASSERT_TRUE(terminal.Wait(20s)) << terminal.Output();
  EXPECT_EQ(terminal.exit_code(), 0) << terminal.Output();  // it saw its response acknowledged
  EXPECT_NE(terminal.Output().find("request: till 5, amount 12.50, currency 978, mode 1, type 0, extended response"),
            std::string::npos)
      << terminal.Output();
}

}  // namespace

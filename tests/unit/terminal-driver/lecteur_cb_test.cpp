// TLecteurCB's operations and its tie to the port it drives.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver_bench.h"

using namespace std::chrono_literals;

namespace {

using Events = std::vector<std::string>;

TEST(LecteurCB, ConnectOpensThePort) {
  DriverBench bench(true);
  EXPECT_EQ(bench.driver->CONNECT(), ERROR_OK);
  EXPECT_TRUE(bench.port->Connected());
  EXPECT_EQ(bench.driver->EtatTransmission(), 1);
  EXPECT_EQ(bench.TakeEvents(), Events{"etape:Connection debut"});
  EXPECT_EQ(bench.driver->CONNECT(), ERROR_OK);  // an open port stays open
}

TEST(LecteurCB, ConnectToAnAbsentPortReportsIt) {
  DriverBench bench(true);
  bench.wire.present = false;
  EXPECT_EQ(bench.driver->CONNECT(), ERROR_CONNECT);
  EXPECT_EQ(bench.TakeEvents(), Events{"erreur:9:Impossible de se connecter au port COM"});
  EXPECT_EQ(bench.driver->EtatTransmission(), 1);
}

TEST(LecteurCB, WithoutAPort) {
  DriverBench bench(true);
  bench.driver->SETCOMPORT(nullptr);
  EXPECT_EQ(bench.driver->CONNECT(), ERROR_CONNECT);
  EXPECT_EQ(bench.TakeEvents(), Events{"erreur:9:Impossible de se connecter au port COM"});
  EXPECT_EQ(bench.driver->START(), ERROR_CONNECT);
  EXPECT_TRUE(bench.TakeEvents().empty());
  bench.driver->CLOSE();
  EXPECT_EQ(bench.TakeEvents(), Events{"etape:Connection Fini"});
  EXPECT_EQ(bench.driver->CANCEL(), ERROR_DISCONNECT);
}

TEST(LecteurCB, StartOnAClosedPortDoesNothing) {
  DriverBench bench(true);
  bench.Requete();
  EXPECT_EQ(bench.driver->START(), ERROR_CONNECT);
  EXPECT_TRUE(bench.TakeEvents().empty());
  EXPECT_TRUE(bench.written.empty());
  EXPECT_EQ(bench.driver->EtatTransmission(), 0);
}

TEST(LecteurCB, StartInEachRole) {
  DriverBench till(true);
  till.Requete(true);
  till.driver->CONNECT();
  till.TakeEvents();
  EXPECT_EQ(till.driver->START(), ERROR_OK);
  EXPECT_EQ(till.TakeEvents(), Events{"etape:Debut transaction maitre (octet à recevoir=83)"});
  EXPECT_EQ(till.TakeWritten(), Bytes{A_ENQ});
  EXPECT_TRUE(till.driver->Maitre());
  EXPECT_TRUE(till.driver->TimeoutArme());

  DriverBench terminal(false);
  terminal.driver->CONNECT();
  terminal.TakeEvents();
  EXPECT_EQ(terminal.driver->START(), ERROR_OK);
  EXPECT_EQ(terminal.TakeEvents(), Events{"etape:Debut transaction en mode esclave."});
  EXPECT_TRUE(terminal.TakeWritten().empty());
  EXPECT_FALSE(terminal.driver->Maitre());
  EXPECT_FALSE(terminal.driver->TimeoutArme());
  EXPECT_EQ(terminal.driver->NbOctetRecevoir(), 29);
}

TEST(LecteurCB, StartRefusesAnAmountThatDoesNotFitTheFrame) {
  const double refused[] = {1000000.0, 999999.995, 12345678.9, -0.01, -5, std::numeric_limits<double>::infinity(),
                            std::nan("")};
  for (double montant : refused) {
    SCOPED_TRACE(montant);
    DriverBench bench(true);
    bench.Requete();
    bench.driver->SetMontant(montant);
    bench.driver->CONNECT();
    bench.TakeEvents();
    EXPECT_EQ(bench.driver->START(), ERROR_MONTANT);
    EXPECT_EQ(bench.TakeEvents(), Events{"erreur:1:Erreur de montant"});
    EXPECT_TRUE(bench.written.empty());
    EXPECT_FALSE(bench.driver->TimeoutArme());
  }
}

TEST(LecteurCB, CancelMidTransaction) {
  DriverBench bench(true);
  bench.Requete();
  bench.driver->CONNECT();
  bench.driver->START();
  bench.Feed({A_ACK});
  bench.Feed({A_ACK});
  bench.Feed({A_ENQ});
  bench.TakeWritten();
  bench.TakeEvents();

  EXPECT_EQ(bench.driver->CANCEL(), ERROR_OK);
  EXPECT_EQ(bench.TakeEvents(), Events{"etape:Annulation de la transaction"});
  EXPECT_EQ(bench.TakeWritten(), Bytes{A_EOT});
  EXPECT_FALSE(bench.port->Connected());
  EXPECT_FALSE(bench.driver->TimeoutArme());
  EXPECT_EQ(bench.driver->EtatTransmission(), 1);
  EXPECT_EQ(bench.driver->Transaction(), 0);
  bench.loop.AdvanceBy(10s);
  EXPECT_TRUE(bench.TakeEvents().empty());
}

TEST(LecteurCB, CloseClosesThePort) {
  DriverBench bench(true);
  bench.driver->CONNECT();
  bench.TakeEvents();
  bench.driver->CLOSE();
  EXPECT_FALSE(bench.port->Connected());
  EXPECT_EQ(bench.TakeEvents(), Events{"etape:Connection Fini"});
}

TEST(LecteurCB, ClosingFromInsideOnErrorStopsTheHandler) {
  DriverBench bench(true);
  bench.driver->SetOnError(TDoErrorEvent([&](TObject*, std::int32_t, const std::string&) { bench.driver->CLOSE(); }));
  bench.Requete();
  bench.driver->CONNECT();
  bench.driver->START();
  bench.TakeWritten();
  bench.Feed({A_NAK});
  EXPECT_EQ(bench.TakeWritten(), Bytes{A_EOT});
  EXPECT_FALSE(bench.port->Connected());
}

TEST(LecteurCB, SendResponseIsForTheTerminalRoleOnly) {
  DriverBench bench(true);
  bench.driver->CONNECT();
  bench.TakeEvents();
  bench.driver->SENDRESPONSE();
  EXPECT_TRUE(bench.written.empty());
  EXPECT_TRUE(bench.TakeEvents().empty());
  EXPECT_FALSE(bench.driver->TimeoutArme());
}

TEST(LecteurCB, TerminalRoleWholeTransaction) {
  DriverBench bench(false);
  bench.driver->CONNECT();
  bench.driver->START();
  bench.Feed({A_ENQ});
  bench.Feed(Requete05('1'));
  bench.Feed({A_EOT});
  EXPECT_EQ(bench.driver->Transaction(), 1);
  bench.driver->SetStat('0');
  bench.driver->SetReponse("ACCORD");
  bench.TakeWritten();
  bench.TakeEvents();

  bench.driver->SENDRESPONSE();
  EXPECT_EQ(bench.TakeWritten(), Bytes{A_ENQ});
  bench.Feed({A_ACK});
  EXPECT_EQ(bench.TakeWritten(), Reponse05('0', true, "ACCORD"));
  bench.Feed({A_ACK});
  EXPECT_EQ(bench.TakeWritten(), Bytes{A_EOT});
  EXPECT_EQ(bench.TakeEvents().back(), "fin:2");
  EXPECT_FALSE(bench.driver->Maitre());
}

TEST(LecteurCB, SetComportGivesThePortTheTerminalsLineSettings) {
  DriverBench bench(true);
  const SerialSettings s = bench.port->LineSettings();
  EXPECT_EQ(bench.port->Port(), "COM1");
  EXPECT_EQ(s.baudRate, 1200);
  EXPECT_EQ(s.dataBits, 7);
  EXPECT_EQ(s.stopBits, TStopBits::sbOneStopBit);
  EXPECT_EQ(s.parity, TParityBits::prEven);
  EXPECT_TRUE(s.parityCheck);
  EXPECT_EQ(bench.port->OnRxChar().Data(), bench.driver);
}

TEST(LecteurCB, ForgetsAPortThatIsDestroyed) {
  DriverBench bench(true);
  delete bench.port;
  EXPECT_EQ(bench.driver->Comport(), nullptr);
  EXPECT_EQ(bench.driver->CONNECT(), ERROR_CONNECT);

  // Also a port it does not share an owner with.
  TComponent elsewhere(nullptr);
  auto* port = new TComPort(&elsewhere);
  bench.driver->SETCOMPORT(port);
  delete port;
  EXPECT_EQ(bench.driver->Comport(), nullptr);
}

TEST(LecteurCB, APortThatOutlivesTheDriverNoLongerCallsIt) {
  TVirtualEventLoop loop;
  MemoryWire wire;
  TComponent root(nullptr);
  auto* port = new TComPort(&root);
  port->SetLineOpener(wire.Opener());
  auto* driver = new TLecteurCB(&root, ',');
  driver->SETCOMPORT(port);
  ASSERT_TRUE(port->Open());
  delete driver;
  EXPECT_FALSE(port->OnRxChar().Assigned());
  wire.Deliver({A_ACK});
  loop.RunPending();
  EXPECT_EQ(port->InputCount(), 1);
}

}  // namespace

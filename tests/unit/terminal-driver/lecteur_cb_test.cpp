// TLecteurCB's operations and its tie to the port it drives.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver_rig.h"

using namespace std::chrono_literals;

namespace {

using Events = std::vector<std::string>;

// Exercises the calls a host program makes on TLecteurCB, over an in-memory line and a virtual
// clock. Each test builds its own driver and port, so no state passes between them. The usual
// order is request, CONNECT, START, then chunks fed as the other side's answers; START refuses a
// port that is not open. TakeEvents and TakeWritten empty what was recorded, so a call whose
// result is dropped separates the preparation from the part under test. The last tests cover the
// tie between driver and port when either is destroyed first.
TEST(LecteurCB, ConnectOpensThePort) {
  DriverRig rig(true);
  EXPECT_EQ(rig.driver->CONNECT(), ERROR_OK);
  EXPECT_TRUE(rig.port->Connected());
  EXPECT_EQ(rig.driver->EtatTransmission(), 1);
  EXPECT_EQ(rig.TakeEvents(), Events{"etape:Connection debut"});
  EXPECT_EQ(rig.driver->CONNECT(), ERROR_OK);  // an open port stays open
}

TEST(LecteurCB, ConnectToAnAbsentPortReportsIt) {
  DriverRig rig(true);
  rig.wire.present = false;
  EXPECT_EQ(rig.driver->CONNECT(), ERROR_CONNECT);
  EXPECT_EQ(rig.TakeEvents(), Events{"erreur:9:Impossible de se connecter au port COM"});
  // CONNECT moves the state to 1 even when the port fails to open. It is still 0 when CONNECT was
  // never called, as the closed-port START test shows.
  EXPECT_EQ(rig.driver->EtatTransmission(), 1);
}

TEST(LecteurCB, WithoutAPort) {
  DriverRig rig(true);
  rig.driver->SETCOMPORT(nullptr);
  EXPECT_EQ(rig.driver->CONNECT(), ERROR_CONNECT);
  EXPECT_EQ(rig.TakeEvents(), Events{"erreur:9:Impossible de se connecter au port COM"});
  EXPECT_EQ(rig.driver->START(), ERROR_CONNECT);
  // A refused START raises no event here, unlike CONNECT, so the caller learns of it from the
  // return value alone.
  EXPECT_TRUE(rig.TakeEvents().empty());
  rig.driver->CLOSE();
  EXPECT_EQ(rig.TakeEvents(), Events{"etape:Connection Fini"});
  EXPECT_EQ(rig.driver->CANCEL(), ERROR_DISCONNECT);
}

TEST(LecteurCB, StartOnAClosedPortDoesNothing) {
  DriverRig rig(true);
  rig.Requete();
  EXPECT_EQ(rig.driver->START(), ERROR_CONNECT);
  EXPECT_TRUE(rig.TakeEvents().empty());
  EXPECT_TRUE(rig.written.empty());
  EXPECT_EQ(rig.driver->EtatTransmission(), 0);
}

TEST(LecteurCB, StartInEachRole) {
  DriverRig till(true);
  // The extended response makes the expected length 83: the short response frame is 28 bytes, and
  // the text field adds 55.
  till.Requete(true);
  till.driver->CONNECT();
  till.TakeEvents();
  EXPECT_EQ(till.driver->START(), ERROR_OK);
  EXPECT_EQ(till.TakeEvents(), Events{"etape:Debut transaction maitre (octet à recevoir=83)"});
  EXPECT_EQ(till.TakeWritten(), Bytes{A_ENQ});
  EXPECT_TRUE(till.driver->Maitre());
  EXPECT_TRUE(till.driver->TimeoutArme());

  DriverRig terminal(false);
  terminal.driver->CONNECT();
  terminal.TakeEvents();
  EXPECT_EQ(terminal.driver->START(), ERROR_OK);
  EXPECT_EQ(terminal.TakeEvents(), Events{"etape:Debut transaction en mode esclave."});
  EXPECT_TRUE(terminal.TakeWritten().empty());
  EXPECT_FALSE(terminal.driver->Maitre());
  // The terminal waits for the till's ENQ without a time limit, whereas the till's clock runs from
  // the moment it has sent its own ENQ.
  EXPECT_FALSE(terminal.driver->TimeoutArme());
  // A request frame is STX, 26 characters of fields (2+8+1+2+3+10), ETX and the check byte: 29
  // bytes.
  EXPECT_EQ(terminal.driver->NbOctetRecevoir(), 29);
}

TEST(LecteurCB, StartRefusesAnAmountThatDoesNotFitTheFrame) {
  const double refused[] = {1000000.0, 999999.995, 12345678.9, -0.01, -5, std::numeric_limits<double>::infinity(),
                            std::nan("")};
  for (double montant : refused) {
    SCOPED_TRACE(montant);
    DriverRig rig(true);
    rig.Requete();
    // Set after Requete so that the refused value is the one START sees.
    rig.driver->SetMontant(montant);
    rig.driver->CONNECT();
    rig.TakeEvents();
    EXPECT_EQ(rig.driver->START(), ERROR_MONTANT);
    EXPECT_EQ(rig.TakeEvents(), Events{"erreur:1:Erreur de montant"});
    EXPECT_TRUE(rig.written.empty());
    EXPECT_FALSE(rig.driver->TimeoutArme());
  }
}

// The rule START applies, which the till's window applies too before it starts.
TEST(LecteurCB, AnAmountFitsTheFrameUpToEightDigitsOfCentsWithoutASign) {
  // The limit applies to rounded cents: 999999.994 gives 99999999, which is eight digits, and
  // 999999.995 gives 100000000, which is nine. The sign is judged before rounding, so -0.004 is
  // refused although it would round to zero. NaN compares false with everything, so a rule written
  // only as "too small or too large" would let it pass.
  const struct {
    double montant;
    bool fits;
  } cases[] = {{0, true},        {0.01, true},       {12.5, true},  {999999.99, true},  {999999.994, true},
               {-0.01, false},   {-0.004, false},    {-5, false},   {999999.995, false}, {1000000, false},
               {std::numeric_limits<double>::infinity(), false},    {std::nan(""), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.montant);
    EXPECT_EQ(MontantTientDansLaTrame(c.montant), c.fits);
  }
}

// By the third chunk the request exchange is complete and the terminal has opened its own, so
// CANCEL has an open exchange to end and a transaction number of 1 to reset.
TEST(LecteurCB, CancelMidTransaction) {
  DriverRig rig(true);
  rig.Requete();
  rig.driver->CONNECT();
  rig.driver->START();
  rig.Feed({A_ACK});
  rig.Feed({A_ACK});
  rig.Feed({A_ENQ});
  rig.TakeWritten();
  rig.TakeEvents();

  EXPECT_EQ(rig.driver->CANCEL(), ERROR_OK);
  EXPECT_EQ(rig.TakeEvents(), Events{"etape:Annulation de la transaction"});
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_EOT});
  EXPECT_FALSE(rig.port->Connected());
  EXPECT_FALSE(rig.driver->TimeoutArme());
  EXPECT_EQ(rig.driver->EtatTransmission(), 1);
  EXPECT_EQ(rig.driver->Transaction(), 0);
  // Well past the 2500 ms time-out: a timer left running by CANCEL would show up here as an error
  // event.
  rig.loop.AdvanceBy(10s);
  EXPECT_TRUE(rig.TakeEvents().empty());
}

TEST(LecteurCB, CloseClosesThePort) {
  DriverRig rig(true);
  rig.driver->CONNECT();
  rig.TakeEvents();
  rig.driver->CLOSE();
  EXPECT_FALSE(rig.port->Connected());
  EXPECT_EQ(rig.TakeEvents(), Events{"etape:Connection Fini"});
}

TEST(LecteurCB, ClosingFromInsideOnErrorStopsTheHandler) {
  DriverRig rig(true);
  // Takes the place of the rig's own error recorder, so this error does not appear among the
  // events.
  rig.driver->SetOnError(TDoErrorEvent([&](TObject*, std::int32_t, const std::string&) { rig.driver->CLOSE(); }));
  rig.Requete();
  rig.driver->CONNECT();
  rig.driver->START();
  rig.TakeWritten();
  rig.Feed({A_NAK});
  // Exactly one EOT goes out for the refusal. The handler finds the port closed when the callback
  // returns and must not go on using it.
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_EOT});
  EXPECT_FALSE(rig.port->Connected());
}

TEST(LecteurCB, SendResponseIsForTheTerminalRoleOnly) {
  DriverRig rig(true);
  rig.driver->CONNECT();
  rig.TakeEvents();
  rig.driver->SENDRESPONSE();
  EXPECT_TRUE(rig.written.empty());
  EXPECT_TRUE(rig.TakeEvents().empty());
  EXPECT_FALSE(rig.driver->TimeoutArme());
}

TEST(LecteurCB, TerminalRoleWholeTransaction) {
  DriverRig rig(false);
  rig.driver->CONNECT();
  rig.driver->START();
  rig.Feed({A_ENQ});
  // The '1' asks for the extended response, which is why the reply further down carries the text.
  rig.Feed(Requete05('1'));
  rig.Feed({A_EOT});
  EXPECT_EQ(rig.driver->Transaction(), 1);
  rig.driver->SetStat('0');
  rig.driver->SetReponse("ACCORD");
  rig.TakeWritten();
  rig.TakeEvents();

  rig.driver->SENDRESPONSE();
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_ENQ});
  rig.Feed({A_ACK});
  // The test sets only the status and the text, so the till number, amount and currency must agree
  // with the request received. "ACCORD" is right-aligned in its 55 characters, after 49 blanks,
  // and the amount is padded with blanks where the request used zeros.
  EXPECT_EQ(rig.TakeWritten(), Reponse05('0', true, "ACCORD"));
  rig.Feed({A_ACK});
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_EOT});
  EXPECT_EQ(rig.TakeEvents().back(), "fin:2");
  EXPECT_FALSE(rig.driver->Maitre());
}

// The rig's constructor has already called SETCOMPORT, so the values read here are the ones the
// driver gave the port.
TEST(LecteurCB, SetComportGivesThePortTheTerminalsLineSettings) {
  DriverRig rig(true);
  const SerialSettings s = rig.port->LineSettings();
  EXPECT_EQ(rig.port->Port(), "COM1");
  EXPECT_EQ(s.baudRate, 1200);
  EXPECT_EQ(s.dataBits, 7);
  EXPECT_EQ(s.stopBits, TStopBits::sbOneStopBit);
  EXPECT_EQ(s.parity, TParityBits::prEven);
  EXPECT_TRUE(s.parityCheck);
  EXPECT_EQ(rig.port->OnRxChar().Data(), rig.driver);
}

TEST(LecteurCB, ForgetsAPortThatIsDestroyed) {
  DriverRig rig(true);
  // rig.port dangles from here on and is not used again. The driver must have dropped its own
  // pointer, or the CONNECT below would reach freed memory.
  delete rig.port;
  EXPECT_EQ(rig.driver->Comport(), nullptr);
  EXPECT_EQ(rig.driver->CONNECT(), ERROR_CONNECT);

  // Also a port it does not share an owner with.
  TComponent elsewhere(nullptr);
  auto* port = new TComPort(&elsewhere);
  rig.driver->SETCOMPORT(port);
  delete port;
  EXPECT_EQ(rig.driver->Comport(), nullptr);
}

TEST(LecteurCB, APortThatOutlivesTheDriverNoLongerCallsIt) {
  // Declared before the components so that it is destroyed after them, as in DriverRig.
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
  // The byte stays in the port's input because no handler was left to read it.
  EXPECT_EQ(port->InputCount(), 1);
}

}  // namespace

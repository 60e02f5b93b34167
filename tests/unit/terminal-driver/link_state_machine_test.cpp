// The link state machine, row by row: each case brings the driver to a state
// with earlier chunks, feeds one chunk, and compares what it wrote, the events
// it raised, and where it stands.

#include <gtest/gtest.h>

#include "driver_rig.h"

using namespace std::chrono_literals;

namespace {

using Events = std::vector<std::string>;

// Plays both ends of the link protocol against the driver and checks its answers. A transaction is
// two exchanges: the till sends its request as ENQ, frame, EOT ("fin:1"), then the terminal sends
// its response the same way ("fin:2"), and the receiving side answers with ACK or NAK. The tables
// for the sending and receiving sides go through Check, which starts a new driver for each row,
// replays earlier chunks, discards their output and feeds the chunk under test. The later tests
// move the virtual clock or break the line to cover time-outs, repeated frames and a lost port.
const std::string kBadLrc = "erreur:8:Erreur de validité de transmission";

// Flips the lowest bit of the check byte, the frame's last, so length, STX and ETX stay right and
// only the check fails: 07 becomes 06. The frame is taken by value, which leaves the caller's good
// copy usable for a retransmission. It must not be empty.
Bytes BadLrc(Bytes frame) {
  frame.back() ^= 0x01;
  return frame;
}

// One transition. The outputs of `before` are thrown away; `writes` and `events` must match
// exactly what `chunk` alone causes, and the last four fields are what the driver reports
// afterwards.
struct Row {
  const char* name;
  // True for the till, which sends first; false for the terminal, which waits.
  bool caisse;
  std::vector<Bytes> before;
  Bytes chunk;
  Bytes writes;
  Events events;
  int state;
  bool maitre;
  bool timer;
  // 0 while no exchange is complete, 1 once the request is acknowledged, 2 once the response is.
  int transaction;
};

// Till role: CONNECT and START (ENQ sent). Terminal role: CONNECT and START.
void Begin(DriverRig& rig) {
  rig.Requete();
  // A failed ASSERT here leaves only this helper, not the test that called it. Begin may be called
  // again on an open port, since CONNECT then simply succeeds.
  ASSERT_EQ(rig.driver->CONNECT(), ERROR_OK);
  ASSERT_EQ(rig.driver->START(), ERROR_OK);
}

void Check(const Row& row) {
  SCOPED_TRACE(row.name);
  DriverRig rig(row.caisse);
  Begin(rig);
  for (const auto& chunk : row.before) rig.Feed(chunk);
  // In the till role this also removes the ENQ that START wrote.
  rig.TakeWritten();
  rig.TakeEvents();
  rig.Feed(row.chunk);
  EXPECT_EQ(rig.TakeWritten(), row.writes);
  EXPECT_EQ(rig.TakeEvents(), row.events);
  EXPECT_EQ(rig.driver->EtatTransmission(), row.state);
  EXPECT_EQ(rig.driver->Maitre(), row.maitre);
  EXPECT_EQ(rig.driver->TimeoutArme(), row.timer);
  EXPECT_EQ(rig.driver->Transaction(), row.transaction);
}

TEST(LinkStateMachine, SendingSide) {
  const std::string s1 = "etape:Attente réponse au ENQ envoyé (mode maitre)";
  const std::string s2 = "etape:etape N°2 (mode maitre)";
  // The last four values are state, maitre, timer and transaction. In the first row 2, true, true,
  // 0 means that the frame is out, the till still leads, its wait is timed and nothing is complete
  // yet. Only a chunk's first byte is judged, so ACK followed by noise is still an ACK. A refusal
  // in either state sends EOT and returns to state 1 with the timer off.
  const Row rows[] = {
      {"1: ACK sends the frame", true, {}, {A_ACK}, Requete05(), {s1, "etape:Envoi des données"}, 2, true, true, 0},
      {"1: a chunk that begins with ACK counts as ACK", true, {}, {A_ACK, 'x', A_NAK}, Requete05(),
       {s1, "etape:Envoi des données"}, 2, true, true, 0},
      {"1: anything else is a refusal", true, {}, {A_NAK}, {A_EOT}, {s1, "erreur:6:Erreur d'hote occupé"}, 1, true,
       false, 0},
      {"2: ACK ends the exchange", true, {{A_ACK}}, {A_ACK}, {A_EOT}, {s2, "fin:1"}, 1, false, false, 1},
      {"2: anything else refuses the frame", true, {{A_ACK}}, {A_NAK}, {A_EOT}, {s2, kBadLrc}, 1, true, false, 0},
  };
  for (const auto& row : rows) Check(row);
}

TEST(LinkStateMachine, ReceivingSide) {
  const std::string r1 = "etape:Attente ENQ (mode esclave)";
  const std::string r2 = "etape:Attente STX (mode esclave)";
  const std::string r3 = "etape:Attente de donnée (mode esclave etat 3) nb_octet à recevoir=29";
  const std::string r4 = "etape:Cloture (mode esclave)";
  const std::string check = "etape:Controle trame recu en mode TPE";
  const Bytes frame = Requete05();
  // Cuts the 29-byte request inside its amount field: the head has the STX that starts gathering,
  // and the tail supplies the 19 bytes still awaited.
  const Bytes head = Slice(frame, 0, 10), tail = Slice(frame, 10, 29);
  const Bytes bad = BadLrc(frame);
  // State 1 waits for ENQ, 2 for STX, 3 gathers the frame and 4 waits for EOT. A failed check
  // leaves the driver in 3, ready for the frame to be sent again. In 4 the transaction number is
  // already 1, but "fin:1" waits for the EOT. The accepted frame is acknowledged again if it
  // returns, since the sender may have missed the first ACK; a different frame gets no answer and
  // changes nothing.
  const Row rows[] = {
      {"1: EOT", false, {}, {A_EOT}, {}, {r1}, 1, false, false, 0},
      {"1: ENQ is accepted", false, {}, {A_ENQ}, {A_ACK}, {r1}, 2, false, true, 0},
      {"1: other bytes are ignored", false, {}, {'x', A_ENQ}, {}, {r1}, 1, false, false, 0},
      {"2: EOT goes back to 1", false, {{A_ENQ}}, {A_EOT}, {}, {r2}, 1, false, false, 0},
      {"2: ENQ again is refused", false, {{A_ENQ}}, {A_ENQ}, {A_NAK}, {r2}, 2, false, true, 0},
      {"2: STX starts a frame, timed", false, {{A_ENQ}}, head, {}, {r2}, 3, false, true, 0},
      {"2: a chunk not beginning with STX is ignored, the time-out runs on", false, {{A_ENQ}}, Bytes{'x', A_STX, '0'},
       {}, {r2}, 2, false, true, 0},
      {"2: a whole frame in one chunk", false, {{A_ENQ}}, frame, {A_ACK},
       {r2, check, "etape:LRC OK", "etape:Aquitement des données étape 2"}, 4, false, true, 1},
      {"2: a whole bad frame in one chunk", false, {{A_ENQ}}, bad, {A_NAK}, {r2, check, kBadLrc}, 3, false, true, 0},
      {"3: a chunk that does not complete the frame", false, {{A_ENQ}, head}, Slice(tail, 0, 5), {}, {r3}, 3, false,
       true, 0},
      {"3: the chunk that completes the frame", false, {{A_ENQ}, head}, tail, {A_ACK},
       {r3, check, "etape:LRC OK", "etape:Aquitement des données (etape 3)"}, 4, false, true, 1},
      {"3: a frame that fails its check", false, {{A_ENQ}, Slice(bad, 0, 10)}, Slice(bad, 10, 29), {A_NAK},
       {r3, check, kBadLrc}, 3, false, true, 0},
      {"4: EOT ends the exchange", false, {{A_ENQ}, frame}, {A_EOT}, {}, {r4, "fin:1"}, 1, false, false, 1},
      {"4: other bytes are ignored, the time-out runs on", false, {{A_ENQ}, frame}, {A_ENQ}, {}, {r4}, 4, false, true,
       1},
      {"4: the accepted frame again is acknowledged again", false, {{A_ENQ}, frame}, frame, {A_ACK},
       {r4, "etape:Trame reçue après l'acquittement", "etape:Trame déjà acquittée : nouvel acquittement"}, 4, false,
       true, 1},
      {"4: another frame is ignored", false, {{A_ENQ}, frame}, Requete05('1'), {},
       {r4, "etape:Trame reçue après l'acquittement"}, 4, false, true, 1},
      {"1: a new request after one left unanswered starts from 0", false, {{A_ENQ}, frame, {A_EOT}}, {A_ENQ},
       {A_ACK}, {r1}, 2, false, true, 0},
  };
  for (const auto& row : rows) Check(row);
}

TEST(LinkStateMachine, BytesBeforeTheFirstConnectAreOnlyReported) {
  DriverRig rig(true);
  // Opens the port directly rather than through CONNECT, which leaves the driver in state 0, where
  // a chunk starts no protocol step.
  ASSERT_TRUE(rig.port->Open());
  rig.Feed({A_ACK, A_NAK});
  EXPECT_EQ(rig.TakeEvents(true), Events{"etape:Reception d'octet :06 15  - nb_octet recu=2"});
  EXPECT_TRUE(rig.TakeWritten().empty());
  EXPECT_EQ(rig.driver->EtatTransmission(), 0);
}

TEST(LinkStateMachine, EveryChunkIsReportedInHex) {
  DriverRig rig(false);
  Begin(rig);
  rig.TakeEvents();
  rig.Feed({A_ENQ});
  // The report comes before the event of the state that handles the chunk, hence front().
  // TakeEvents drops these reports unless it is passed true.
  EXPECT_EQ(rig.TakeEvents(true).front(), "etape:Reception d'octet :05  - nb_octet recu=1");
}

// One expired wait. Only the final state is listed, because the timer must be off in all rows.
struct TimeoutRow {
  const char* name;
  bool caisse;
  std::vector<Bytes> before;
  Bytes writes;
  Events events;
  int state;
};

TEST(LinkStateMachine, TimeOutsAfter2500ms) {
  const std::string to = "etape:Entrée Timer TO";
  const std::string maitre = "erreur:7:Erreur de Time out (mode maitre, etat>1)";
  const Bytes frame = Requete05();
  const Bytes response = Reponse05('0');
  // The till ends the same way from all its waits: EOT, code 7, state 1. The terminal depends on
  // what it holds: with no frame begun it returns to 1 without an error; with part of a frame it
  // sends NAK and goes to 2 for a new one; with an acknowledged request it reports code 7 but
  // still raises "fin:1", as the request is valid.
  const TimeoutRow rows[] = {
      {"till, no answer to ENQ", true, {}, {A_EOT}, {to, maitre}, 1},
      {"till, frame not acknowledged", true, {{A_ACK}}, {A_EOT}, {to, maitre}, 1},
      {"till, no frame after the terminal's ENQ", true, {{A_ACK}, {A_ACK}, {A_ENQ}}, {A_EOT}, {to, maitre}, 1},
      {"till, pause after a second chunk", true, {{A_ACK}, {A_ACK}, {A_ENQ}, Slice(response, 0, 10),
       Slice(response, 10, 20)}, {A_EOT}, {to, maitre}, 1},
      {"till, pause after the first chunk of the response", true,
       {{A_ACK}, {A_ACK}, {A_ENQ}, Slice(response, 0, 10)}, {A_EOT}, {to, maitre}, 1},
      {"till, noise instead of the response frame", true, {{A_ACK}, {A_ACK}, {A_ENQ}, {'x'}, {'y', A_STX}}, {A_EOT},
       {to, maitre}, 1},
      {"till, a refused response not sent again", true, {{A_ACK}, {A_ACK}, {A_ENQ}, BadLrc(response)}, {A_EOT},
       {to, maitre}, 1},
      {"terminal, no frame after ENQ", false, {{A_ENQ}}, {}, {to}, 1},
      {"terminal, pause while gathering", false, {{A_ENQ}, Slice(frame, 0, 10), Slice(frame, 10, 20)}, {A_NAK},
       {to, "erreur:7:Erreur de Time out(mode esclave,etat 3)"}, 2},
      {"terminal, no EOT after the request", false, {{A_ENQ}, frame}, {},
       {to, "erreur:7:Erreur de Time out (mode esclave,etat 4)", "fin:1"}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DriverRig rig(row.caisse);
    Begin(rig);
    for (const auto& chunk : row.before) rig.Feed(chunk);
    rig.TakeWritten();
    rig.TakeEvents();
    // The earlier chunks are fed without moving the clock, so the last wait starts now. It must
    // stay silent at 2499 ms and expire at exactly 2500.
    rig.loop.AdvanceBy(2499ms);
    EXPECT_TRUE(rig.TakeWritten().empty());
    EXPECT_TRUE(rig.TakeEvents().empty());
    rig.loop.AdvanceBy(1ms);
    EXPECT_EQ(rig.TakeWritten(), row.writes);
    EXPECT_EQ(rig.TakeEvents(), row.events);
    EXPECT_EQ(rig.driver->EtatTransmission(), row.state);
    // Holds for state 2 as well: after its NAK the terminal waits for the new frame without a time
    // limit.
    EXPECT_FALSE(rig.driver->TimeoutArme());
  }
}

// The terminal's response unanswered: like the till, it gives up with EOT
// and an error, and takes the till's next ENQ as a new exchange.
TEST(LinkStateMachine, TheTerminalsResponseUnanswered) {
  const struct {
    const char* name;
    std::vector<Bytes> before;
  } rows[] = {
      {"no answer to its ENQ", {}},
      {"response frame not acknowledged", {{A_ACK}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DriverRig rig(false);
    Begin(rig);
    rig.Feed({A_ENQ});
    rig.Feed(Requete05());
    rig.Feed({A_EOT});
    // Makes the terminal the leading side for its own exchange, so it now waits for ACKs as the
    // till did for the request.
    rig.driver->SENDRESPONSE();
    for (const auto& chunk : row.before) rig.Feed(chunk);
    rig.TakeWritten();
    rig.TakeEvents();
    rig.loop.AdvanceBy(2500ms);
    EXPECT_EQ(rig.TakeWritten(), Bytes{A_EOT});
    EXPECT_EQ(rig.TakeEvents(), (Events{"etape:Entrée Timer TO",
                                          "erreur:7:Erreur de Time out (mode esclave, envoi de la réponse)"}));
    // The lead must be given back; otherwise the ENQ fed next would be read as a refusal instead
    // of a new request. No new START is needed for it.
    EXPECT_FALSE(rig.driver->Maitre());
    rig.Feed({A_ENQ});
    EXPECT_EQ(rig.TakeWritten(), Bytes{A_ACK});
    EXPECT_EQ(rig.driver->EtatTransmission(), 2);
  }
}

TEST(LinkStateMachine, TheOnlyWaitsThatAreNotTimed) {
  const struct {
    const char* name;
    std::vector<Bytes> before;
  } rows[] = {
      {"between the two exchanges", {{A_ACK}, {A_ACK}}},
      {"after the transaction", {{A_ACK}, {A_ACK}, {A_ENQ}, Reponse05('0'), {A_EOT}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DriverRig rig(true);
    Begin(rig);
    for (const auto& chunk : row.before) rig.Feed(chunk);
    rig.TakeWritten();
    rig.TakeEvents();
    // 240 times the 2500 ms limit, so a timer left armed in either wait would have fired.
    rig.loop.AdvanceBy(10min);
    EXPECT_TRUE(rig.TakeWritten().empty());
    EXPECT_TRUE(rig.TakeEvents().empty());
  }
}

// A till transaction with the response cut as given; returns, step by step,
// the bytes written and the events other than progress texts.
std::vector<std::string> TillTransaction(const std::vector<Bytes>& response) {
  DriverRig rig(true);
  Begin(rig);
  rig.TakeWritten();  // the ENQ
  std::vector<std::string> log;
  // Logs one line for each chunk, such as "wrote 04 | fin:1". Progress texts are left out because
  // they vary with the number of chunks, which would hide that the outcomes are equal.
  auto step = [&](const Bytes& chunk) {
    rig.Feed(chunk);
    const Bytes w = rig.TakeWritten();
    std::string line = "wrote";
    for (auto b : w) line += " " + DECTOHEX(b);
    for (const auto& e : rig.TakeEvents())
      if (e.rfind("etape:", 0) != 0) line += " | " + e;
    log.push_back(line);
  };
  step({A_ACK});
  step({A_ACK});
  step({A_ENQ});
  for (const auto& chunk : response) step(chunk);
  step({A_EOT});
  // Long enough for a forgotten timer to fire, which would change the "later" line.
  rig.loop.AdvanceBy(10s);
  log.push_back("later: " + std::to_string(rig.TakeWritten().size()) + " bytes, " +
                std::to_string(rig.TakeEvents().size()) + " events");
  log.push_back("state " + std::to_string(rig.driver->EtatTransmission()) + ", transaction " +
                std::to_string(rig.driver->Transaction()) + ", status " + rig.driver->Stat());
  return log;
}

TEST(LinkStateMachine, OneChunkAndSeveralChunksEndTheSameWay) {
  const Bytes response = Reponse05('0');
  const auto several = TillTransaction({Slice(response, 0, 10), Slice(response, 10, 28)});
  auto one = TillTransaction({response});
  // The one-chunk run has one step fewer; drop the several-chunk run's first, silent, step.
  auto expected = several;
  ASSERT_EQ(expected[3], "wrote");
  expected.erase(expected.begin() + 3);
  EXPECT_EQ(one, expected);
  // The first line is the request for 12.50. Its check byte 07 is the XOR of what follows the STX,
  // ETX included: "05" gives 05, the amount 06, "010" 31, "978" 36, the ten blanks cancel out and
  // ETX is 03.
  EXPECT_EQ(several, (std::vector<std::string>{"wrote 02 30 35 30 30 30 30 31 32 35 30 30 31 30 39 37 38 20 20 20 20 "
                                               "20 20 20 20 20 20 03 07",
                                               "wrote 04 | fin:1", "wrote 06", "wrote", "wrote 06", "wrote | fin:2",
                                               "later: 0 bytes, 0 events", "state 1, transaction 2, status 0"}));
}

TEST(LinkStateMachine, BadResponseThenGoodRetransmission) {
  DriverRig rig(true);
  Begin(rig);
  rig.Feed({A_ACK});
  rig.Feed({A_ACK});
  rig.Feed({A_ENQ});
  rig.TakeWritten();
  rig.TakeEvents();
  const Bytes response = Reponse05('0');
  rig.Feed(BadLrc(response));
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_NAK});
  EXPECT_EQ(rig.TakeEvents().back(), kBadLrc);
  EXPECT_EQ(rig.driver->EtatTransmission(), 3);

  // The cut at 12 shows that the refused frame's bytes are gone: if they still counted, the 28
  // bytes expected would be reached too early and the good copy would fail.
  rig.Feed(Slice(response, 0, 12));
  rig.Feed(Slice(response, 12, 28));
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_ACK});
  // The number becomes 2 when the response is acknowledged; "fin:2" follows only with the EOT.
  EXPECT_EQ(rig.driver->Transaction(), 2);
  rig.TakeEvents();
  rig.Feed({A_EOT});
  EXPECT_EQ(rig.TakeEvents().back(), "fin:2");
}

// Till role, once the response is acknowledged: what the terminal does next
// cannot change the outcome.
TEST(LinkStateMachine, AnAcknowledgedResponseStands) {
  // Status '2' here against '0' in the "another response" row, so a later frame that overwrote the
  // stored result would show in Stat().
  const Bytes response = Reponse05('2');
  const std::string to = "etape:Entrée Timer TO";
  const std::string sansEot = "etape:EOT du terminal non reçu, réponse acquittée";
  const std::string copie = "etape:Trame reçue après l'acquittement";
  const std::string encore = "etape:Trame déjà acquittée : nouvel acquittement";
  const struct {
    const char* name;
    std::vector<Bytes> after;  // what the terminal sends once its response is acknowledged
    Bytes writes;
    Events events;
  } rows[] = {
      {"no EOT", {}, {}, {to, sansEot, "fin:2"}},
      {"EOT", {{A_EOT}}, {}, {"fin:2"}},
      {"the response again, then EOT", {response, {A_EOT}}, {A_ACK}, {copie, encore, "fin:2"}},
      {"the response again in two chunks, then nothing", {Slice(response, 0, 9), Slice(response, 9, 28)}, {A_ACK},
       {copie, encore, to, sansEot, "fin:2"}},
      {"another response, then nothing", {Reponse05('0')}, {}, {copie, to, sansEot, "fin:2"}},
      {"a damaged copy, then EOT", {BadLrc(response), {A_EOT}}, {}, {copie, "fin:2"}},
      {"noise, then nothing", {{'x', 'y'}}, {}, {to, sansEot, "fin:2"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DriverRig rig(true);
    Begin(rig);
    for (const Bytes& chunk : {Bytes{A_ACK}, Bytes{A_ACK}, Bytes{A_ENQ}, response}) rig.Feed(chunk);
    ASSERT_EQ(rig.driver->Transaction(), 2);
    rig.TakeWritten();
    rig.TakeEvents();
    for (const auto& chunk : row.after) {
      rig.Feed(chunk);
      // Spaces the chunks out but stays below 2500 ms, so the wait for EOT does not expire between
      // two of them.
      rig.loop.AdvanceBy(1000ms);
    }
    // With no chunk sent, this is exactly the whole wait, and the missing EOT is reported on its
    // last millisecond.
    rig.loop.AdvanceBy(2500ms);
    EXPECT_EQ(rig.TakeWritten(), row.writes);
    Events events;
    // Removes the "Cloture" progress texts of state 4, so that the rows list only what bears on
    // the outcome.
    for (auto& e : rig.TakeEvents())
      if (e.find("Cloture") == std::string::npos) events.push_back(e);
    EXPECT_EQ(events, row.events);
    EXPECT_EQ(rig.driver->EtatTransmission(), 1);
    EXPECT_EQ(rig.driver->Transaction(), 2);
    EXPECT_EQ(rig.driver->Stat(), '2');
    EXPECT_FALSE(rig.driver->TimeoutArme());
  }
}

// The device goes away (reads fail for good, or a write fails): a transaction
// under way ends with code 10 and the port is closed; an acknowledged
// response stands; with no transaction under way it is only reported.
TEST(LinkStateMachine, ALostPortEndsTheTransaction) {
  // Whether the loss is an error depends on the response. Before its acknowledgement, code 10 ends
  // the transaction and the number stays where it was, 1 during the cardholder wait. After it, the
  // missing EOT is noted and "fin:2" is raised as usual. Once the transaction is over, only the
  // loss itself is reported.
  const Bytes response = Reponse05('0');
  const std::string perdue = "etape:Liaison série perdue";
  const std::string erreur = "erreur:10:Liaison série perdue";
  const struct {
    const char* name;
    std::vector<Bytes> before;
    bool byWrite;  // the loss shows as a failed write, when the next chunk is answered
    Events events;
    int transaction;
  } rows[] = {
      {"waiting for the answer to ENQ", {}, false, {perdue, erreur}, 0},
      {"waiting for the request's acknowledgement", {{A_ACK}}, false, {perdue, erreur}, 0},
      {"cardholder wait", {{A_ACK}, {A_ACK}}, false, {perdue, erreur}, 1},
      {"mid-response", {{A_ACK}, {A_ACK}, {A_ENQ}, Slice(response, 0, 10)}, false, {perdue, erreur}, 1},
      {"response acknowledged, no EOT yet", {{A_ACK}, {A_ACK}, {A_ENQ}, response}, false,
       {perdue, "etape:EOT du terminal non reçu, réponse acquittée", "fin:2"}, 2},
      {"after the transaction", {{A_ACK}, {A_ACK}, {A_ENQ}, response, {A_EOT}}, false, {perdue}, 2},
      {"the terminal's ENQ cannot be answered", {{A_ACK}, {A_ACK}}, true, {perdue, erreur}, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    DriverRig rig(true);
    Begin(rig);
    for (const auto& chunk : row.before) rig.Feed(chunk);
    rig.TakeEvents();
    if (row.byWrite) {
      // Set only after the earlier chunks, whose answers must still go out. The ENQ then calls for
      // an ACK, and that write is what reveals the loss.
      rig.wire.failWrites = true;
      rig.Feed({A_ENQ});
    } else {
      rig.wire.Unplug();
      // Lets the loop notice the loss without moving the clock, so no time-out can be mistaken for
      // it.
      rig.loop.RunPending();
    }
    Events events;
    for (auto& e : rig.TakeEvents())
      if (e == perdue || e.rfind("etape:", 0) != 0 || e.find("EOT du terminal") != std::string::npos)
        events.push_back(e);
    EXPECT_EQ(events, row.events);
    EXPECT_FALSE(rig.port->Connected());
    EXPECT_FALSE(rig.driver->TimeoutArme());
    EXPECT_FALSE(rig.driver->EnCours());
    EXPECT_EQ(rig.driver->Transaction(), row.transaction);
    // Nothing more comes of it.
    rig.loop.AdvanceBy(10s);
    EXPECT_TRUE(rig.TakeEvents().empty());
  }
}

TEST(LinkStateMachine, ALostPortBeforeAnyTransactionIsOnlyReported) {
  DriverRig rig(true);
  ASSERT_EQ(rig.driver->CONNECT(), ERROR_OK);
  rig.TakeEvents();
  // CONNECT was called but not START, so there is no transaction to fail and no code 10.
  rig.wire.Unplug();
  rig.loop.RunPending();
  EXPECT_EQ(rig.TakeEvents(), Events{"etape:Liaison série perdue"});
  EXPECT_FALSE(rig.port->Connected());
  // Once the device is back, the next payment opens it afresh.
  ASSERT_EQ(rig.driver->CONNECT(), ERROR_OK);
  rig.Requete();
  EXPECT_EQ(rig.driver->START(), ERROR_OK);
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_ENQ});
}

TEST(LinkStateMachine, EnCoursFromStartUntilTheOutcomeIsKnown) {
  const Bytes response = Reponse05('0');
  DriverRig rig(true);
  EXPECT_FALSE(rig.driver->EnCours());
  Begin(rig);
  // A damaged response leaves the transaction under way, since a good copy may still come. The
  // good one ends it at once, before the EOT, because nothing later can change the result.
  const struct {
    Bytes chunk;
    bool enCours;
  } steps[] = {
      {{A_ACK}, true}, {{A_ACK}, true}, {{A_ENQ}, true}, {BadLrc(response), true}, {response, false}, {{A_EOT}, false},
  };
  for (const auto& step : steps) {
    rig.Feed(step.chunk);
    EXPECT_EQ(rig.driver->EnCours(), step.enCours) << DECTOHEX(step.chunk[0]) << " " << step.chunk.size();
  }
  // Starts again on the same open port; a finished transaction needs no CLOSE before the next
  // START.
  Begin(rig);
  EXPECT_TRUE(rig.driver->EnCours());
  rig.Feed({A_NAK});  // the terminal is busy
  EXPECT_FALSE(rig.driver->EnCours());
  Begin(rig);
  EXPECT_EQ(rig.driver->CANCEL(), ERROR_OK);
  EXPECT_FALSE(rig.driver->EnCours());
}

TEST(LinkStateMachine, BytesBeyondTheFrameBufferAreDropped) {
  DriverRig rig(false);
  Begin(rig);
  rig.Feed({A_ENQ});
  Bytes flood = Requete05();
  // A valid 29-byte request followed by 1971 bytes of filler. The port reports it as 1024 and 976
  // bytes, and the good frame at the front must not be accepted out of the larger chunk.
  flood.resize(2000, 'z');
  rig.TakeWritten();
  rig.Feed(flood);
  // No frame: refused once for each chunk the port reports (1024 bytes at most).
  EXPECT_EQ(rig.TakeWritten(), (Bytes{A_NAK, A_NAK}));
  EXPECT_EQ(rig.driver->Transaction(), 0);
  rig.Feed({A_EOT});
  // The driver is intact: a second request is taken as the first would have been.
  Begin(rig);
  rig.Feed({A_ENQ});
  rig.Feed(Requete05());
  // One ACK for the ENQ and one for the frame; START itself writes nothing in the terminal role.
  EXPECT_EQ(rig.TakeWritten(), (Bytes{A_ACK, A_ACK}));
  EXPECT_EQ(rig.driver->NbOctetRecevoir(), 29);
  EXPECT_EQ(rig.driver->Transaction(), 1);
}

}  // namespace

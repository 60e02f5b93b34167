// The card terminal driver in either role, on virtual time, fed a script of
// received chunks, pauses and its user's calls (START, SENDRESPONSE). As the
// card terminal simulator does, a driver in the terminal role is started
// again after an error and after a response the till acknowledged.
//
// Properties:
//   - its link state stays sane: a state 0..4 and a frame length it expects
//     of 0, 28, 29 or 83 bytes (a frame gathered past the end of TRAME_RX
//     would overwrite what follows it in the driver);
//   - Transaction grows by one at most per chunk, and only with an ACK: ours
//     for a frame we accepted, or the peer's for ours (the terminal starts
//     again from 0 at the till's ENQ);
//   - OnEndTransaction with Transaction 2 comes only after a frame of the
//     expected length whose LRC holds;
//   - after the script and silence long enough for every time-out, a new
//     START (till role) or a new ENQ (terminal role) completes a clean
//     exchange with the simulator's frames.
//
// Script: byte 0 chooses the role (bit 0: till) and the response form asked
// (bit 1: extended); then steps: op & 3 of 0 or 1, a chunk of (op >> 2) + 1
// bytes that follow; 2, a pause of ((op >> 2) + 1) * 100 ms; 3, START (op >> 2
// even) or SENDRESPONSE, which a terminal sends once for a request received.

#include <cstdint>
#include <string>
#include <vector>

#include "driver_rig.h"
#include "fuzz_support.h"

using namespace std::chrono_literals;

namespace {

struct Harness {
  explicit Harness(bool caisse, bool queryRep) : rig(caisse), caisse(caisse) {
    rig.Requete(queryRep);
    TLecteurCB& d = *rig.driver;
    d.SetStat('0');
    d.SetOnError(TDoErrorEvent([this](TObject*, std::int32_t code, const std::string&) {
      errors.push_back(code);
      if (!this->caisse) Start();
    }));
    d.SetOnEndTransaction(TNotifyEvent([this](TObject*) { EndTransaction(); }));
    d.SetOnEtape({});
  }

  TLecteurCB& driver() { return *rig.driver; }

  void Start() {
    driver().START();
    stream.clear();
    chunkStarts.clear();
    restarted = true;
    requestToAnswer = false;
  }

  void SendResponse() {
    if (!requestToAnswer) return;
    requestToAnswer = false;
    driver().SENDRESPONSE();
  }

  void EndTransaction() {
    ends.push_back(driver().Transaction());
    if (!caisse && driver().Transaction() == 1 && !driver().Maitre()) requestToAnswer = true;
    if (driver().Transaction() == 2) {
      FUZZ_CHECK(GoodFrameReceived());
      if (!caisse) Start();
    }
  }

  // The frame the driver accepted began at the start of one of the chunks
  // received since the exchange began.
  bool GoodFrameReceived() const {
    const std::size_t length = caisse ? (driver_queryRep ? 83 : 28) : 29;
    for (std::size_t start : chunkStarts) {
      if (start + length > stream.size()) continue;
      std::uint8_t lrc = 0;
      for (std::size_t i = start + 1; i <= start + length - 2; ++i) lrc ^= stream[i];
      if (lrc == stream[start + length - 1]) return true;
    }
    return false;
  }

  void CheckSane() {
    const std::int32_t state = driver().EtatTransmission();
    FUZZ_CHECK(state >= 0 && state <= 4);
    const std::int32_t expected = driver().NbOctetRecevoir();
    FUZZ_CHECK(expected == 0 || expected == 28 || expected == 29 || expected == 83);
  }

  void Feed(const Bytes& chunk) {
    chunkStarts.push_back(stream.size());
    stream.insert(stream.end(), chunk.begin(), chunk.end());
    rig.Feed(chunk);
    CheckSane();
  }

  // One step of the script, with the checks on Transaction.
  void Step(const Bytes& chunk) {
    const std::int32_t before = driver().Transaction();
    restarted = false;
    rig.TakeWritten();
    Feed(chunk);
    if (restarted) return;
    // The till's ENQ begins a new transaction at the terminal.
    if (!caisse && chunk.front() == A_ENQ && driver().Transaction() == 0) return;
    const std::int32_t grown = driver().Transaction() - before;
    FUZZ_CHECK(grown == 0 || grown == 1);
    if (grown == 1) {
      const Bytes written = rig.TakeWritten();
      const bool ourAck = !written.empty() && written.front() == A_ACK;
      FUZZ_CHECK(ourAck || chunk.front() == A_ACK);
    }
  }

  void Pause(std::chrono::milliseconds duration) {
    rig.loop.AdvanceBy(duration);
    CheckSane();
  }

  DriverRig rig;
  bool caisse;
  bool driver_queryRep = false;
  bool restarted = false;
  bool requestToAnswer = false;  // terminal role: a request received, no response sent yet
  Bytes stream;                         // received since the exchange began
  std::vector<std::size_t> chunkStarts;  // where each chunk begins in `stream`
  std::vector<std::int32_t> errors;
  std::vector<std::int32_t> ends;
};

// The terminal's side of a payment with the till's usual request.
void TillExchange(Harness& h, bool queryRep) {
  h.errors.clear();
  h.ends.clear();
  h.rig.TakeWritten();
  h.Start();
  FUZZ_CHECK(h.driver().EtatTransmission() == 1 && h.driver().Maitre());
  FUZZ_CHECK(h.rig.TakeWritten() == Bytes{A_ENQ});
  h.Feed({A_ACK});
  FUZZ_CHECK(h.rig.TakeWritten() == Requete05(queryRep ? '1' : '0'));
  h.Feed({A_ACK});
  FUZZ_CHECK(h.rig.TakeWritten() == Bytes{A_EOT});
  h.Feed({A_ENQ});
  FUZZ_CHECK(h.rig.TakeWritten() == Bytes{A_ACK});
  h.Feed(Reponse05('0', queryRep, "PAIEMENT ACCEPTE"));
  FUZZ_CHECK(h.rig.TakeWritten() == Bytes{A_ACK});
  h.Feed({A_EOT});
  FUZZ_CHECK(h.errors.empty());
  FUZZ_CHECK(h.ends == (std::vector<std::int32_t>{1, 2}));
}

// The till's side of a payment: its request, then the short response.
void TerminalExchange(Harness& h) {
  h.errors.clear();
  h.ends.clear();
  h.rig.TakeWritten();
  h.Feed({A_ENQ});
  FUZZ_CHECK(h.rig.TakeWritten() == Bytes{A_ACK});
  h.Feed(Requete05('0'));
  FUZZ_CHECK(h.rig.TakeWritten() == Bytes{A_ACK});
  h.Feed({A_EOT});
  FUZZ_CHECK(h.ends == std::vector<std::int32_t>{1});
  h.driver().SetStat('0');
  h.driver().SENDRESPONSE();
  FUZZ_CHECK(h.rig.TakeWritten() == Bytes{A_ENQ});
  h.Feed({A_ACK});
  FUZZ_CHECK(h.rig.TakeWritten() == Reponse05('0'));
  h.Feed({A_ACK});
  FUZZ_CHECK(h.rig.TakeWritten() == Bytes{A_EOT});
  FUZZ_CHECK(h.errors.empty());
  FUZZ_CHECK(h.ends == (std::vector<std::int32_t>{1, 2}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool caisse = (data[0] & 1) != 0, queryRep = (data[0] & 2) != 0;
  Harness h(caisse, queryRep);
  h.driver_queryRep = queryRep;
  FUZZ_CHECK(h.driver().CONNECT() == ERROR_OK);
  h.Start();

  for (std::size_t i = 1; i < size;) {
    const std::uint8_t op = data[i++];
    const std::size_t n = static_cast<std::size_t>(op >> 2) + 1;
    switch (op & 3) {
      case 0:
      case 1: {
        const std::size_t end = std::min(size, i + n);
        if (end > i) h.Step(Bytes(data + i, data + end));
        i = end;
        break;
      }
      case 2:
        h.Pause(std::chrono::milliseconds(100 * n));
        break;
      default:
        if ((op >> 2) % 2 == 0) {
          h.Start();
        } else {
          h.SendResponse();
        }
        h.CheckSane();
        break;
    }
  }

  // Silence: every armed time-out fires, and those it arms in turn.
  for (int i = 0; i < 8 && h.driver().TimeoutArme(); ++i) h.Pause(3000ms);
  FUZZ_CHECK(!h.driver().TimeoutArme());

  if (caisse) {
    TillExchange(h, queryRep);
  } else {
    TerminalExchange(h);
  }
  return 0;
}

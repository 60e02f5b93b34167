#pragma once
// One collection run: everything a run holds, from its start to its end. The
// receive window creates a CollectionRun when a run starts and destroys it
// when the run ends; the destructor releases what the run holds (see
// collection_run.h).
//
// Two threads share it: the receive window's thread (start, clean-up, the
// response time-out) and the receiver thread (the exchange).
//   state.receiverRunning
//                        atomic; written by both, read by the receiver every cycle
//   state.lineBuffer, lineLength, retryCount, responseTimer, linesOwed,
//   staleCopies, askedSinceAck, refused, candidate
//                        under `state.lock`: the response time-out empties the
//                        line, reads the retries and asks again while the
//                        receiver fills them
//   state.lastRecord, lastRecordLength, recordCount, acknowledgedCount,
//   expectedSequence, readAccepted, readSent, cutRecord, cutReason, skipped
//                        written by the receiver under `state.lock` (readSent
//                        by whichever thread sends); the window reads them
//                        (TallyOf) only once the receiver has ended
//   state.lastSent and the port's writes
//                        under `state.lock`, so that writes go out one at a
//                        time; before the receiver exists the window's thread
//                        alone
//   output.file, output.typingTarget, output.fileName
//                        written by the receiver (the file opened at the
//                        terminal's "ACK\r", the first typed record, the name
//                        AutoFileName makes); the window's thread closes the
//                        file and reads the name only once the receiver has
//                        ended
//   settings, number, notices, started
//                        set when the run is created, before the receiver;
//                        never changed
//   port.device, port.setUp, port.dcb, port.carried, tapiLine
//                        opened (or cleared) by the window's thread before the
//                        receiver is created, released only after it has ended
//   receiver             the window's thread alone

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "local_time.h"
#include "output.h"
#include "port_access.h"
#include "settings.h"
#include "tapi_line.h"

// A request of the receiver thread, carried out on the window's thread.
struct ReceiverNotice {
  enum Kind : std::uint8_t {
    Connected,      // "Connected!!", the counter in place of the arrows
    ReceivingData,  // "Receiving Data"
    Completed,      // "Completed!!"
    Counter,        // "Received: value"
    ResponseTimer,  // the response timer was armed or stopped
    RunComplete,    // command 1: the terminal said "OVER\r"
    RunFailed,      // CollectionFailed with the code in value
  };
  Kind kind;
  std::int32_t value = 0;
  std::uint32_t run = 0;  // the number of the run it belongs to; a later run drops it
};

// Where the notices of a run go: the receive window. Post may be called
// from any thread and only queues the notice for the window's thread.
class RunNotices {
 public:
  virtual ~RunNotices() = default;
  virtual void Post(const ReceiverNotice& notice) = 0;
};

// When the terminal must have answered the last message.
struct ResponseDeadline {
  bool armed = false;
  std::uint32_t armedAt = 0;  // tick count
  std::uint32_t ms = 0;
};

struct CollectionState {
  std::atomic<bool> receiverRunning{false};
  std::uint8_t lineBuffer[kLineCapacity + 1] = {};  // always followed by a zero byte
  std::int32_t lineLength = 0;
  std::uint8_t lastRecord[kLineCapacity + 1] = {};  // last accepted record line without its CR
  std::int32_t lastRecordLength = 0;                // its bytes (a record may hold zeros)
  std::int32_t retryCount = 0;                      // NAKs and READ repeats since the last good record
  std::int32_t recordCount = 0;                     // records accepted in this run
  std::int32_t acknowledgedCount = 0;               // of them, those whose ACK went out
  std::uint8_t expectedSequence = 0;                // 0..9
  // The record (from 1) the run ended on without typing it whole, 0: none;
  // and why: errors::kRecordCut (some of its keys went out) or errors::kFocusMoved
  // (none: another window had come to the front).
  std::int32_t cutRecord = 0;
  std::int32_t cutReason = 0;
  bool readAccepted = false;  // the terminal's "ACK\r" came: the output is open
  bool readSent = false;      // a "READ\r" went out: the run goes in the journal
  // An ACK carries no record number: the terminal takes it for the record it
  // holds. A copy of the last stored record is acknowledged only when the
  // terminal shows it still holds that record: it sent the copy in answer to
  // a NAK of ours sent after our last ACK, twice in a row. Copies that may
  // answer what we asked before that ACK (a NAK that crossed the record, a
  // repeated READ) are stale: the terminal's next record is on its way
  // behind them. The terminal sends one record line for each READ, NAK or
  // ACK of ours; only whole record lines count as its answers, so a line cut
  // or lost on the way leaves more owed, which errs on the side of no ACK.
  std::int32_t linesOwed = 0;      // record lines the terminal still owes for what we sent
  std::int32_t staleCopies = 0;    // of them, those owed for what we sent before our last ACK
  std::int32_t askedSinceAck = 0;  // NAKs and READs we sent since our last ACK
  // What the NAK we sent last refused, for the line that answers it.
  enum class Refused : std::uint8_t {
    Nothing,    // a bad line, a time-out, or no NAK at all
    Copy,       // a whole copy of the last stored record
    Candidate,  // a whole record out of sequence, in `candidate`
  };
  Refused refused = Refused::Nothing;
  // A record with a good check-sum whose sequence is the one after the
  // expected one (the terminal forgot a record we never had), or any
  // sequence as a run's first record (a terminal that goes on with a
  // transfer an earlier run left): taken when it comes again in answer to
  // our NAK, which shows the terminal holds it.
  std::uint8_t candidate[kLineCapacity + 1] = {};
  std::int32_t candidateLength = 0;
  // Records the terminal no longer held when we asked for them, by their
  // number in the run (from 1); reported when the run ends.
  static constexpr int kMostSkipped = 8;
  std::int32_t skipped[kMostSkipped] = {};
  std::int32_t skippedCount = 0;  // may exceed kMostSkipped: the first ones are kept
  ResponseDeadline responseTimer;
  // The exchange's last message to the terminal, zero-ended.
  std::uint8_t lastSent[kLineCapacity + 1] = {};
  std::mutex lock;
};

// The receiver: a thread that waits at its gate until it is resumed, so the
// modem links can create it before their call is connected. One that is
// released before it was resumed ends without running.
class ReceiverThread {
 public:
  ReceiverThread() = default;
  ReceiverThread(const ReceiverThread&) = delete;
  ReceiverThread& operator=(const ReceiverThread&) = delete;
  ~ReceiverThread() { Release(); }

  // Starts `body` held at the gate: false when no thread can be made.
  template <class Body>
  bool Create(Body body) {
    Release();
    state_ = State::Held;
    try {
      thread_ = std::thread([this, body] {
        if (WaitAtGate()) body();
      });
    } catch (const std::system_error&) {
      state_ = State::None;
      return false;
    }
    return true;
  }
  void Resume();
  // Drops a thread never resumed, then waits for the end of the thread.
  void Release();

 private:
  enum class State { None, Held, Running, Dropped };
  bool WaitAtGate();

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable gate_;
  State state_ = State::None;
};

class CollectionRun {
 public:
  // A run under `settings` (copied), number `number`, whose notices go to
  // `notices` (none: they are dropped).
  CollectionRun(const CollectorSettings& settings, RunNotices* notices, std::uint32_t number);
  // Releases everything the run holds, in this order: stops the receiver and
  // waits for its end (one never resumed is dropped without running), the
  // TAPI line, the transfer events, the output file, a line's set-up, the
  // port. What must wait after it on the line is the window's (see
  // QuietAfterClose).
  ~CollectionRun();
  CollectionRun(const CollectionRun&) = delete;
  CollectionRun& operator=(const CollectionRun&) = delete;

  const CollectorSettings settings;
  const std::uint32_t number;
  RunNotices* const notices;
  const LocalTime started;  // for the journal
  CollectionState state;
  PortState port;
  TapiLineState tapiLine;
  RunOutput output;
  ReceiverThread receiver;
};

// What the window and the journal keep of a run that has ended.
struct RunTally {
  LocalTime started;
  std::string fileName;          // the output file's name, without directory
  std::uint32_t lineDevice = 0;  // the TAPI line a ModemTapi run used
  std::int32_t recordCount = 0;
  std::int32_t acknowledgedCount = 0;
  std::int32_t cutRecord = 0;
  std::int32_t cutReason = 0;
  bool readAccepted = false;
  bool readSent = false;
  std::int32_t skipped[CollectionState::kMostSkipped] = {};
  std::int32_t skippedCount = 0;
};

// The run's counts, once its receiver has ended.
RunTally TallyOf(const CollectionRun& run);

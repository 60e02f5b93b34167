#include "exchange.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "clock.h"
#include "errors.h"
#include "output.h"
#include "port_access.h"
#include "settings.h"

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint32_t kAnswerTimeMs = 1000;  // the terminal's time to answer an ACK or NAK
constexpr std::uint32_t kWriteDeadlineMs = 1000;
constexpr int kMostRetries = 5;  // a NAK or READ repeat due above this ends the run

class FileOrKeyboard : public RecordOutput {
 public:
  std::int32_t Open(CollectionRun& run) override {
    return OpenOutputFile(run.output.file, run.settings.saveMode, run.settings.directory, run.output.fileName);
  }
  std::int32_t Emit(CollectionRun& run, const std::uint8_t* data, std::int32_t length) override {
    return EmitRecord(run.output, run.settings, data, static_cast<std::size_t>(length), run.state.receiverRunning);
  }
  void Close(CollectionRun& run) override { run.output.file.Close(); }
};

FileOrKeyboard programOutput;

// Callers hold the run's lock.
void ArmResponseTimerLocked(CollectionRun& run, std::uint32_t ms) {
  run.state.responseTimer = {true, tickClock->Now(), ms};
  NotifyReceiveWindow(run, ReceiverNotice::ResponseTimer);
}

void KeepResponseTimerLocked(CollectionRun& run, const ResponseDeadline& deadline) {
  run.state.responseTimer = deadline;
  NotifyReceiveWindow(run, ReceiverNotice::ResponseTimer);
}

void StopResponseTimerLocked(CollectionRun& run) {
  run.state.responseTimer.armed = false;
  NotifyReceiveWindow(run, ReceiverNotice::ResponseTimer);
}

void EmptyLine(CollectionRun& run) {
  std::memset(run.state.lineBuffer, 0, sizeof run.state.lineBuffer);
  run.state.lineLength = 0;
}

// The terminal's word: the line holds the word alone, or after at most two
// bytes of noise. A longer line ending in a word is a damaged record, and a
// line with a zero byte a record of sequence 0.
bool LineIs(CollectionRun& run, const char* word) {
  const std::size_t length = std::strlen(word);
  const std::size_t n = static_cast<std::size_t>(run.state.lineLength);
  if (n < length || n > length + 2) return false;
  if (std::memchr(run.state.lineBuffer, 0, n) != nullptr) return false;
  return std::memcmp(run.state.lineBuffer + n - length, word, length) == 0;
}

std::int32_t SendLocked(CollectionRun& run, const char* text, std::uint32_t responseTimeMs) {
  if (!run.port.device) return 0;
  run.port.device->Purge(kPurgeTxClear);
  const std::size_t length = std::min<std::size_t>(std::strlen(text), kLineCapacity);
  std::memmove(run.state.lastSent, text, length);
  run.state.lastSent[length] = 0;
  // A write still running at its deadline counts as done. Its completion is
  // all the answer waits for: the next read starts at once.
  const Transfer written =
      run.port.device->Write(run.state.lastSent, static_cast<std::uint32_t>(length), kWriteDeadlineMs);
  if (written.status == Transfer::Failed) return 0;
  if (std::strcmp(text, "READ\r") == 0) run.state.readSent = true;
  if (std::strcmp(text, "ACK\r") != 0) ++run.state.askedSinceAck;
  ++run.state.linesOwed;
  ArmResponseTimerLocked(run, responseTimeMs);
  return 1;
}

std::uint8_t CheckByte(std::uint8_t b) { return b == kCr ? 0x0E : b; }

// A bad line, a line to be confirmed, or none in time: the line is dropped
// and the terminal asked for its record again with NAK, unless it has been
// asked too often already. A NAK never makes the terminal forget a record.
std::int32_t AskForTheLineAgainLocked(CollectionRun& run,
                                      CollectionState::Refused refused = CollectionState::Refused::Nothing) {
  EmptyLine(run);
  if (run.state.retryCount > kMostRetries) return errors::kTimeOut;
  if (!SendLocked(run, "NAK\r", kAnswerTimeMs)) return errors::kWritePort;
  ++run.state.retryCount;
  run.state.refused = refused;
  return 1;
}

bool CheckSumHolds(const std::uint8_t* line, std::int32_t n) {
  std::uint32_t sum = 0;
  for (std::int32_t i = 0; i <= n - 4; ++i) sum += line[i];
  return CheckByte(static_cast<std::uint8_t>(sum & 0xFF)) == line[n - 3] &&
         CheckByte(static_cast<std::uint8_t>((sum >> 8) & 0xFF)) == line[n - 2];
}

// A record line of the terminal's as it sent it: its check-sum holds.
bool IsWholeRecord(CollectionRun& run, std::int32_t n) {
  return n >= 4 && run.state.lineBuffer[0] <= 9 && CheckSumHolds(run.state.lineBuffer, n);
}

// The record that comes next: its sequence value and check-sum hold.
bool IsNextRecord(CollectionRun& run, std::int32_t n) {
  return IsWholeRecord(run, n) && run.state.lineBuffer[0] == run.state.expectedSequence;
}

// The last accepted record again, whole.
bool IsRepeatedRecord(CollectionRun& run, std::int32_t n) {
  return run.state.recordCount > 0 && n - 1 == run.state.lastRecordLength &&
         std::memcmp(run.state.lineBuffer, run.state.lastRecord, n - 1) == 0;
}

// A whole record we cannot take at once, but may once the terminal has
// shown it holds it: the one after the record we expected (the terminal
// forgot that one before we had it), or the first record of a run with
// another sequence than 0 (the terminal goes on with a transfer that an
// earlier run left).
bool IsCandidate(CollectionRun& run, std::int32_t n) {
  if (!IsWholeRecord(run, n)) return false;
  if (run.state.recordCount == 0) return true;
  return run.state.lineBuffer[0] == (run.state.expectedSequence + 1) % 10;
}

bool IsTheCandidate(CollectionRun& run, std::int32_t n) {
  return run.state.candidateLength == n - 1 && std::memcmp(run.state.lineBuffer, run.state.candidate, n - 1) == 0;
}

// A whole record line of the terminal's has come: it answers one of ours.
void TakeAnswerLocked(CollectionRun& run) {
  if (run.state.linesOwed > 0) --run.state.linesOwed;
}

// Acknowledges the record in the line (new, or a copy whose ACK was lost).
// What the terminal still owes for what we sent before will be copies of
// this record.
std::int32_t AcknowledgeLocked(CollectionRun& run) {
  const std::int32_t owed = run.state.linesOwed;
  if (!SendLocked(run, "ACK\r", kAnswerTimeMs)) return errors::kWritePort;
  run.state.staleCopies = owed;
  run.state.askedSinceAck = 0;
  EmptyLine(run);
  return 1;
}

// The terminal has taken our READ: the run's output is opened, once per run.
// Lets go of the run's lock while the output opens.
std::int32_t AcceptReadLocked(CollectionRun& run, std::unique_lock<std::mutex>& lock) {
  run.state.readAccepted = true;
  NotifyReceiveWindow(run, ReceiverNotice::Connected);
  if (run.settings.saveMode != SaveMode::KeyboardEmulation) {
    lock.unlock();
    const std::int32_t opened = recordOutput->Open(run);
    lock.lock();
    if (opened < 0) return opened;
  }
  NotifyReceiveWindow(run, ReceiverNotice::ReceivingData);
  return 1;
}

// Stores the record in the line and acknowledges it. Lets go of the run's
// lock while the output works.
std::int32_t StoreLocked(CollectionRun& run, std::unique_lock<std::mutex>& lock, std::int32_t n) {
  // The terminal's "ACK\r" to our READ was lost on the line: its first
  // record says as much.
  if (!run.state.readAccepted) {
    const std::int32_t accepted = AcceptReadLocked(run, lock);
    if (accepted < 0) return accepted;
  }
  // It answers our ACK of the one before: the terminal answers in order, so
  // the stale copies still owed were lost on the way.
  run.state.linesOwed = std::max(0, run.state.linesOwed - run.state.staleCopies);
  run.state.staleCopies = 0;
  TakeAnswerLocked(run);
  std::memcpy(run.state.lastRecord, run.state.lineBuffer, n - 1);
  run.state.lastRecord[n - 1] = 0;
  run.state.lastRecordLength = n - 1;
  // The response timer is stopped, so nothing else touches the exchange
  // state while the record is stored or typed.
  lock.unlock();
  const std::int32_t emitted = recordOutput->Emit(run, run.state.lastRecord + 1, n - 4);
  lock.lock();
  if (emitted < 0) return emitted;
  ++run.state.recordCount;
  run.state.expectedSequence = static_cast<std::uint8_t>((run.state.lastRecord[0] + 1) % 10);
  run.state.retryCount = 0;
  NotifyReceiveWindow(run, ReceiverNotice::Counter, run.state.recordCount);
  const std::int32_t acknowledged = AcknowledgeLocked(run);
  if (acknowledged > 0) ++run.state.acknowledgedCount;
  return acknowledged;
}

// Runs with the run's lock held; lets go of it only while the output works.
std::int32_t HandleLineLocked(CollectionRun& run, std::unique_lock<std::mutex>& lock) {
  const std::int32_t n = run.state.lineLength;
  // A line left unanswered keeps the deadline it came in: lines that get no
  // answer cannot put the time-out off for ever.
  const ResponseDeadline running = run.state.responseTimer;
  StopResponseTimerLocked(run);
  // Only the line right after a NAK answers that NAK.
  const CollectionState::Refused refused = run.state.refused;
  run.state.refused = CollectionState::Refused::Nothing;

  // Records first: the data and check bytes of a record may spell a control
  // word (a long record of high bytes ending in ..."ACK\r"), so only the
  // lines that are no record are searched for one.
  if (IsNextRecord(run, n)) return StoreLocked(run, lock, n);
  // A lone CR is no line of the terminal's (even an empty record has its
  // sequence and check bytes): a CR the line doubled or made. It answers
  // nothing, and leaves the question open.
  if (n <= 1) {
    EmptyLine(run);
    run.state.refused = refused;
    KeepResponseTimerLocked(run, running);
    return 1;
  }
  if (IsRepeatedRecord(run, n)) {
    // Either the terminal still holds this record (our ACK was lost), or
    // the copy is stale or one the line doubled, while the terminal's next
    // record is on its way: an ACK now would make it forget that one. Only a
    // terminal asked since our ACK can say which: a copy in answer to that
    // NAK is refused once more, and a second copy right after it shows the
    // terminal holds the record.
    TakeAnswerLocked(run);
    if (run.state.staleCopies > 0 || run.state.askedSinceAck == 0) {
      if (run.state.staleCopies > 0) --run.state.staleCopies;
      EmptyLine(run);
      KeepResponseTimerLocked(run, running);
      return 1;
    }
    if (refused == CollectionState::Refused::Copy) {
      // Our last ACK never reached the terminal: nothing answers it.
      if (run.state.linesOwed > 0) --run.state.linesOwed;
      return AcknowledgeLocked(run);
    }
    return AskForTheLineAgainLocked(run, CollectionState::Refused::Copy);
  }
  if (IsCandidate(run, n)) {
    if (refused == CollectionState::Refused::Candidate && IsTheCandidate(run, n)) {
      // The terminal holds it. A record it forgot before we had it is gone:
      // the run goes on and says which one is missing.
      if (run.state.recordCount > 0) {
        if (run.state.skippedCount < CollectionState::kMostSkipped)
          run.state.skipped[run.state.skippedCount] = run.state.recordCount + run.state.skippedCount + 1;
        ++run.state.skippedCount;
      }
      return StoreLocked(run, lock, n);
    }
    TakeAnswerLocked(run);
    std::memcpy(run.state.candidate, run.state.lineBuffer, n - 1);
    run.state.candidateLength = n - 1;
    return AskForTheLineAgainLocked(run, CollectionState::Refused::Candidate);
  }
  if (LineIs(run, "ACK\r")) {
    // The output is opened once per run. A later "ACK\r" answers a READ we
    // repeated while the first answer was on its way: opening again would
    // truncate (Overwrite) or split (AutoFileName) what is already stored.
    if (!run.state.readAccepted) {
      const std::int32_t accepted = AcceptReadLocked(run, lock);
      if (accepted < 0) return accepted;
    }
    ArmResponseTimerLocked(run, kAnswerTimeMs);
    EmptyLine(run);
    return 1;
  }
  if (LineIs(run, "NAK\r")) {
    EmptyLine(run);
    ArmResponseTimerLocked(run, kAnswerTimeMs);
    return 1;
  }
  if (LineIs(run, "OVER\r")) {
    run.state.receiverRunning = false;
    NotifyReceiveWindow(run, ReceiverNotice::Completed);
    return 0;
  }
  return AskForTheLineAgainLocked(run);
}

}  // namespace

void NotifyReceiveWindow(CollectionRun& run, ReceiverNotice::Kind kind, std::int32_t value) {
  if (run.notices) run.notices->Post({kind, value, run.number});
}

Seam<RecordOutput> recordOutput(programOutput);

std::uint32_t PollPeriod(const CollectorSettings& settings) {
  return settings.keepOnline ? static_cast<std::uint32_t>(settings.pollingTime) * 1000u : 1000u;
}

std::int32_t CollectBytes(CollectionRun& run, const std::uint8_t* bytes, std::int32_t count) {
  if (count == 0) return 1;
  std::unique_lock<std::mutex> lock(run.state.lock);
  for (std::int32_t i = 0; i < count; ++i) {
    // Bytes beyond the capacity of one line are dropped, its CR is not.
    if (run.state.lineLength < kLineCapacity) run.state.lineBuffer[run.state.lineLength++] = bytes[i];
    run.state.lineBuffer[run.state.lineLength] = 0;
    if (bytes[i] == kCr) {
      const std::int32_t r = HandleLineLocked(run, lock);
      if (r <= 0) return r;
    }
  }
  return 1;
}

std::int32_t SendToTerminal(CollectionRun& run, const char* text, std::uint32_t responseTimeMs) {
  std::lock_guard<std::mutex> lock(run.state.lock);
  return SendLocked(run, text, responseTimeMs);
}

void DisarmResponseTimer(CollectionRun& run) {
  std::lock_guard<std::mutex> lock(run.state.lock);
  run.state.responseTimer.armed = false;
}

std::optional<std::uint32_t> ResponseTimerDue(CollectionRun& run) {
  std::lock_guard<std::mutex> lock(run.state.lock);
  const ResponseDeadline& timer = run.state.responseTimer;
  if (!timer.armed) return std::nullopt;
  const std::uint32_t elapsed = tickClock->Now() - timer.armedAt;
  return elapsed < timer.ms ? timer.ms - elapsed : 1;
}

std::int32_t ResponseTimeout(CollectionRun& run) {
  std::lock_guard<std::mutex> lock(run.state.lock);
  ResponseDeadline& timer = run.state.responseTimer;
  if (!timer.armed) return 1;  // stopped meanwhile: a line came in time
  // A tick of an earlier arming: the current one is still due.
  if (tickClock->Now() - timer.armedAt < timer.ms) return 1;
  timer.armed = false;

  // Once the terminal has taken the READ it is in its transfer, where a
  // READ may get "ACK\r" alone: its record is asked for with NAK.
  if (std::strcmp(reinterpret_cast<const char*>(run.state.lastSent), "READ\r") == 0 && !run.state.readAccepted) {
    if (run.state.retryCount > kMostRetries) return errors::kTimeOut;
    if (!SendLocked(run, "READ\r", PollPeriod(run.settings))) return errors::kWritePort;
    // While kept online the terminal is asked again and again, without limit.
    if (!run.settings.keepOnline) ++run.state.retryCount;
    return 1;
  }
  return AskForTheLineAgainLocked(run);
}

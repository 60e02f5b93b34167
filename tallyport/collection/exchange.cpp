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
  std::int32_t Open() override { return OpenOutputFile(settings.directory, settings.fileName); }
  std::int32_t Emit(const std::uint8_t* data, std::int32_t length) override {
    return EmitRecord(data, static_cast<std::size_t>(length), collection.receiverRunning);
  }
  void Close() override { outputFile.Close(); }
};

FileOrKeyboard programOutput;

// Callers hold the run's lock.
void ArmResponseTimerLocked(std::uint32_t ms) {
  collection.responseTimer = {true, tickClock->Now(), ms};
  NotifyReceiveWindow(ReceiverNotice::ResponseTimer);
}

void KeepResponseTimerLocked(const ResponseDeadline& deadline) {
  collection.responseTimer = deadline;
  NotifyReceiveWindow(ReceiverNotice::ResponseTimer);
}

void StopResponseTimerLocked() {
  collection.responseTimer.armed = false;
  NotifyReceiveWindow(ReceiverNotice::ResponseTimer);
}

void EmptyLine() {
  std::memset(collection.lineBuffer, 0, sizeof collection.lineBuffer);
  collection.lineLength = 0;
}

// The terminal's word: the line holds the word alone, or after at most two
// bytes of noise. A longer line ending in a word is a damaged record, and a
// line with a zero byte a record of sequence 0.
bool LineIs(const char* word) {
  const std::size_t length = std::strlen(word);
  const std::size_t n = static_cast<std::size_t>(collection.lineLength);
  if (n < length || n > length + 2) return false;
  if (std::memchr(collection.lineBuffer, 0, n) != nullptr) return false;
  return std::memcmp(collection.lineBuffer + n - length, word, length) == 0;
}

std::int32_t SendLocked(const char* text, std::uint32_t responseTimeMs) {
  if (!port.device) return 0;
  port.device->Purge(kPurgeTxClear);
  const std::size_t length = std::min<std::size_t>(std::strlen(text), kLineCapacity);
  std::memmove(port.lastSent, text, length);
  port.lastSent[length] = 0;
  // A write still running at its deadline counts as done. Its completion is
  // all the answer waits for: the next read starts at once.
  const Transfer written = port.device->Write(port.lastSent, static_cast<std::uint32_t>(length), kWriteDeadlineMs);
  if (written.status == Transfer::Failed) return 0;
  if (std::strcmp(text, "READ\r") == 0) collection.readSent = true;
  if (std::strcmp(text, "ACK\r") != 0) ++collection.askedSinceAck;
  ++collection.linesOwed;
  ArmResponseTimerLocked(responseTimeMs);
  return 1;
}

std::uint8_t CheckByte(std::uint8_t b) { return b == kCr ? 0x0E : b; }

// A bad line, a line to be confirmed, or none in time: the line is dropped
// and the terminal asked for its record again with NAK, unless it has been
// asked too often already. A NAK never makes the terminal forget a record.
std::int32_t AskForTheLineAgainLocked(CollectionState::Refused refused = CollectionState::Refused::Nothing) {
  EmptyLine();
  if (collection.retryCount > kMostRetries) return errors::kTimeOut;
  if (!SendLocked("NAK\r", kAnswerTimeMs)) return errors::kWritePort;
  ++collection.retryCount;
  collection.refused = refused;
  return 1;
}

bool CheckSumHolds(const std::uint8_t* line, std::int32_t n) {
  std::uint32_t sum = 0;
  for (std::int32_t i = 0; i <= n - 4; ++i) sum += line[i];
  return CheckByte(static_cast<std::uint8_t>(sum & 0xFF)) == line[n - 3] &&
         CheckByte(static_cast<std::uint8_t>((sum >> 8) & 0xFF)) == line[n - 2];
}

// A record line of the terminal's as it sent it: its check-sum holds.
bool IsWholeRecord(std::int32_t n) {
  return n >= 4 && collection.lineBuffer[0] <= 9 && CheckSumHolds(collection.lineBuffer, n);
}

// The record that comes next: its sequence value and check-sum hold.
bool IsNextRecord(std::int32_t n) { return IsWholeRecord(n) && collection.lineBuffer[0] == collection.expectedSequence; }

// The last accepted record again, whole.
bool IsRepeatedRecord(std::int32_t n) {
  return collection.recordCount > 0 && n - 1 == collection.lastRecordLength &&
         std::memcmp(collection.lineBuffer, collection.lastRecord, n - 1) == 0;
}

// A whole record we cannot take at once, but may once the terminal has
// shown it holds it: the one after the record we expected (the terminal
// forgot that one before we had it), or the first record of a run with
// another sequence than 0 (the terminal goes on with a transfer that an
// earlier run left).
bool IsCandidate(std::int32_t n) {
  if (!IsWholeRecord(n)) return false;
  if (collection.recordCount == 0) return true;
  return collection.lineBuffer[0] == (collection.expectedSequence + 1) % 10;
}

bool IsTheCandidate(std::int32_t n) {
  return collection.candidateLength == n - 1 && std::memcmp(collection.lineBuffer, collection.candidate, n - 1) == 0;
}

// A whole record line of the terminal's has come: it answers one of ours.
void TakeAnswerLocked() {
  if (collection.linesOwed > 0) --collection.linesOwed;
}

// Acknowledges the record in the line (new, or a copy whose ACK was lost).
// What the terminal still owes for what we sent before will be copies of
// this record.
std::int32_t AcknowledgeLocked() {
  const std::int32_t owed = collection.linesOwed;
  if (!SendLocked("ACK\r", kAnswerTimeMs)) return errors::kWritePort;
  collection.staleCopies = owed;
  collection.askedSinceAck = 0;
  EmptyLine();
  return 1;
}

// The terminal has taken our READ: the run's output is opened, once per run.
// Lets go of the run's lock while the output opens.
std::int32_t AcceptReadLocked(std::unique_lock<std::mutex>& lock) {
  collection.readAccepted = true;
  NotifyReceiveWindow(ReceiverNotice::Connected);
  if (settings.saveMode != SaveMode::KeyboardEmulation) {
    lock.unlock();
    const std::int32_t opened = recordOutput->Open();
    lock.lock();
    if (opened < 0) return opened;
  }
  NotifyReceiveWindow(ReceiverNotice::ReceivingData);
  return 1;
}

// Stores the record in the line and acknowledges it. Lets go of the run's
// lock while the output works.
std::int32_t StoreLocked(std::unique_lock<std::mutex>& lock, std::int32_t n) {
  // The terminal's "ACK\r" to our READ was lost on the line: its first
  // record says as much.
  if (!collection.readAccepted) {
    const std::int32_t accepted = AcceptReadLocked(lock);
    if (accepted < 0) return accepted;
  }
  // It answers our ACK of the one before: the terminal answers in order, so
  // the stale copies still owed were lost on the way.
  collection.linesOwed = std::max(0, collection.linesOwed - collection.staleCopies);
  collection.staleCopies = 0;
  TakeAnswerLocked();
  std::memcpy(collection.lastRecord, collection.lineBuffer, n - 1);
  collection.lastRecord[n - 1] = 0;
  collection.lastRecordLength = n - 1;
  // The response timer is stopped, so nothing else touches the exchange
  // state while the record is stored or typed.
  lock.unlock();
  const std::int32_t emitted = recordOutput->Emit(collection.lastRecord + 1, n - 4);
  lock.lock();
  if (emitted < 0) return emitted;
  ++collection.recordCount;
  collection.expectedSequence = static_cast<std::uint8_t>((collection.lastRecord[0] + 1) % 10);
  collection.retryCount = 0;
  NotifyReceiveWindow(ReceiverNotice::Counter, collection.recordCount);
  const std::int32_t acknowledged = AcknowledgeLocked();
  if (acknowledged > 0) ++collection.acknowledgedCount;
  return acknowledged;
}

// Runs with the run's lock held; lets go of it only while the output works.
std::int32_t HandleLineLocked(std::unique_lock<std::mutex>& lock) {
  const std::int32_t n = collection.lineLength;
  // A line left unanswered keeps the deadline it came in: lines that get no
  // answer cannot put the time-out off for ever.
  const ResponseDeadline running = collection.responseTimer;
  StopResponseTimerLocked();
  // Only the line right after a NAK answers that NAK.
  const CollectionState::Refused refused = collection.refused;
  collection.refused = CollectionState::Refused::Nothing;

  // Records first: the data and check bytes of a record may spell a control
  // word (a long record of high bytes ending in ..."ACK\r"), so only the
  // lines that are no record are searched for one.
  if (IsNextRecord(n)) return StoreLocked(lock, n);
  // A lone CR is no line of the terminal's (even an empty record has its
  // sequence and check bytes): a CR the line doubled or made. It answers
  // nothing, and leaves the question open.
  if (n <= 1) {
    EmptyLine();
    collection.refused = refused;
    KeepResponseTimerLocked(running);
    return 1;
  }
  if (IsRepeatedRecord(n)) {
    // Either the terminal still holds this record (our ACK was lost), or
    // the copy is stale or one the line doubled, while the terminal's next
    // record is on its way: an ACK now would make it forget that one. Only a
    // terminal asked since our ACK can say which: a copy in answer to that
    // NAK is refused once more, and a second copy right after it shows the
    // terminal holds the record.
    TakeAnswerLocked();
    if (collection.staleCopies > 0 || collection.askedSinceAck == 0) {
      if (collection.staleCopies > 0) --collection.staleCopies;
      EmptyLine();
      KeepResponseTimerLocked(running);
      return 1;
    }
    if (refused == CollectionState::Refused::Copy) {
      // Our last ACK never reached the terminal: nothing answers it.
      if (collection.linesOwed > 0) --collection.linesOwed;
      return AcknowledgeLocked();
    }
    return AskForTheLineAgainLocked(CollectionState::Refused::Copy);
  }
  if (IsCandidate(n)) {
    if (refused == CollectionState::Refused::Candidate && IsTheCandidate(n)) {
      // The terminal holds it. A record it forgot before we had it is gone:
      // the run goes on and says which one is missing.
      if (collection.recordCount > 0) {
        if (collection.skippedCount < CollectionState::kMostSkipped)
          collection.skipped[collection.skippedCount] = collection.recordCount + collection.skippedCount + 1;
        ++collection.skippedCount;
      }
      return StoreLocked(lock, n);
    }
    TakeAnswerLocked();
    std::memcpy(collection.candidate, collection.lineBuffer, n - 1);
    collection.candidateLength = n - 1;
    return AskForTheLineAgainLocked(CollectionState::Refused::Candidate);
  }
  if (LineIs("ACK\r")) {
    // The output is opened once per run. A later "ACK\r" answers a READ we
    // repeated while the first answer was on its way: opening again would
    // truncate (Overwrite) or split (AutoFileName) what is already stored.
    if (!collection.readAccepted) {
      const std::int32_t accepted = AcceptReadLocked(lock);
      if (accepted < 0) return accepted;
    }
    ArmResponseTimerLocked(kAnswerTimeMs);
    EmptyLine();
    return 1;
  }
  if (LineIs("NAK\r")) {
    EmptyLine();
    ArmResponseTimerLocked(kAnswerTimeMs);
    return 1;
  }
  if (LineIs("OVER\r")) {
    collection.receiverRunning = false;
    NotifyReceiveWindow(ReceiverNotice::Completed);
    return 0;
  }
  return AskForTheLineAgainLocked();
}

}  // namespace

void NotifyReceiveWindow(ReceiverNotice::Kind kind, std::int32_t value) {
  if (collection.notices) collection.notices->Post({kind, value, collection.run});
}

Seam<RecordOutput> recordOutput(programOutput);

std::uint32_t PollPeriod() {
  return settings.keepOnline ? static_cast<std::uint32_t>(settings.pollingTime) * 1000u : 1000u;
}

std::int32_t CollectBytes(const std::uint8_t* bytes, std::int32_t count) {
  if (count == 0) return 1;
  std::unique_lock<std::mutex> lock(collection.lock);
  for (std::int32_t i = 0; i < count; ++i) {
    // Bytes beyond the capacity of one line are dropped, its CR is not.
    if (collection.lineLength < kLineCapacity) collection.lineBuffer[collection.lineLength++] = bytes[i];
    collection.lineBuffer[collection.lineLength] = 0;
    if (bytes[i] == kCr) {
      const std::int32_t r = HandleLineLocked(lock);
      if (r <= 0) return r;
    }
  }
  return 1;
}

std::int32_t SendToTerminal(const char* text, std::uint32_t responseTimeMs) {
  std::lock_guard<std::mutex> lock(collection.lock);
  return SendLocked(text, responseTimeMs);
}

void DisarmResponseTimer() {
  std::lock_guard<std::mutex> lock(collection.lock);
  collection.responseTimer.armed = false;
}

std::optional<std::uint32_t> ResponseTimerDue() {
  std::lock_guard<std::mutex> lock(collection.lock);
  const ResponseDeadline& timer = collection.responseTimer;
  if (!timer.armed) return std::nullopt;
  const std::uint32_t elapsed = tickClock->Now() - timer.armedAt;
  return elapsed < timer.ms ? timer.ms - elapsed : 1;
}

std::int32_t ResponseTimeout() {
  std::lock_guard<std::mutex> lock(collection.lock);
  ResponseDeadline& timer = collection.responseTimer;
  if (!timer.armed) return 1;  // stopped meanwhile: a line came in time
  // A tick of an earlier arming: the current one is still due.
  if (tickClock->Now() - timer.armedAt < timer.ms) return 1;
  timer.armed = false;

  // Once the terminal has taken the READ it is in its transfer, where a
  // READ may get "ACK\r" alone: its record is asked for with NAK.
  if (std::strcmp(reinterpret_cast<const char*>(port.lastSent), "READ\r") == 0 && !collection.readAccepted) {
    if (collection.retryCount > kMostRetries) return errors::kTimeOut;
    if (!SendLocked("READ\r", PollPeriod())) return errors::kWritePort;
    // While kept online the terminal is asked again and again, without limit.
    if (!settings.keepOnline) ++collection.retryCount;
    return 1;
  }
  return AskForTheLineAgainLocked();
}

#pragma once
// The exchange with the portable terminal: the byte stream cut into
// CR-ended lines, each line judged (the next record by its sequence value and
// check-sum, a repeated record, else a control word) and answered with
// "ACK\r" or "NAK\r", and what happens when the terminal does not answer in
// time.
//
// CollectBytes runs on the receiver thread; the response
// time-out runs on the receive window's thread. Both work under the run's
// lock, except while a record is being stored or typed: the response timer
// is stopped then, so the time-out has nothing to do.

#include <cstdint>
#include <optional>

#include "run_state.h"
#include "settings.h"
#include "seam.h"

// Where accepted records go (the output file or the keyboard). A seam so the
// exchange can be tested on its own.
class RecordOutput {
 public:
  virtual ~RecordOutput() = default;
  // At the terminal's "ACK\r", unless records are typed: 1 or an error code.
  virtual std::int32_t Open(CollectionRun& run) = 0;
  // One record's data: 1, or an error code.
  virtual std::int32_t Emit(CollectionRun& run, const std::uint8_t* data, std::int32_t length) = 0;
  // At the end of the run; tolerates an output that was never opened.
  virtual void Close(CollectionRun& run) = 0;
};

// The program's face: OpenOutputFile into the run's output with the
// settings' directory and the run's file name, EmitRecord, and the output
// file's Close.
extern Seam<RecordOutput> recordOutput;

// Hands a notice of `run` to its notices (the window).
void NotifyReceiveWindow(CollectionRun& run, ReceiverNotice::Kind kind, std::int32_t value = 0);

// 1 (go on), 0 (the terminal said "OVER\r") or a negative error code; the
// rest of a block after a line that ends the run is dropped.
std::int32_t CollectBytes(CollectionRun& run, const std::uint8_t* bytes, std::int32_t count);

// Writes `text` (zero-ended) to the port, remembers it as lastSent and arms
// the response timer: 1, or 0 when the write failed. Writes go out one at a
// time.
std::int32_t SendToTerminal(CollectionRun& run, const char* text, std::uint32_t responseTimeMs);

// The poll period: pollingTime seconds with keepOnline, else one second.
std::uint32_t PollPeriod(const CollectorSettings& settings);

// The response timer. Either thread arms and stops it and posts a
// ResponseTimer notice; the window then asks when it is due and sets its own
// timer to that: the milliseconds left (at least 1), or none when stopped.
std::optional<std::uint32_t> ResponseTimerDue(CollectionRun& run);
// Forgets the timer without telling the window (the run's clean-up).
void DisarmResponseTimer(CollectionRun& run);
// The window's response timer fired: 1, or the code to end the run with. A
// tick of an earlier arming does nothing: the timer is still due then.
std::int32_t ResponseTimeout(CollectionRun& run);

/*
 * Drives the receiver thread's gate and copies a run's counts into a tally. Resume and Release
 * change state_ under mutex_ and then wake WaitAtGate, which lets the body run only when it finds
 * Running.
 */
#include "run_state.h"

#include <algorithm>

void ReceiverThread::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != State::Held) return;
    state_ = State::Running;
  }
  gate_.notify_all();
}

void ReceiverThread::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a held thread is dropped; a running body gets no stop signal here, so the join below
    // lasts until it returns.
    if (state_ == State::Held) state_ = State::Dropped;
  }
  gate_.notify_all();
  if (thread_.joinable()) thread_.join();
  state_ = State::None;
}

bool ReceiverThread::WaitAtGate() {
  std::unique_lock<std::mutex> lock(mutex_);
  gate_.wait(lock, [this] { return state_ != State::Held; });
  return state_ == State::Running;
}

RunTally TallyOf(const CollectionRun& run) {
  const CollectionState& s = run.state;
  RunTally tally;
  tally.started = run.started;
  tally.fileName = run.output.fileName;
  tally.lineDevice = run.tapiLine.lineDevice;
  tally.recordCount = s.recordCount;
  tally.acknowledgedCount = s.acknowledgedCount;
  tally.cutRecord = s.cutRecord;
  tally.cutReason = s.cutReason;
  tally.readAccepted = s.readAccepted;
  tally.readSent = s.readSent;
  std::copy(std::begin(s.skipped), std::end(s.skipped), tally.skipped);
  tally.skippedCount = s.skippedCount;
  return tally;
}

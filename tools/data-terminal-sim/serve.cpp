/*
 * Moves bytes between a serial device and the simulated terminal. Serve reads a block, Receive
 * passes it through the cradle or modem if there is one, and the answers wait in a queue until
 * their time has come. SimulatorThread runs the same loop on its own thread; its terminal outlives
 * a single run, so Plug can continue a broken transfer on another device.
 */
#include "serve.h"

#include <algorithm>
#include <chrono>
#include <deque>

namespace dtsim {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Simulator::Simulator(std::vector<Bytes> records, Faults faults, std::optional<std::uint32_t> cradleRate,
                     HexLog& log, std::optional<ModemOptions> modem)
    : terminal_(std::move(records), std::move(faults)), log_(log) {
  if (cradleRate) cradle_.emplace(terminal_, *cradleRate);
  if (modem) modem_.emplace(terminal_, std::move(*modem));
}

// Holds the mutex that Inspect takes, so other threads see the terminal between blocks and never
// in the middle of one.
Outputs Simulator::Receive(const std::uint8_t* data, std::size_t count, DeviceHandle fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cradle_ && cradleKeepsItsRate_) {
    // Passing the cradle its own rate makes it hear every byte. The old rate is kept to notice a
    // switch, which the port must follow; if it cannot, a note says so and serving goes on.
    const std::uint32_t rate = cradle_->rate();
    Outputs out = cradle_->Receive(data, count, rate);
    if (cradle_->rate() != rate && !SetLineRate(fd, cradle_->rate()))
      out.push_back({0, {}, "the line cannot be set to " + std::to_string(cradle_->rate()) + " bps"});
    return out;
  }
  if (cradle_) return cradle_->Receive(data, count, LineRate(fd));
  if (modem_) return modem_->Receive(data, count);
  return terminal_.Receive(data, count);
}

ServeEnd Simulator::Serve(DeviceHandle fd, const std::atomic<bool>& stop, bool untilComplete) {
  // Due times never decrease from front to back, so looking at the front is enough.
  std::deque<std::pair<Clock::time_point, Output>> pending;
  Clock::time_point lastDue = Clock::now();
  Clock::time_point finishedAt{};
  while (!stop) {
    const auto now = Clock::now();
    while (!pending.empty() && pending.front().first <= now) {
      const Output& o = pending.front().second;
      if (!o.note.empty()) log_.Note(o.note);
      if (!o.bytes.empty()) {
        if (!WriteDevice(fd, o.bytes.data(), o.bytes.size())) return ServeEnd::DeviceFailed;
        log_.Sent(o.bytes.data(), o.bytes.size());
      }
      if (o.unplug) return ServeEnd::Unplugged;
      pending.pop_front();
    }
    // Waits for an empty queue because the terminal counts a transfer as completed when it queues
    // "OVER\r", before that is written.
    if (untilComplete && pending.empty() && finishedAt == Clock::time_point{} &&
        Inspect([](const DataTerminal& t, const IrCradle*) { return t.stats().transfersCompleted > 0; }))
      finishedAt = now;
    // Closing a pseudo-terminal discards what its other side has not read
    // yet: linger a moment after the last answer.
    if (finishedAt != Clock::time_point{} && now - finishedAt > std::chrono::seconds(1)) return ServeEnd::Completed;
    // Wake for the next answer that is due, and often enough to see `stop`.
    int wait = 100;
    if (!pending.empty()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(pending.front().first - now);
      // With 30 ms left it waits 30, with 1500 left 100, and for an overdue answer 0.
      wait = static_cast<int>(std::max<long long>(0, std::min<long long>(wait, left.count())));
    }
    std::uint8_t buffer[1024];
    const int n = ReadDevice(fd, buffer, sizeof buffer, wait);
    if (n < 0) return ServeEnd::DeviceFailed;
    if (n == 0) continue;
    log_.Received(buffer, static_cast<std::size_t>(n));
    for (Output& o : Receive(buffer, static_cast<std::size_t>(n), fd)) {
      // A delay counts from the answer before it, not from the arrival of the request: delays of 0
      // and 200 ms fall due at 0 and 200, and a third of 200 at 400.
      lastDue = std::max(lastDue, Clock::now()) + std::chrono::milliseconds(o.delayMs);
      pending.emplace_back(lastDue, std::move(o));
    }
  }
  return ServeEnd::Stopped;
}

SimulatorThread::SimulatorThread(DeviceHandle fd, std::vector<Bytes> records, Faults faults,
                                 std::optional<std::uint32_t> cradleRate, std::FILE* log,
                                 std::optional<ModemOptions> modem)
    : log_(log), simulator_(std::move(records), std::move(faults), cradleRate, log_, std::move(modem)) {
  // Started last, when the members it uses exist.
  thread_ = std::thread([this, fd] { Serve(fd); });
}

SimulatorThread::~SimulatorThread() {
  stop_ = true;
  thread_.join();
}

void SimulatorThread::Serve(DeviceHandle fd) {
  if (simulator_.Serve(fd, stop_) != ServeEnd::Unplugged) return;
  std::function<void()> unplug;
  {
    // Copied under the lock but called without it, so the callback may itself call OnUnplug. It
    // must not call Plug, which would join the thread it runs on.
    std::lock_guard<std::mutex> lock(mutex_);
    unplug = onUnplug_;
  }
  if (unplug) unplug();
}

void SimulatorThread::OnUnplug(std::function<void()> unplug) {
  std::lock_guard<std::mutex> lock(mutex_);
  onUnplug_ = std::move(unplug);
}

void SimulatorThread::Plug(DeviceHandle fd) {
  // The old thread must have ended before stop_ is cleared, or it might miss the request, and
  // before thread_ is assigned, since assigning to a running std::thread terminates the program.
  stop_ = true;
  thread_.join();
  stop_ = false;
  thread_ = std::thread([this, fd] { Serve(fd); });
}

}  // namespace dtsim

#include "serve.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>

#include "line_rate.h"

namespace dtsim {

namespace {

using Clock = std::chrono::steady_clock;

bool WriteAll(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 50);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

Simulator::Simulator(std::vector<Bytes> records, Faults faults, std::optional<std::uint32_t> cradleRate,
                     HexLog& log, std::optional<ModemOptions> modem)
    : terminal_(std::move(records), std::move(faults)), log_(log) {
  if (cradleRate) cradle_.emplace(terminal_, *cradleRate);
  if (modem) modem_.emplace(terminal_, std::move(*modem));
}

Outputs Simulator::Receive(const std::uint8_t* data, std::size_t count, int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cradle_) return cradle_->Receive(data, count, LineRate(fd));
  if (modem_) return modem_->Receive(data, count);
  return terminal_.Receive(data, count);
}

ServeEnd Simulator::Serve(int fd, const std::atomic<bool>& stop, bool untilComplete) {
  std::deque<std::pair<Clock::time_point, Output>> pending;
  Clock::time_point lastDue = Clock::now();
  Clock::time_point finishedAt{};
  while (!stop) {
    const auto now = Clock::now();
    while (!pending.empty() && pending.front().first <= now) {
      const Output& o = pending.front().second;
      if (!o.note.empty()) log_.Note(o.note);
      if (!o.bytes.empty()) {
        if (!WriteAll(fd, o.bytes)) return ServeEnd::DeviceFailed;
        log_.Sent(o.bytes.data(), o.bytes.size());
      }
      if (o.unplug) return ServeEnd::Unplugged;
      pending.pop_front();
    }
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
      wait = static_cast<int>(std::max<long long>(0, std::min<long long>(wait, left.count())));
    }
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, wait);
    if (r < 0 && errno != EINTR) return ServeEnd::DeviceFailed;
    if (r <= 0) continue;
    std::uint8_t buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      // A pseudo-terminal whose other side is closed reads EIO until the
      // program opens its port again.
      usleep(20000);
      continue;
    }
    log_.Received(buffer, static_cast<std::size_t>(n));
    for (Output& o : Receive(buffer, static_cast<std::size_t>(n), fd)) {
      lastDue = std::max(lastDue, Clock::now()) + std::chrono::milliseconds(o.delayMs);
      pending.emplace_back(lastDue, std::move(o));
    }
  }
  return ServeEnd::Stopped;
}

SimulatorThread::SimulatorThread(int fd, std::vector<Bytes> records, Faults faults,
                                 std::optional<std::uint32_t> cradleRate, std::FILE* log,
                                 std::optional<ModemOptions> modem)
    : log_(log), simulator_(std::move(records), std::move(faults), cradleRate, log_, std::move(modem)) {
  thread_ = std::thread([this, fd] { Serve(fd); });
}

SimulatorThread::~SimulatorThread() {
  stop_ = true;
  thread_.join();
}

void SimulatorThread::Serve(int fd) {
  if (simulator_.Serve(fd, stop_) != ServeEnd::Unplugged) return;
  std::function<void()> unplug;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    unplug = onUnplug_;
  }
  if (unplug) unplug();
}

void SimulatorThread::OnUnplug(std::function<void()> unplug) {
  std::lock_guard<std::mutex> lock(mutex_);
  onUnplug_ = std::move(unplug);
}

void SimulatorThread::Plug(int fd) {
  stop_ = true;
  thread_.join();
  stop_ = false;
  thread_ = std::thread([this, fd] { Serve(fd); });
}

}  // namespace dtsim

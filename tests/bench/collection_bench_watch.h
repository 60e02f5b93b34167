#pragma once
// What the collection benchmarks share: the budget they compare with, and
// the transfer's time as the data terminal sees it, from the collector's
// first READ to the terminal's OVER, so that what comes before (a program's
// start, the port's set-up, a modem's call) is not counted.

#include <atomic>
#include <chrono>
#include <thread>

#include "serve.h"

namespace bench {

// Stop-and-wait on a 115200 bit/s line: a 34-byte record line and its
// "ACK\r" are 38 bytes of 10 bits, 3.3 ms.
constexpr double kBudgetRecordsPerSecond = 303;

class TransferWatch {
 public:
  explicit TransferWatch(const dtsim::SimulatorThread& sim) {
    thread_ = std::thread([this, &sim] {
      using Clock = std::chrono::steady_clock;
      Clock::time_point first{};
      while (!stop_) {
        const dtsim::TerminalStats stats = sim.Stats();
        const Clock::time_point now = Clock::now();
        if (first == Clock::time_point{} && stats.readsSeen > 0) first = now;
        if (first != Clock::time_point{} && stats.transfersCompleted > 0) {
          seconds_ = std::chrono::duration<double>(now - first).count();
          return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~TransferWatch() {
    stop_ = true;
    thread_.join();
  }
  TransferWatch(const TransferWatch&) = delete;
  TransferWatch& operator=(const TransferWatch&) = delete;

  // The transfer's seconds once it has completed, else 0.
  double Seconds() const { return seconds_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> seconds_{0};
  std::thread thread_;
};

}  // namespace bench

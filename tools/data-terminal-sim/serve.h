#pragma once
// Plays the data terminal (and the IR cradle, when asked) on a serial device:
// reads what the collector sends, answers after the delays the terminal
// asks for, and logs every byte.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "hayes_modem.h"
#include "hex_log.h"
#include "terminal.h"

namespace dtsim {

class Simulator {
 public:
  // `cradleRate` set: an IR cradle at that rate sits in front of the
  // terminal; `modem` set: a Hayes modem does.
  Simulator(std::vector<Bytes> records, Faults faults, std::optional<std::uint32_t> cradleRate, HexLog& log,
            std::optional<ModemOptions> modem = std::nullopt);

  // Serves `fd` until `stop` is set, or until a transfer completed when
  // `untilComplete` is set. Returns false when the device failed.
  bool Serve(int fd, const std::atomic<bool>& stop, bool untilComplete = false);

  // Reads the device state safely while Serve runs on another thread.
  template <class F>
  auto Inspect(F f) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(terminal_, cradle_ ? &*cradle_ : nullptr);
  }
  std::vector<std::string> ModemCommands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return modem_ ? modem_->commands() : std::vector<std::string>{};
  }

 private:
  Outputs Receive(const std::uint8_t* data, std::size_t count, int fd);
  DataTerminal terminal_;
  std::optional<IrCradle> cradle_;
  std::optional<HayesModem> modem_;
  HexLog& log_;
  mutable std::mutex mutex_;
};

// A simulator serving a device on a thread of its own, for tests.
class SimulatorThread {
 public:
  SimulatorThread(int fd, std::vector<Bytes> records, Faults faults = {},
                  std::optional<std::uint32_t> cradleRate = std::nullopt, std::FILE* log = nullptr,
                  std::optional<ModemOptions> modem = std::nullopt);
  ~SimulatorThread();
  SimulatorThread(const SimulatorThread&) = delete;
  SimulatorThread& operator=(const SimulatorThread&) = delete;

  Simulator& simulator() { return simulator_; }
  TerminalStats Stats() const {
    return simulator_.Inspect([](const DataTerminal& t, const IrCradle*) { return t.stats(); });
  }
  std::vector<CradleEvent> CradleEvents() const {
    return simulator_.Inspect(
        [](const DataTerminal&, const IrCradle* c) { return c ? c->events() : std::vector<CradleEvent>{}; });
  }

 private:
  HexLog log_;
  Simulator simulator_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace dtsim

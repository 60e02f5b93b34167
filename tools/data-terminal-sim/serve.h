#pragma once
// Plays the data terminal (and the IR cradle, when asked) on a serial device:
// reads what the collector sends, answers after the delays the terminal
// asks for, and logs every byte.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "device_line.h"
#include "hayes_modem.h"
#include "hex_log.h"
#include "terminal.h"

namespace dtsim {

// Why serving a device ended.
enum class ServeEnd {
  Stopped,       // asked to stop
  Completed,     // a transfer completed (untilComplete)
  Unplugged,     // the terminal closed the line (Faults::unplugAfter): the caller closes the device
  DeviceFailed,  // the device failed
};

class Simulator {
 public:
  // `cradleRate` set: an IR cradle at that rate sits in front of the
  // terminal; `modem` set: a Hayes modem does.
  Simulator(std::vector<Bytes> records, Faults faults, std::optional<std::uint32_t> cradleRate, HexLog& log,
            std::optional<ModemOptions> modem = std::nullopt);

  // Serves `fd` until `stop` is set, until a transfer completed when
  // `untilComplete` is set, or until the terminal unplugs the line. The
  // terminal keeps its state: served again (another device, the same one
  // plugged back), it goes on where it was.
  ServeEnd Serve(DeviceHandle fd, const std::atomic<bool>& stop, bool untilComplete = false);

  // For a line whose rate the collector sets out of our sight (a real
  // line): the cradle takes every byte as sent at its own rate, and our side
  // of the line follows the cradle when it switches.
  void CradleKeepsItsOwnRate() { cradleKeepsItsRate_ = true; }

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
  Outputs Receive(const std::uint8_t* data, std::size_t count, DeviceHandle fd);
  DataTerminal terminal_;
  std::optional<IrCradle> cradle_;
  std::optional<HayesModem> modem_;
  HexLog& log_;
  bool cradleKeepsItsRate_ = false;
  mutable std::mutex mutex_;
};

// A simulator serving a device on a thread of its own, for tests.
class SimulatorThread {
 public:
  SimulatorThread(DeviceHandle fd, std::vector<Bytes> records, Faults faults = {},
                  std::optional<std::uint32_t> cradleRate = std::nullopt, std::FILE* log = nullptr,
                  std::optional<ModemOptions> modem = std::nullopt);
  ~SimulatorThread();
  SimulatorThread(const SimulatorThread&) = delete;
  SimulatorThread& operator=(const SimulatorThread&) = delete;

  Simulator& simulator() { return simulator_; }
  // What closes the line when the terminal unplugs it (Faults::unplugAfter),
  // run on the serving thread, which then serves nothing until Plug.
  void OnUnplug(std::function<void()> unplug);
  // Serves `fd` from now on with the same terminal, as a line plugged back.
  void Plug(DeviceHandle fd);
  TerminalStats Stats() const {
    return simulator_.Inspect([](const DataTerminal& t, const IrCradle*) { return t.stats(); });
  }
  std::vector<CradleEvent> CradleEvents() const {
    return simulator_.Inspect(
        [](const DataTerminal&, const IrCradle* c) { return c ? c->events() : std::vector<CradleEvent>{}; });
  }

 private:
  void Serve(DeviceHandle fd);

  HexLog log_;
  Simulator simulator_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::function<void()> onUnplug_;  // under mutex_
  std::thread thread_;
};

}  // namespace dtsim

#pragma once
// A serial cable inside the process: the far end is code. What the port on
// this wire writes goes to `onWrite`; Deliver hands bytes to the port as if
// they had been received. Unit tests use it as a scripted port and on virtual
// time; the card terminal simulator links its driver to its fault layer with
// it. Everything happens on the calling thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "serial_line.h"

class MemoryWire {
 public:
  MemoryWire() = default;
  ~MemoryWire();
  MemoryWire(const MemoryWire&) = delete;
  MemoryWire& operator=(const MemoryWire&) = delete;

  // For TComPort::SetLineOpener. Opening fails while `present` is false.
  SerialLineOpener Opener();

  std::function<void(const std::uint8_t* data, std::size_t count)> onWrite;
  bool present = true;

  // The settings the port was last opened with.
  const SerialSettings& settings() const { return settings_; }
  // Bytes for the port; dropped when no port holds the wire open.
  void Deliver(const std::vector<std::uint8_t>& bytes);
  // The device goes away under the open port: its line reports it gone, and
  // writes fail until the port is opened again.
  void Unplug();
  // Writes fail from now on, until the port is opened again.
  bool failWrites = false;

 private:
  class Line;
  Line* line_ = nullptr;
  SerialSettings settings_;
};

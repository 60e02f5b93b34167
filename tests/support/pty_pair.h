#pragma once
// A pseudo-terminal pair for tests that need a real serial-like device.
// The slave side stays open for the pair's whole life so the master never
// reads EIO while the device under test reopens the slave.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "raw_pty.h"

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

class PtyPair {
 public:
  PtyPair();  // throws std::runtime_error when no pty can be made
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& slave_path() const { return pty_.slavePath; }
  int master_fd() const { return pty_.master; }
  int slave_fd() const { return pty_.slave; }

  // Writes every byte to the master side (what the device under test reads).
  void Write(const Bytes& bytes);
  void Write(const std::string& text);

  // Reads from the master side until `done(received)` holds or the deadline
  // passes; returns what arrived either way.
  Bytes ReadUntil(const std::function<bool(const Bytes&)>& done, std::chrono::milliseconds timeout);
  // Reads until `count` bytes arrived (or the deadline).
  Bytes ReadCount(std::size_t count, std::chrono::milliseconds timeout);
  // Reads everything that arrives within `window`.
  Bytes ReadFor(std::chrono::milliseconds window);

 private:
  RawPty pty_;
};

std::string ToText(const Bytes& bytes);
Bytes ToBytes(const std::string& text);

}  // namespace testsupport

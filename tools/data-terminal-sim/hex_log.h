#pragma once
// Every byte on the line, in hex with a timestamp, as a support technician
// reads it: "12:03:55.120 rx 52 45 41 44 0D  READ." ("rx" came from the
// collector, "tx" went to it); notes start with "#".

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace dtsim {

class HexLog {
 public:
  explicit HexLog(std::FILE* out) : out_(out) {}

  void Received(const std::uint8_t* data, std::size_t count) { Bytes("rx", data, count); }
  void Sent(const std::uint8_t* data, std::size_t count) { Bytes("tx", data, count); }
  void Note(const std::string& text);

  // One log line for these bytes, without the timestamp (for tests).
  static std::string Format(const char* direction, const std::uint8_t* data, std::size_t count);

 private:
  void Bytes(const char* direction, const std::uint8_t* data, std::size_t count);
  void Line(const std::string& text);
  std::FILE* out_;
  std::mutex mutex_;
};

}  // namespace dtsim

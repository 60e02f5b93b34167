#pragma once
// The relay's faults. Whether a byte meets a fault is a pure function of the
// seed, the direction and the byte's position in that direction, so the same
// seed over the same traffic gives the same faults however the bytes were
// cut into reads.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

enum class Direction { toDevice = 0, toProgram = 1 };

// Chances per byte, 0 to 1.
struct Rates {
  double flip = 0;   // one of the 7 data bits inverted
  double drop = 0;   // the byte lost
  double dup = 0;    // the byte twice
  double split = 0;  // a short pause before the byte: the read is cut there
  double delay = 0;  // a long pause before the byte (and so all after it)
  double cut = 0;    // the line hung up before the byte
  std::uint32_t delayMs = 0;
  std::uint32_t splitMs = 20;
};

struct ByteFault {
  bool cut = false;
  std::uint32_t pauseMs = 0;  // delay and split together
  bool delayed = false;
  bool split = false;
  bool drop = false;
  int flipBit = -1;
  bool dup = false;
};

ByteFault Decide(std::uint64_t seed, const Rates& rates, Direction direction, std::uint64_t index);

// One direction of the line: bytes taken in as read, given out when due.
class FaultLine {
 public:
  using Bytes = std::vector<std::uint8_t>;

  FaultLine(std::uint64_t seed, const Rates& rates, Direction direction)
      : seed_(seed), rates_(rates), direction_(direction) {}

  // Bytes read at `nowMs`; returns a text for each fault they met.
  std::vector<std::string> Take(const std::uint8_t* data, std::size_t count, std::int64_t nowMs);
  // The bytes due by `nowMs`, in order, up to the next pause or the cut.
  Bytes Due(std::int64_t nowMs);
  // When the next byte (or the cut) is due; -1 when nothing waits.
  std::int64_t NextDue() const;
  // The cut was reached: everything before it has been given out.
  bool CutNow(std::int64_t nowMs) const;
  bool Empty() const { return queue_.empty(); }

 private:
  struct Item {
    std::int64_t due;
    std::uint8_t byte;
    bool cut;
  };
  void Queue(std::int64_t due, std::uint8_t byte, bool cut = false);

  std::uint64_t seed_;
  Rates rates_;
  Direction direction_;
  std::uint64_t index_ = 0;
  std::int64_t last_ = 0;  // due time of the latest byte queued: order is kept
  bool cutQueued_ = false;
  std::deque<Item> queue_;
};

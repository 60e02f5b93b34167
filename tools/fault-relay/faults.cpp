/*
 * Decides by seeded hashing which bytes of a serial line are spoiled, and holds the bytes until
 * they are due. Take asks Decide about each byte in turn and queues the survivors with due times
 * that never go down. Due then hands them out in bursts, NextDue tells the caller how long it may
 * sleep, and CutNow reports the hang-up once the queue has drained to it.
 */
#include "faults.h"

#include <algorithm>
#include <cstdio>

namespace {

std::uint64_t Mix(std::uint64_t x) {  // splitmix64's finaliser
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Each question about a byte hashes its own number, so the answers are independent: raising the
// drop rate does not change which bit a flip picks.
enum Draw : std::uint64_t { kCut = 1, kDelay, kSplit, kDrop, kFlip, kFlipBit, kDup };

std::uint64_t Hash(std::uint64_t seed, Direction direction, std::uint64_t index, Draw draw) {
  return Mix(Mix(Mix(seed) ^ static_cast<std::uint64_t>(direction)) ^ index) ^ Mix(draw);
}

bool Happens(double rate, std::uint64_t seed, Direction direction, std::uint64_t index, Draw draw) {
  if (rate <= 0) return false;
  // The top 53 bits scaled by 2^-53 give a value from 0 up to but not including 1, so a rate of 1
  // hits every time.
  const double u = static_cast<double>(Mix(Hash(seed, direction, index, draw)) >> 11) * 0x1.0p-53;
  return u < rate;
}

std::string Hex(std::uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

}  // namespace

ByteFault Decide(std::uint64_t seed, const Rates& r, Direction d, std::uint64_t index) {
  ByteFault f;
  f.cut = Happens(r.cut, seed, d, index, kCut);
  if (f.cut) return f;
  f.delayed = Happens(r.delay, seed, d, index, kDelay);
  f.split = Happens(r.split, seed, d, index, kSplit);
  f.pauseMs = (f.delayed ? r.delayMs : 0) + (f.split ? r.splitMs : 0);
  f.drop = Happens(r.drop, seed, d, index, kDrop);
  // A dropped byte keeps its pause but has no use for a flip or a dup.
  if (f.drop) return f;
  if (Happens(r.flip, seed, d, index, kFlip)) f.flipBit = static_cast<int>(Mix(Hash(seed, d, index, kFlipBit)) % 7);
  f.dup = Happens(r.dup, seed, d, index, kDup);
  return f;
}

std::vector<std::string> FaultLine::Take(const std::uint8_t* data, std::size_t count, std::int64_t nowMs) {
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t index = index_++;
    if (cutQueued_) continue;  // the line is going: nothing more gets through
    const ByteFault f = Decide(seed_, rates_, direction_, index);
    const std::string at = "#" + std::to_string(index) + " ";
    // With last_ at 4000, a byte read at 1005 is due at 4000 too, so nothing overtakes a delayed
    // byte.
    std::int64_t due = std::max(nowMs, last_);
    if (f.cut) {
      faults.push_back(at + "cut before " + Hex(data[i]) + ": the line hangs up");
      Queue(due, 0, true);
      cutQueued_ = true;
      continue;
    }
    if (f.delayed) faults.push_back(at + "delay " + std::to_string(rates_.delayMs) + " ms before " + Hex(data[i]));
    if (f.split) faults.push_back(at + "split before " + Hex(data[i]));
    due += f.pauseMs;
    if (f.drop) {
      faults.push_back(at + "drop " + Hex(data[i]));
      // The pause outlives the lost byte: what follows still waits for it.
      last_ = due;
      continue;
    }
    std::uint8_t b = data[i];
    if (f.flipBit >= 0) {
      b = static_cast<std::uint8_t>(b ^ (1u << f.flipBit));
      faults.push_back(at + "flip bit " + std::to_string(f.flipBit) + ": " + Hex(data[i]) + " -> " + Hex(b));
    }
    Queue(due, b);
    if (f.dup) {
      faults.push_back(at + "dup " + Hex(b));
      Queue(due, b);
    }
  }
  return faults;
}

void FaultLine::Queue(std::int64_t due, std::uint8_t byte, bool cut) {
  queue_.push_back(Item{due, byte, cut});
  last_ = due;
}

FaultLine::Bytes FaultLine::Due(std::int64_t nowMs) {
  Bytes out;
  if (queue_.empty() || queue_.front().cut || queue_.front().due > nowMs) return out;
  // Bytes due at 100, 100 and 120 take two calls, even when all are overdue.
  const std::int64_t due = queue_.front().due;
  // One write per due time, so a pause (however short) cuts the chunk.
  while (!queue_.empty() && !queue_.front().cut && queue_.front().due == due) {
    out.push_back(queue_.front().byte);
    queue_.pop_front();
  }
  return out;
}

std::int64_t FaultLine::NextDue() const { return queue_.empty() ? -1 : queue_.front().due; }

bool FaultLine::CutNow(std::int64_t nowMs) const {
  return !queue_.empty() && queue_.front().cut && queue_.front().due <= nowMs;
}

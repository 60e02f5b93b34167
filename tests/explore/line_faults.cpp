#include "line_faults.h"

#include <cstdio>
#include <utility>

namespace explore {

namespace {

constexpr std::uint8_t kCr = 0x0D;

const Bytes kAck = {'A', 'C', 'K', kCr};
const Bytes kNak = {'N', 'A', 'K', kCr};

std::uint8_t CheckByte(std::uint8_t b) { return b == kCr ? 0x0E : b; }

// The check bytes a record line's sequence and data call for.
std::pair<std::uint8_t, std::uint8_t> CheckBytesOf(const Bytes& line) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 3 < line.size(); ++i) sum += line[i];
  return {CheckByte(static_cast<std::uint8_t>(sum & 0xFF)), CheckByte(static_cast<std::uint8_t>(sum >> 8))};
}

// The byte a fault in the middle of a record hits: the middle data byte, or
// the low check byte of a record without data.
std::size_t MiddleOfRecord(const Bytes& line) {
  const std::size_t data = line.size() - 4;
  return data > 0 ? 1 + data / 2 : line.size() - 3;
}

// One bit flipped so that the line no longer passes: never a CR (that is
// another fault), and never a change the check bytes cannot show (a sum whose
// byte moves between 0x0D and 0x0E travels the same).
Bytes Damaged(const Bytes& message, bool record) {
  Bytes out = message;
  const std::size_t at = record ? MiddleOfRecord(message) : 0;
  for (std::uint8_t bit = 1; bit != 0; bit = static_cast<std::uint8_t>(bit << 1)) {
    out[at] = static_cast<std::uint8_t>(message[at] ^ bit);
    if (out[at] == kCr) continue;
    if (record && at + 3 < out.size()) {
      const auto check = CheckBytesOf(out);
      if (check.first == out[out.size() - 3] && check.second == out[out.size() - 2]) continue;
    }
    return out;
  }
  return out;
}

// The pair of neighbouring data bytes nearest the middle that differ,
// swapped; none when the data has no such pair.
std::optional<Bytes> Swapped(const Bytes& line) {
  if (line.size() < 6) return std::nullopt;
  const std::size_t middle = MiddleOfRecord(line);
  auto distance = [middle](std::size_t i) { return i > middle ? i - middle : middle - i; };
  std::optional<std::size_t> pair;
  for (std::size_t i = 1; i + 5 <= line.size(); ++i)  // i and i + 1 are data bytes
    if (line[i] != line[i + 1] && (!pair || distance(i) < distance(*pair))) pair = i;
  if (!pair) return std::nullopt;
  Bytes out = line;
  std::swap(out[*pair], out[*pair + 1]);
  return out;
}

std::vector<Piece> Halves(const Bytes& message, std::uint32_t gapMs) {
  const std::size_t half = message.size() / 2;
  return {Piece{Bytes(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(half))},
          Piece{Bytes(message.begin() + static_cast<std::ptrdiff_t>(half), message.end()), gapMs}};
}

}  // namespace

const std::vector<FaultKind>& FaultKinds() {
  static const std::vector<FaultKind> kinds = {
      {Fault::Drop, "drop", "the message never arrives"},
      {Fault::Double, "double", "it arrives twice"},
      {Fault::Damage, "damage", "one bit flipped: the check-sum or the word breaks"},
      {Fault::CrLost, "cr-lost", "its CR lost: the line runs into the next one"},
      {Fault::CrMade, "cr-made", "a byte in its middle becomes CR: the line cut in two"},
      {Fault::Turned, "turned", "ACK arrives as NAK, NAK as ACK"},
      {Fault::Swapped, "swapped", "two different data bytes of a record change places (the check-sum cannot see it)"},
      {Fault::Late, "late", "it arrives 1500 ms late, past the response time-out; what follows waits behind it"},
      {Fault::Split, "split", "its second half arrives 5 ms after the first"},
      {Fault::SplitLate, "split-late", "its second half arrives 1500 ms after the first"},
      {Fault::Glued, "glued", "it arrives together with the next message of its direction"},
  };
  return kinds;
}

const FaultKind& KindOf(Fault fault) {
  for (const FaultKind& kind : FaultKinds())
    if (kind.fault == fault) return kind;
  return FaultKinds().front();
}

std::optional<Fault> FaultNamed(const std::string& name) {
  for (const FaultKind& kind : FaultKinds())
    if (name == kind.name) return kind.fault;
  return std::nullopt;
}

std::optional<std::vector<Piece>> Apply(Fault fault, const Bytes& message, bool record) {
  // Every message on this line is at least a letter and its CR; a record at least four bytes.
  if (message.size() < 2 || (record && message.size() < 4)) return std::nullopt;
  switch (fault) {
    case Fault::Drop:
      return std::vector<Piece>{};
    case Fault::Double:
      return std::vector<Piece>{Piece{message}, Piece{message, 0, true}};
    case Fault::Damage:
      return std::vector<Piece>{Piece{Damaged(message, record)}};
    case Fault::CrLost:
      return std::vector<Piece>{Piece{Bytes(message.begin(), message.end() - 1)}};
    case Fault::CrMade: {
      Bytes cut = message;
      cut.at(record ? MiddleOfRecord(message) : 1) = kCr;
      return std::vector<Piece>{Piece{cut}};
    }
    case Fault::Turned:
      if (message == kAck) return std::vector<Piece>{Piece{kNak, 0, false, true}};
      if (message == kNak) return std::vector<Piece>{Piece{kAck, 0, false, true}};
      return std::nullopt;
    case Fault::Swapped: {
      if (!record) return std::nullopt;
      std::optional<Bytes> swapped = Swapped(message);
      if (!swapped) return std::nullopt;
      return std::vector<Piece>{Piece{*swapped}};
    }
    case Fault::Late:
      return std::vector<Piece>{Piece{message, kLateMs}};
    case Fault::Split:
      return Halves(message, kSplitGapMs);
    case Fault::SplitLate:
      return Halves(message, kLateMs);
    case Fault::Glued: {
      Piece held{message};
      held.glued = true;
      return std::vector<Piece>{held};
    }
  }
  return std::nullopt;
}

std::string Show(const Bytes& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (b == kCr) {
      text += "\\r";
    } else if (b >= 0x20 && b < 0x7F && b != '\\') {
      text += static_cast<char>(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      text += hex;
    }
  }
  return text;
}

}  // namespace explore

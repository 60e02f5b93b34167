#pragma once
// The faults the explorer puts on the line between the collector and the
// data terminal: one row each, at most one per message. A fault turns one
// message into the pieces that reach the other end.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace explore {

using Bytes = std::vector<std::uint8_t>;

enum class Fault : std::uint8_t {
  Drop,       // the message never arrives
  Double,     // it arrives twice
  Damage,     // one bit of one byte flipped: the check-sum or the word breaks
  CrLost,     // its CR lost: the line runs into the next one
  CrMade,     // a byte in its middle becomes CR: the line cut in two
  Turned,     // "ACK\r" arrives as "NAK\r" and the other way round
  Swapped,    // two different data bytes of a record change places: the additive check-sum cannot see it
  Late,       // it arrives past the response time-out, and what follows waits behind it
  Split,      // its second half arrives a few milliseconds after the first
  SplitLate,  // its second half arrives past the response time-out
  Glued,      // it waits for the next message of its direction and arrives with it, in one read
};

struct FaultKind {
  Fault fault;
  const char* name;    // as schedules and the command line write it
  const char* effect;  // for --help
};

const std::vector<FaultKind>& FaultKinds();
const FaultKind& KindOf(Fault fault);
std::optional<Fault> FaultNamed(const std::string& name);

constexpr std::uint32_t kLateMs = 1500;        // past the 1000 ms the collector waits for an answer
constexpr std::uint32_t kSplitGapMs = 5;       // a pause inside a message, as a busy adapter makes

// One piece of a message as it reaches the other end.
struct Piece {
  Bytes bytes;
  std::uint32_t extraMs = 0;  // later than the message would have come
  bool lineMade = false;      // a copy the line made (the second of a doubled message)
  bool turned = false;        // an ACK or NAK the line turned into the other
  bool glued = false;         // held back until the next message of its direction
};

// What `fault` makes of a message, or nothing when the fault cannot apply
// to it (a turn of a message that is neither "ACK\r" nor "NAK\r", a swap in a
// message that is no record or has no two different data bytes). `record`:
// the message is a record line of the terminal (sequence, data, check bytes, CR).
std::optional<std::vector<Piece>> Apply(Fault fault, const Bytes& message, bool record);

// Bytes as text: printable ASCII as is, the rest as \xNN, CR as \r.
std::string Show(const Bytes& bytes);

}  // namespace explore

#pragma once
// The portable data terminal as the collector meets it, and the IR cradle
// that can sit in front of it. Both are passive: they take the bytes the
// collector sent and return what the device answers, so the same code runs
// behind a tty, a pseudo-terminal or a unit test.

#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace dtsim {

using Bytes = std::vector<std::uint8_t>;

// One answer of the device: sent after `delayMs`, counted from the previous answer.
struct Output {
  int delayMs = 0;
  Bytes bytes;
  std::string note;  // what the log says about it, when there is something to say
  bool unplug = false;  // the line is closed once this answer is out, as an adapter pulled out
};
using Outputs = std::vector<Output>;

// Deliberate faults. Record numbers count from 1 in the order of the records.
struct Faults {
  std::set<int> badCheckSum;    // first sending of these records carries a wrong check-sum
  std::set<int> wrongSequence;  // first sending of these records carries the next sequence value
  std::set<int> duplicate;      // these records are sent a second time after their ACK
  int refuseReads = 0;          // the first READs answered "NAK\r"
  bool silent = false;          // never answer
  int silentAfter = 0;          // >0: stop answering once this record is acknowledged
  int unplugAfter = 0;          // >0: close the line once this record is acknowledged (once)
  bool ackThenOver = false;     // answer READ with "ACK\r" and "OVER\r" at once
  int corruptPercent = 0;       // share of record sendings whose data is damaged, 0..100
  std::uint32_t seed = 1;       // for corruptPercent
  int recordDelayMs = 0;        // pause before each record
  bool repeat = false;          // serve all records again on every READ (else the memory empties)
  int readDelayMs = 0;          // answer READ this late (not one taken by ackReadInTransfer)
  bool ackReadInTransfer = false;  // a READ heard during a transfer gets "ACK\r" and the transfer goes on
};

struct TerminalStats {
  int readsSeen = 0;
  int recordsSent = 0;      // sendings, repeats included
  int recordsAcked = 0;     // records done with (the collector acknowledged them)
  int linesDamaged = 0;     // sendings damaged on purpose (any fault)
  int naksSeen = 0;
  int transfersCompleted = 0;  // "OVER\r" sent after records or at once
  int readsInTransfer = 0;     // READs heard during a transfer and answered "ACK\r" (ackReadInTransfer)
  int unplugs = 0;             // times the line was closed mid-transfer
};

// The record line on the wire: sequence byte, data, check-sum low and high
// (each 0x0D sent as 0x0E), CR.
Bytes EncodeRecord(std::uint8_t sequence, const Bytes& data);
// Sum of the sequence byte and the data, modulo 65536.
std::uint16_t RecordSum(std::uint8_t sequence, const Bytes& data);

// Records read from text: one per line, LF or CR LF ends a line.
std::vector<Bytes> RecordsFromText(const std::string& text);
// `count` distinct records of `length` printable bytes each.
std::vector<Bytes> GeneratedRecords(int count, int length);

// The words that the end of a record line can spell.
bool IsSpellableWord(const std::string& word);  // "ACK", "NAK" or "OVER"
// A record of high bytes (0x80..0xFF) whose line, sent with `sequence`,
// ends in `word` and its CR: the word's leading letters are the last data
// bytes, its last two letters the check-sum bytes ("OV", then 'E' low and
// 'R' high). `variant` (0..3720) makes records that differ.
Bytes SpellingRecord(std::uint8_t sequence, const std::string& word, int variant);
// `count` distinct such records, each made for the sequence value of its
// place in a transfer that starts with the first (0, 1, ... 9, 0, ...).
std::vector<Bytes> SpellingRecords(int count, const std::string& word);

class DataTerminal {
 public:
  DataTerminal(std::vector<Bytes> records, Faults faults);

  Outputs Receive(const std::uint8_t* data, std::size_t count);
  const TerminalStats& stats() const { return stats_; }
  // True between the collector's READ and the terminal's "OVER\r".
  bool Transferring() const { return state_ == State::Sending; }

 private:
  enum class State { Idle, Sending, Mute };
  Outputs HandleLine(const std::string& line);
  Outputs StartTransfer();
  Outputs SendCurrent(bool firstSending);
  Outputs Finish();
  std::uint8_t SequenceOf(std::size_t index) const;

  std::vector<Bytes> records_;
  Faults faults_;
  std::mt19937 random_;
  State state_ = State::Idle;
  std::string line_;            // the collector's line being received
  std::size_t next_ = 0;        // index of the record being sent
  std::size_t runStart_ = 0;    // index of the first record of this transfer (sequence 0)
  bool duplicatePending_ = false;  // the record was sent again after its ACK
  std::set<int> duplicatesDone_;
  std::set<int> faultsDone_;
  TerminalStats stats_;
};

// The IR cradle: it answers the probe byte 0x0F only while the line runs at
// its own rate, takes 0x07, a rate code ('2' 9600 .. '6' 115200) and "Q" to
// switch to another rate, and passes data to the terminal only at its rate.
// A pseudo-terminal carries no RTS line, so a lone 0x0F or 0x07 between
// lines is taken as a command whatever the RTS state would be.
struct CradleEvent {
  enum Kind { Probe, Command } kind;
  std::uint32_t lineRate;  // rate the line ran at when the byte came
  std::uint8_t byte;
  bool answered;           // probes: the cradle answered
};

class IrCradle {
 public:
  IrCradle(DataTerminal& terminal, std::uint32_t rate) : terminal_(terminal), rate_(rate) {}

  Outputs Receive(const std::uint8_t* data, std::size_t count, std::uint32_t lineRate);
  std::uint32_t rate() const { return rate_; }
  const std::vector<CradleEvent>& events() const { return events_; }

  static std::uint32_t RateOfCode(std::uint8_t code);  // 0 for an unknown code

 private:
  enum class Expect { Anything, RateCode, Quit };
  DataTerminal& terminal_;
  std::uint32_t rate_;
  std::uint32_t pendingRate_ = 0;
  Expect expect_ = Expect::Anything;
  bool midLine_ = false;  // data bytes since the last CR
  std::vector<CradleEvent> events_;
};

}  // namespace dtsim

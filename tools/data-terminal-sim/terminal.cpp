/*
 * Plays the terminal's side of the transfer, and the cradle before it, without touching a device:
 * bytes go in, and answers with delays and notes come out. DataTerminal gathers bytes into lines
 * and moves through its records as they are acknowledged; next_ is the record in hand and
 * runStart_ the one that got sequence 0. The faults asked for are worked in on the way, with sets
 * remembering those already played. IrCradle picks out its own probe and commands and hands the
 * other bytes on if the line runs at its rate.
 */
#include "terminal.h"

#include <cstdio>

namespace dtsim {

namespace {

constexpr std::uint8_t kCr = 0x0D;

// A check-sum byte equal to CR would end the line too early, so it goes out as 0x0E.
std::uint8_t CheckByte(std::uint8_t b) { return b == kCr ? 0x0E : b; }

Bytes Text(const char* text) { return Bytes(text, text + std::char_traits<char>::length(text)); }

std::string RecordName(int number) { return "record " + std::to_string(number); }

}  // namespace

std::uint16_t RecordSum(std::uint8_t sequence, const Bytes& data) {
  std::uint32_t sum = sequence;
  for (std::uint8_t b : data) sum += b;
  return static_cast<std::uint16_t>(sum);
}

// The sum goes low byte first and covers the sequence byte too: sequence 0 with the data "A" gives
// 00 41 41 00 0D.
Bytes EncodeRecord(std::uint8_t sequence, const Bytes& data) {
  const std::uint16_t sum = RecordSum(sequence, data);
  Bytes line;
  line.reserve(data.size() + 4);
  line.push_back(sequence);
  line.insert(line.end(), data.begin(), data.end());
  line.push_back(CheckByte(static_cast<std::uint8_t>(sum & 0xFF)));
  line.push_back(CheckByte(static_cast<std::uint8_t>(sum >> 8)));
  line.push_back(kCr);
  return line;
}

// Empty lines become empty records, but a newline at the very end adds none: "A\r\n\nB" gives "A",
// an empty record and "B".
std::vector<Bytes> RecordsFromText(const std::string& text) {
  std::vector<Bytes> records;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    records.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(start),
                         text.begin() + static_cast<std::ptrdiff_t>(stop));
    start = end + 1;
  }
  return records;
}

// The first seven bytes are the record number and a blank, cut short if length is smaller; letters
// follow, shifted by one from record to record. Record 1 of length 10 is "000001 IJK".
std::vector<Bytes> GeneratedRecords(int count, int length) {
  std::vector<Bytes> records;
  for (int i = 1; i <= count; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d ", i);
    Bytes data;
    for (int j = 0; j < length; ++j)
      data.push_back(j < 7 ? static_cast<std::uint8_t>(number[j]) : static_cast<std::uint8_t>('A' + (i + j) % 26));
    records.push_back(std::move(data));
  }
  return records;
}

bool IsSpellableWord(const std::string& word) { return word == "ACK" || word == "NAK" || word == "OVER"; }

// Builds data whose encoded line ends in the word and CR. For "ACK" at sequence 0, "A" is data and
// the sum must be 0x4B43 (19267), sent as "C", "K". Less 65 for the "A", 19202 remains: 100 bytes
// of 0xC0, the first two raised by one.
Bytes SpellingRecord(std::uint8_t sequence, const std::string& word, int variant) {
  const Bytes lead(word.begin(), word.end() - 2);
  const std::uint32_t target =
      static_cast<std::uint8_t>(word[word.size() - 2]) | static_cast<std::uint32_t>(word[word.size() - 1]) << 8;
  // What the high bytes before the word must add up to. Around 0xC0 each,
  // so that two of them can move apart by the variant and stay high.
  std::uint32_t rest = target - sequence;
  for (std::uint8_t b : lead) rest -= b;
  const std::uint32_t count = rest / 0xC0;
  Bytes data(count, static_cast<std::uint8_t>(rest / count));
  for (std::uint32_t i = 0; i < rest % count; ++i) ++data[i];
  // Each shift is 0 to 60, added to one byte and taken from its neighbour, so the sum stays as it
  // is while variants 0 to 3720 differ. 0xC0 less 60 is 0x84, still a high byte.
  const int first = variant % 61, second = variant / 61 % 61;
  data[0] = static_cast<std::uint8_t>(data[0] + first);
  data[1] = static_cast<std::uint8_t>(data[1] - first);
  data[2] = static_cast<std::uint8_t>(data[2] + second);
  data[3] = static_cast<std::uint8_t>(data[3] - second);
  data.insert(data.end(), lead.begin(), lead.end());
  return data;
}

std::vector<Bytes> SpellingRecords(int count, const std::string& word) {
  std::vector<Bytes> records;
  // Uses the sequence each record has in a run that begins at the first one. The sequence is part
  // of the sum, so a record sent under another sequence no longer spells the word.
  for (int i = 0; i < count; ++i) records.push_back(SpellingRecord(static_cast<std::uint8_t>(i % 10), word, i));
  return records;
}

DataTerminal::DataTerminal(std::vector<Bytes> records, Faults faults)
    : records_(std::move(records)), faults_(std::move(faults)), random_(faults_.seed) {}

Outputs DataTerminal::Receive(const std::uint8_t* data, std::size_t count) {
  Outputs out;
  for (std::size_t i = 0; i < count; ++i) {
    // line_ outlives the call, so a command split over two reads is still put together; a block
    // with several CRs is answered line by line.
    line_.push_back(static_cast<char>(data[i]));
    if (data[i] != kCr) continue;
    Outputs answer = HandleLine(line_);
    line_.clear();
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

Outputs DataTerminal::HandleLine(const std::string& line) {
  // Searched for, not compared, so stray bytes before the word do no harm. The CR ends the line,
  // so the word must stand last.
  const bool read = line.find("READ\r") != std::string::npos;
  if (read) ++stats_.readsSeen;  // heard even when the terminal keeps silent
  // No path leads out of Mute: this return comes before all the code that sets another state.
  if (state_ == State::Mute) return {};
  if (read) {
    if (faults_.silent) {
      state_ = State::Mute;
      return {{0, {}, "silent from now on"}};
    }
    // next_ and state_ stay as they are, so the collector's next ACK moves on to the following
    // record as if no READ had come.
    if (state_ == State::Sending && faults_.ackReadInTransfer) {
      ++stats_.readsInTransfer;
      return {{0, Text("ACK\r"), "READ during the transfer answered, the transfer goes on"}};
    }
    Outputs answer;
    if (faults_.refuseReads > 0) {
      --faults_.refuseReads;
      answer = {{0, Text("NAK\r"), "READ refused"}};
    } else if (faults_.ackThenOver) {
      ++stats_.transfersCompleted;
      answer = {{0, Text("ACK\r"), {}}, {0, Text("OVER\r"), "nothing to send"}};
    } else {
      answer = StartTransfer();
    }
    if (faults_.readDelayMs > 0) {
      // Only the first answer is delayed; those behind it move too, because Serve counts their
      // delays from the one before.
      answer.front().delayMs += faults_.readDelayMs;
      std::string& note = answer.front().note;
      note += (note.empty() ? "READ answered " : ", answered ") + std::to_string(faults_.readDelayMs) + " ms late";
    }
    return answer;
  }
  if (state_ != State::Sending) return {};
  if (line.find("ACK\r") != std::string::npos) {
    const int number = static_cast<int>(next_) + 1;
    // The ACK of a repeated record skips this block, so the record is not counted twice and its
    // faults do not start again.
    if (!duplicatePending_) {
      ++stats_.recordsAcked;
      if (faults_.silentAfter > 0 && number >= faults_.silentAfter) {
        state_ = State::Mute;
        return {{0, {}, "silent after " + RecordName(number)}};
      }
      if (faults_.unplugAfter > 0 && number == faults_.unplugAfter) {
        // The records acknowledged so far are delivered; the next READ, on
        // the line plugged back in, gets the rest.
        faults_.unplugAfter = 0;
        ++stats_.unplugs;
        ++next_;
        state_ = State::Idle;
        return {{0, {}, "line closed after " + RecordName(number) + ", as an unplugged adapter", true}};
      }
      if (faults_.duplicate.count(number) && !duplicatesDone_.count(number)) {
        duplicatesDone_.insert(number);
        duplicatePending_ = true;
        // Passing false keeps the once-only faults out of the repeat. The note is set afterwards,
        // so it does not make SendCurrent count the line as damaged.
        Outputs again = SendCurrent(false);
        again.front().note = RecordName(number) + " sent again as if its ACK was lost";
        return again;
      }
    }
    duplicatePending_ = false;
    ++next_;
    return next_ < records_.size() ? SendCurrent(true) : Finish();
  }
  if (line.find("NAK\r") != std::string::npos) {
    ++stats_.naksSeen;
    // next_ does not move, so the same record goes out again, now without a wrong sequence or
    // check-sum, though --corrupt may still hit it.
    return SendCurrent(false);
  }
  return {};
}

Outputs DataTerminal::StartTransfer() {
  // A READ goes on at the first record not yet acknowledged; only when all are through does
  // --repeat begin again. Otherwise Finish answers with "OVER\r".
  if (faults_.repeat && next_ >= records_.size()) next_ = 0;
  duplicatePending_ = false;
  runStart_ = next_;
  Outputs out{{0, Text("ACK\r"), {}}};
  Outputs rest = next_ < records_.size() ? SendCurrent(true) : Finish();
  out.insert(out.end(), rest.begin(), rest.end());
  state_ = next_ < records_.size() ? State::Sending : State::Idle;
  return out;
}

Outputs DataTerminal::Finish() {
  state_ = State::Idle;
  ++stats_.transfersCompleted;
  return {{0, Text("OVER\r"), "transfer complete"}};
}

std::uint8_t DataTerminal::SequenceOf(std::size_t index) const {
  // Counts 0 to 9 and round again from the start of the run: with runStart_ 3, index 3 has
  // sequence 0 and index 14 has 1.
  return static_cast<std::uint8_t>((index - runStart_) % 10);
}

// Needs next_ to be a valid index; callers send "OVER\r" instead once the records have run out. A
// fault in faultsDone_ is not played again, even after a new READ.
Outputs DataTerminal::SendCurrent(bool firstSending) {
  const int number = static_cast<int>(next_) + 1;
  const Bytes& data = records_[next_];
  std::uint8_t sequence = SequenceOf(next_);
  Bytes line;
  std::string note;
  const bool faultDue = firstSending && !faultsDone_.count(number);
  if (faultDue && faults_.wrongSequence.count(number)) {
    faultsDone_.insert(number);
    sequence = static_cast<std::uint8_t>((sequence + 1) % 10);
    // The check-sum is made with the wrong sequence, so it is correct and only the sequence gives
    // the line away.
    line = EncodeRecord(sequence, data);
    note = RecordName(number) + " sent with a wrong sequence value";
  } else if (faultDue && faults_.badCheckSum.count(number)) {
    faultsDone_.insert(number);
    line = EncodeRecord(sequence, data);
    const std::uint8_t wrong = static_cast<std::uint8_t>((RecordSum(sequence, data) & 0xFF) ^ 0x5A);
    // Third from the end is the low check-sum byte. A sum byte of 0x41 becomes 0x1B; CheckByte
    // keeps the result from being a CR.
    line[line.size() - 3] = CheckByte(wrong);
    note = RecordName(number) + " sent with a wrong check-sum";
  } else {
    line = EncodeRecord(sequence, data);
    if (faults_.corruptPercent > 0 &&
        std::uniform_int_distribution<int>(0, 99)(random_) < faults_.corruptPercent) {
      // Damage one data byte (or the check-sum of an empty record) so that
      // the line no longer matches its check-sum; never make a CR.
      if (data.empty()) {
        line[1] = static_cast<std::uint8_t>(line[1] == 0x01 ? 0x02 : 0x01);
      } else {
        const std::size_t at = 1 + std::uniform_int_distribution<std::size_t>(0, data.size() - 1)(random_);
        // Tries one bit at a time. A flip is passed over if it makes a CR or leaves the check
        // bytes alike, as when the low sum byte goes from 0x0D to 0x0E, both sent as 0x0E. The old
        // check-sum stays in the line.
        for (std::uint8_t flip : {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40}) {
          Bytes damaged(line.begin() + 1, line.end() - 3);
          damaged[at - 1] ^= flip;
          if (damaged[at - 1] == kCr) continue;
          const Bytes check = EncodeRecord(sequence, damaged);
          if (check[check.size() - 3] == line[line.size() - 3] && check[check.size() - 2] == line[line.size() - 2])
            continue;
          line[at] = damaged[at - 1];
          break;
        }
      }
      note = RecordName(number) + " damaged on the way";
    }
  }
  // Each fault above leaves a note, so a note stands for a damaged line.
  if (!note.empty()) ++stats_.linesDamaged;
  ++stats_.recordsSent;
  return {{faults_.recordDelayMs, std::move(line), std::move(note)}};
}

std::uint32_t IrCradle::RateOfCode(std::uint8_t code) {
  switch (code) {
    case '2': return 9600;
    case '3': return 19200;
    case '4': return 38400;
    case '5': return 57600;
    case '6': return 115200;
    default: return 0;
  }
}

Outputs IrCradle::Receive(const std::uint8_t* data, std::size_t count, std::uint32_t lineRate) {
  Outputs out;
  // Settled once per call: after a switch, the remaining bytes of the block are still judged by
  // the old rate.
  const bool inTune = lineRate == rate_;
  Bytes pass;
  // Called before a probe or command is handled, so that the terminal's answers to earlier bytes
  // come first.
  auto flush = [&] {
    if (pass.empty()) return;
    Outputs answer = terminal_.Receive(pass.data(), pass.size());
    out.insert(out.end(), answer.begin(), answer.end());
    pass.clear();
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = data[i];
    // Tested first, so the two bytes after 0x07 are taken as a command and never reach the
    // terminal: 07 '3' 'Q' switches to 19200. An unknown code, or anything but 'Q' at the end,
    // drops the command and keeps the rate.
    if (expect_ == Expect::RateCode || expect_ == Expect::Quit) {
      events_.push_back({CradleEvent::Command, lineRate, b, false});
      if (!inTune) {
        expect_ = Expect::Anything;
      } else if (expect_ == Expect::RateCode) {
        pendingRate_ = RateOfCode(b);
        expect_ = pendingRate_ ? Expect::Quit : Expect::Anything;
      } else {
        expect_ = Expect::Anything;
        if (b == 'Q') {
          rate_ = pendingRate_;
          out.push_back({0, {}, "cradle switched to " + std::to_string(rate_) + " bps"});
        }
      }
      continue;
    }
    // Only at the start of a line; within one, 0x0F and 0x07 are ordinary data and pass through.
    if (!midLine_ && b == 0x0F) {
      flush();
      events_.push_back({CradleEvent::Probe, lineRate, b, inTune});
      if (inTune) out.push_back({0, {0x0F}, "probe answered at " + std::to_string(lineRate) + " bps"});
      else out.push_back({0, {}, "probe at " + std::to_string(lineRate) + " bps not heard"});
      continue;
    }
    if (!midLine_ && b == 0x07) {
      flush();
      events_.push_back({CradleEvent::Command, lineRate, b, false});
      if (inTune) expect_ = Expect::RateCode;
      continue;
    }
    // Followed even when the line is out of tune, though such bytes are then dropped.
    midLine_ = b != 0x0D;
    if (inTune) pass.push_back(b);
  }
  flush();
  if (!inTune && count > 0 && out.empty())
    out.push_back({0, {}, "bytes at " + std::to_string(lineRate) + " bps garbled (cradle at " +
                              std::to_string(rate_) + ")"});
  return out;
}

}  // namespace dtsim

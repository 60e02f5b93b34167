/*
 * Runs the collector's own exchange code against a simulated data terminal on a virtual clock,
 * over a line that damages chosen messages, and judges what became of the records. Explore
 * searches the schedules depth first, and each one gets a fresh Simulation through RunSchedule.
 * Inside it, what the exchange writes passes through LinePort into Send, which applies the faults
 * and queues the pieces; CollectOnce takes the earliest event from the queues, the held pieces or
 * the response timer and moves the clock to it. The terminal's answers go back through Send to
 * CollectBytes, and the records accepted come out at StoredRecords. Judge then compares the
 * records stored with the number the terminal has forgotten, after a second run on a clean line if
 * the terminal still held any.
 */
#include "explorer.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <sstream>

#include "clock.h"
#include "exchange.h"
#include "port_access.h"
#include "run_state.h"
#include "serial_device.h"
#include "settings.h"
#include "terminal.h"

// What no collector can prevent, and so is counted apart rather than as a
// defect:
//   (a) a record stored whose ACK never reached the terminal (dropped,
//       damaged, turned into NAK...) while nothing came back that could tell
//       us so: the terminal still holds it and sends it again in the next
//       run. Shown by running that next run, never assumed.
//   (b) our NAK turned into "ACK\r" on the line: the terminal forgets a record
//       we refused, and nothing it sends afterwards says so.
//   (c) two data bytes swapped on the line: the additive check-sum holds, so
//       the altered record is accepted.
//   (d) our ACK doubled on the line: the terminal takes the copy for the
//       record it has just sent and forgets it before we have it; lost when
//       that one sending then fails.
//   (e) the terminal's "OVER\r" lost or damaged after the last record: the
//       terminal has nothing more to send and the run ends on its time-out,
//       every record stored.
// Anything else that breaks the promise is a defect.

namespace explore {

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint32_t kMessageMs = 2;  // a message's way along the line, beside its bytes
constexpr std::uint32_t kByteMs = 1;     // about 9600 bit/s
// Ten minutes of virtual time; a run that passes it is taken as one without an end.
constexpr std::uint64_t kRunLimitMs = 10 * 60 * 1000;
constexpr std::uint32_t kClockBase = 1000000;

Bytes Text(const char* text) { return Bytes(text, text + std::char_traits<char>::length(text)); }

// The tests on n % 100 keep 11, 12 and 13 on "th": 21 gives "21st", but 112 ends in 2 and still
// gives "112th".
std::string Ordinal(int n) {
  const char* suffix = n % 10 == 1 && n % 100 != 11 ? "st" : n % 10 == 2 && n % 100 != 12 ? "nd"
                     : n % 10 == 3 && n % 100 != 13 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

// Where the bytes of a piece on the collector's side of the line came from.
struct Origin {
  int sending = 0;        // the message, from 1
  int acknowledges = -1;  // an ACK of ours: the record it acknowledges (-1: none)
  // Set on a copy the line produced itself. A record lost after being forgotten on such an ACK
  // counts as outcome (d), not as a defect.
  bool lineMade = false;
  // Set on a NAK that the line changed into an ACK, which leads to outcome (b) in the same way.
  bool turned = false;
};

// The bytes of one message keep their origin even when they travel joined to another, so that a
// forgotten record can be charged to the right message.
struct Segment {
  Bytes bytes;
  Origin origin;
  std::uint64_t due = 0;  // a glued message with nothing after it comes alone at this time
};

struct InFlight {
  std::uint64_t at = 0;
  std::vector<Segment> segments;  // several when a glued message came along
};

// The virtual clock of the product's code: time moves only when the
// simulation says so.
class SimClock : public TickClock {
 public:
  std::uint32_t Now() override { return kClockBase + static_cast<std::uint32_t>(now); }
  // A pause in the exchange costs virtual time only, so a run with long time-outs still finishes
  // at once.
  void Pause(std::uint32_t ms) override { now += ms; }
  std::uint64_t now = 0;
};

class Simulation;

// The port of the run: what the exchange writes goes onto the line.
class LinePort : public SerialDevice {
 public:
  explicit LinePort(Simulation& sim) : sim_(sim) {}
  bool ReadSettings(LineSettings&) override { return true; }
  bool WriteSettings(const LineSettings&) override { return true; }
  bool SetTimeouts(const PortTimeouts&) override { return true; }
  bool SetBufferSizes(std::uint32_t, std::uint32_t) override { return true; }
  bool Purge(unsigned) override { return true; }
  bool IsCharacterDevice() override { return true; }
  bool CreateEvents() override { return true; }
  void CloseEvents() override {}
  Transfer Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t) override;
  // Reads bring nothing: DeliverToCollector hands arriving bytes to CollectBytes directly.
  Transfer Read(std::uint8_t*, std::uint32_t, std::uint32_t) override { return {Transfer::Done, 0}; }
  bool WaitWriteCompleted(std::uint32_t) override { return true; }
  void CancelTransfers() override {}

 private:
  Simulation& sim_;
};

// Where the exchange stores records: which record each one is.
class StoredRecords : public RecordOutput {
 public:
  explicit StoredRecords(Simulation& sim) : sim_(sim) {}
  std::int32_t Open(CollectionRun& run) override;
  std::int32_t Emit(CollectionRun& run, const std::uint8_t* data, std::int32_t length) override;
  void Close(CollectionRun&) override {}

 private:
  Simulation& sim_;
};

struct Stored {
  int record = -1;  // -1: no record of the terminal's
  bool altered = false;  // a record with two data bytes swapped
};

struct RunResult {
  std::vector<Stored> stored;
  // More than one opening in a run is judged a defect.
  int opens = 0;
  std::int32_t ending = 0;  // 0 completed, else the error code
  bool hang = false;
  // The terminal's count of acknowledged records around the run. The count is also the index of
  // the next record to be forgotten, so before 1 and after 3 means that r1 and r2 went in this
  // run.
  int forgottenBefore = 0, forgottenAfter = 0;
};

class Simulation {
 public:
  Simulation(const Config& config, const Schedule& schedule, std::vector<std::string>* trace)
      : config_(config), schedule_(schedule), trace_(trace),
        terminal_(Records(config), TerminalFaults(config)), clockIn_(tickClock, clock_), outputIn_(recordOutput, output_) {
    // Both maps are keyed by the data bytes alone, since that is all the output receives. The
    // records must differ from one another, or the later index would replace the earlier.
    const std::vector<Bytes> records = Records(config);
    for (std::size_t i = 0; i < records.size(); ++i) {
      recordOf_[records[i]] = static_cast<int>(i);
      // Puts the record through the same swap the line would make, to know beforehand what its
      // altered data looks like when it is stored.
      std::optional<std::vector<Piece>> swapped = Apply(Fault::Swapped, dtsim::EncodeRecord(0, records[i]), true);
      if (swapped) {
        const Bytes& line = swapped->front().bytes;
        // Cuts off the byte before the data and the three after it, the last of which is the CR.
        alteredOf_[Bytes(line.begin() + 1, line.end() - 3)] = static_cast<int>(i);
      }
    }
    recordCount_ = static_cast<int>(records.size());
  }

  Outcome Run();

  // The port's side.
  void CollectorWrites(const Bytes& bytes);
  // The output's side.
  std::int32_t OutputOpens() {
    ++run_.opens;
    return 1;
  }
  void OutputEmits(const Bytes& data);

 private:
  // Called once for the terminal and once for the maps in the constructor, so it has to give the
  // same records each time.
  static std::vector<Bytes> Records(const Config& config) {
    if (!config.spell.empty()) return dtsim::SpellingRecords(config.records, config.spell);
    return dtsim::GeneratedRecords(config.records, 9);
  }
  static dtsim::Faults TerminalFaults(const Config& config) {
    dtsim::Faults faults;
    faults.ackReadInTransfer = config.ackReadInTransfer;
    return faults;
  }

  RunResult CollectOnce(bool withFaults);
  void Send(bool toTerminal, const Bytes& bytes, Origin origin);
  void DeliverToCollector(const InFlight& delivery);
  void DeliverToTerminal(const InFlight& delivery, bool answer);
  void TerminalLine(const Bytes& bytes, const Origin& origin, bool answer);
  void EndRun(std::int32_t ending);
  bool Holds(int record) const;
  int Forgotten() const { return terminal_.stats().recordsAcked; }
  std::string Name(int record) const { return "r" + std::to_string(record); }
  void Trace(const std::string& line);
  std::string Counters() const;
  Outcome Judge(const RunResult& first, const std::optional<RunResult>& second);

  // The configuration and the schedule are held by reference and must outlive the simulation;
  // Explore changes its schedule only between runs.
  const Config& config_;
  const Schedule& schedule_;
  std::vector<std::string>* trace_;
  dtsim::DataTerminal terminal_;
  SimClock clock_;
  StoredRecords output_{*this};
  // Declared after clock_ and output_, so the replacements are destroyed before the objects they
  // point the product's code to.
  ScopedReplacement<TickClock> clockIn_;
  ScopedReplacement<RecordOutput> outputIn_;
  std::map<Bytes, int> recordOf_, alteredOf_;
  int recordCount_ = 0;

  // Off for the second run, which also keeps that run's messages out of sendings_.
  bool faultsOn_ = true;
  int sent_ = 0;  // messages sent in this run
  int acksWritten_ = 0;
  // The messages of the faulted run in order: entry 0 is message 1 of a schedule.
  std::vector<Sending> sendings_;
  std::map<std::string, int> sentTimes_;
  std::deque<InFlight> toTerminal_, toCollector_;
  // A glued message waits here for the next piece going the same way, or until its due time.
  std::optional<Segment> heldToTerminal_, heldToCollector_;
  // The latest arrival time given out in each direction; later pieces never get an earlier one, so
  // the line keeps its order.
  std::uint64_t lastToTerminal_ = 0, lastToCollector_ = 0;
  RunResult run_;
  std::unique_ptr<CollectionRun> collector_;  // the collector's run in progress
  bool ended_ = false;
  // Anything the collector wrote other than READ, ACK or NAK. It still goes onto the line, and
  // Judge reports the first one.
  std::vector<std::string> badWrites_;
  std::vector<std::vector<Stored>> storedRuns_;  // every run's records, for Holds

  // The first record the terminal forgot on anything but our ACK of that record.
  struct WrongForget {
    int record = -1;
    Origin origin;
  };
  std::optional<WrongForget> wrongForget_;
  int ackedNotHeld_ = 0;
  // Stays set once a run has ended completed with a record missing, whichever of the two runs it
  // was.
  bool completedMissing_ = false;
};

Transfer LinePort::Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t) {
  sim_.CollectorWrites(Bytes(bytes, bytes + count));
  return {Transfer::Done, count};
}

std::int32_t StoredRecords::Open(CollectionRun&) { return sim_.OutputOpens(); }

std::int32_t StoredRecords::Emit(CollectionRun&, const std::uint8_t* data, std::int32_t length) {
  sim_.OutputEmits(Bytes(data, data + length));
  return 1;
}

void Simulation::Trace(const std::string& line) {
  if (!trace_) return;
  char time[32];
  std::snprintf(time, sizeof time, "%7llu ms  ", static_cast<unsigned long long>(clock_.now));
  trace_->push_back(time + line);
}

// Reads the state of the run in progress, so it may be called only while collector_ exists.
std::string Simulation::Counters() const {
  const CollectionState& collection = collector_->state;
  std::ostringstream out;
  out << "records " << collection.recordCount << ", expecting sequence " << int{collection.expectedSequence}
      << ", retries " << collection.retryCount << ", READ taken " << (collection.readAccepted ? "yes" : "no")
      << ", owed " << collection.linesOwed << ", stale " << collection.staleCopies << ", asked since ACK "
      << collection.askedSinceAck << ", refused "
      << (collection.refused == CollectionState::Refused::Copy        ? "a copy"
          : collection.refused == CollectionState::Refused::Candidate ? "a candidate"
                                                                      : "-")
      << ", skipped " << collection.skippedCount;
  return out.str();
}

// An ACK names no record on the line, so the record meant is read from the exchange's state at the
// moment of writing: the last record it took.
void Simulation::CollectorWrites(const Bytes& bytes) {
  const CollectionState& collection = collector_->state;
  Origin origin;
  if (bytes == Text("ACK\r")) {
    ++acksWritten_;
    // The last record is kept with one byte before the data and two after it, without the CR. A
    // length of 12 gives bytes 1 to 9, nine data bytes; for a length under 3 the maximum makes the
    // range empty instead of reversed.
    const Bytes data(collection.lastRecord + 1, collection.lastRecord + std::max(1, collection.lastRecordLength - 2));
    // Acknowledging a record stored altered still acknowledges that record.
    if (collection.lastRecordLength >= 3) {
      if (auto found = recordOf_.find(data); found != recordOf_.end()) origin.acknowledges = found->second;
      else if (auto altered = alteredOf_.find(data); altered != alteredOf_.end()) origin.acknowledges = altered->second;
    }
  } else if (bytes != Text("READ\r") && bytes != Text("NAK\r")) {
    badWrites_.push_back(Show(bytes));
  }
  Send(true, bytes, origin);
}

// An exact match is tried first, then the swapped forms. Data found in neither map keeps record
// -1, which Judge takes as a defect.
void Simulation::OutputEmits(const Bytes& data) {
  Stored stored;
  if (auto found = recordOf_.find(data); found != recordOf_.end()) {
    stored.record = found->second;
  } else if (auto altered = alteredOf_.find(data); altered != alteredOf_.end()) {
    stored.record = altered->second;
    stored.altered = true;
  }
  run_.stored.push_back(stored);
  Trace("        stored " + (stored.record < 0 ? "a line the terminal never sent: " + Show(data)
                                                 : Name(stored.record) + (stored.altered ? " altered" : "")));
}

// Looks through the finished runs and the one in progress. A record stored altered counts as held.
bool Simulation::Holds(int record) const {
  for (const std::vector<Stored>& run : storedRuns_)
    for (const Stored& s : run)
      if (s.record == record) return true;
  for (const Stored& s : run_.stored)
    if (s.record == record) return true;
  return false;
}

// Numbers the message, lets the schedule change it and queues what is left of it. The number
// counts both directions together, and it is what the schedules refer to.
void Simulation::Send(bool toTerminal, const Bytes& bytes, Origin origin) {
  const int number = ++sent_;
  Sending sending;
  sending.toTerminal = toTerminal;
  sending.bytes = bytes;
  const bool control = bytes == Text("ACK\r") || bytes == Text("NAK\r") || bytes == Text("OVER\r") || bytes == Text("READ\r");
  // Whatever the terminal sends that is not one of the four control words is taken as a record
  // line; Apply is told so, because the faults possible depend on it.
  sending.record = !toTerminal && !control;
  std::string what;
  if (sending.record) {
    const Bytes data(bytes.begin() + 1, bytes.end() - 3);
    const auto found = recordOf_.find(data);
    what = found != recordOf_.end() ? Name(found->second) : "line " + Show(bytes);
  } else {
    what = std::string(bytes.begin(), bytes.end() - 1);
  }
  const std::string key = (toTerminal ? "C>T " : "T>C ") + what;
  // The name counts repeats of the same message in the same direction: the second ACK of a run is
  // "C>T ACK (2nd)".
  sending.name = key + " (" + Ordinal(++sentTimes_[key]) + ")";
  origin.sending = number;
  if (faultsOn_) sendings_.push_back(sending);

  std::vector<Piece> pieces{Piece{bytes}};
  std::string note;
  if (faultsOn_) {
    for (const ScheduledFault& f : schedule_) {
      if (f.message != number) continue;
      // Apply works on the original bytes each time, so if a replayed schedule names one message
      // twice, the last fault that applies wins. The search itself puts at most one fault on a
      // message.
      if (std::optional<std::vector<Piece>> faulty = Apply(f.fault, bytes, sending.record)) {
        pieces = *faulty;
        note = std::string("  [") + KindOf(f.fault).name + "]";
      } else {
        // A replayed schedule may ask for a fault the message cannot have; the message then
        // travels unchanged and the trace says so.
        note = std::string("  [") + KindOf(f.fault).name + " cannot apply]";
      }
    }
  }
  Trace(std::string("#") + std::to_string(number) + " " + sending.name + " " + Show(bytes) +
        (origin.acknowledges >= 0 ? " acknowledging " + Name(origin.acknowledges) : "") + note);

  // "ACK\r" has four bytes and so takes 2 + 4 = 6 ms.
  const std::uint32_t transit = kMessageMs + kByteMs * static_cast<std::uint32_t>(bytes.size());
  std::optional<Segment>& held = toTerminal ? heldToTerminal_ : heldToCollector_;
  std::uint64_t& last = toTerminal ? lastToTerminal_ : lastToCollector_;
  std::deque<InFlight>& queue = toTerminal ? toTerminal_ : toCollector_;
  // Without any piece nothing is put in flight and the message is gone.
  for (const Piece& piece : pieces) {
    Origin pieceOrigin = origin;
    pieceOrigin.lineMade = piece.lineMade;
    pieceOrigin.turned = piece.turned;
    if (piece.glued) {
      // Not queued yet: it waits for the next piece in its direction and is given a due time in
      // case none comes.
      held = Segment{piece.bytes, pieceOrigin, std::max(clock_.now + transit + kLateMs, last)};
      continue;
    }
    InFlight delivery;
    // The held message goes in front, in the same delivery, so the receiving side gets both in one
    // chunk.
    if (held) {
      delivery.segments.push_back(*held);
      held.reset();
    }
    delivery.segments.push_back({piece.bytes, pieceOrigin});
    // A piece never overtakes the one before it: if the last was delayed to 500 ms, one that would
    // arrive at 20 ms arrives at 500 ms as well.
    delivery.at = std::max(clock_.now + transit + piece.extraMs, last);
    last = delivery.at;
    queue.push_back(std::move(delivery));
  }
}

void Simulation::DeliverToCollector(const InFlight& delivery) {
  const CollectionState& collection = collector_->state;
  Bytes chunk;
  // Joined into one chunk, so the exchange has to find the line ends itself, as it would in a
  // single read from a port.
  for (const Segment& s : delivery.segments) chunk.insert(chunk.end(), s.bytes.begin(), s.bytes.end());
  Trace("  >C " + Show(chunk));
  // Taken before CollectBytes, which may put another record in its place. The stored line has no
  // CR, so one is added for the comparison.
  Bytes lastRecordLine(collection.lastRecord, collection.lastRecord + collection.lastRecordLength);
  lastRecordLine.push_back(kCr);
  const bool copy = collection.recordCount > 0 && chunk == lastRecordLine;
  const int acksBefore = acksWritten_;
  const std::int32_t r = CollectBytes(*collector_, chunk.data(), static_cast<std::int32_t>(chunk.size()));
  Trace("        " + Counters());
  // A positive result means the run goes on; 0 is completion and a negative value an error, and
  // both become the ending.
  if (r <= 0) {
    EndRun(r);
    return;
  }
  // The planted defect answers a repeated line only where the collector wrote no ACK of its own,
  // and only when the line arrived alone and undamaged.
  if (config_.acknowledgeEveryCopy && copy && acksWritten_ == acksBefore) {
    Trace("        (planted: the copy acknowledged)");
    if (SendToTerminal(*collector_, "ACK\r", 1000) != 1) EndRun(-204);
  }
}

void Simulation::DeliverToTerminal(const InFlight& delivery, bool answer) {
  for (const Segment& s : delivery.segments) {
    // The terminal judges line by line; each CR is charged to the message it came in.
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.bytes.size(); ++i) {
      if (s.bytes[i] != kCr) continue;
      TerminalLine(Bytes(s.bytes.begin() + static_cast<std::ptrdiff_t>(start), s.bytes.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                   s.origin, answer);
      start = i + 1;
    }
    // Bytes after the last CR are passed on as well, as the beginning of a line: "AC\rK" gives the
    // terminal "AC\r" and then "K".
    if (start < s.bytes.size())
      TerminalLine(Bytes(s.bytes.begin() + static_cast<std::ptrdiff_t>(start), s.bytes.end()), s.origin, answer);
  }
}

// Gives the terminal one line and finds out from its count whether it forgot a record on it. This
// is where a forgotten record is tied to the message that caused it.
void Simulation::TerminalLine(const Bytes& bytes, const Origin& origin, bool answer) {
  const int before = Forgotten();
  const dtsim::Outputs outputs = terminal_.Receive(bytes.data(), bytes.size());
  std::string note = "  >T " + Show(bytes);
  if (Forgotten() > before) {
    // The count before the line is the index of the record forgotten: from 2 to 3 means r2.
    const int record = before;
    note += "  terminal forgets " + Name(record);
    // Right only if the ACK is one we wrote, unchanged, for this very record; an ACK for another
    // record is as wrong as one the line made.
    const bool ours = !origin.lineMade && !origin.turned && origin.acknowledges == record;
    if (!ours) {
      note += origin.turned ? " (a NAK turned into ACK)" : origin.lineMade ? " (a copy of our ACK made by the line)"
                                                                          : " (our ACK of " + (origin.acknowledges < 0 ? std::string("nothing") : Name(origin.acknowledges)) + ")";
      // The first one is kept, because Judge explains all the losses of the schedule by it.
      if (!wrongForget_) wrongForget_ = WrongForget{record, origin};
    }
    if (!Holds(record)) {
      ++ackedNotHeld_;
      note += ", which we do not hold";
    }
  }
  Trace(note);
  // Once the port is closed the terminal still acts on what it hears, but nobody receives its
  // answers.
  if (!answer) return;
  std::uint64_t at = clock_.now;
  for (const dtsim::Output& output : outputs) {
    if (output.bytes.empty()) continue;
    // The delays add up: outputs of 5 and 10 ms on a line heard at 100 ms leave at 105 and 115 ms.
    at += static_cast<std::uint64_t>(output.delayMs);
    const std::uint64_t now = clock_.now;
    // Send works from the clock, so the clock is set ahead for the call and then put back;
    // otherwise events due before the answer leaves would come too late.
    clock_.now = at;
    Send(false, output.bytes, Origin{});
    clock_.now = now;
  }
}

void Simulation::EndRun(std::int32_t ending) {
  ended_ = true;
  run_.ending = ending;
  Trace(ending == 0 ? "the run ends completed" : "the run ends with " + std::to_string(ending));
}

// Plays one collection from the first READ to the closing of the port. What belongs to the run is
// reset here, while the terminal, the clock and the findings about wrongly forgotten records carry
// over to the next one.
RunResult Simulation::CollectOnce(bool withFaults) {
  faultsOn_ = withFaults;
  sent_ = 0;
  sentTimes_.clear();
  run_ = RunResult{};
  run_.forgottenBefore = Forgotten();
  ended_ = false;
  toTerminal_.clear();
  toCollector_.clear();
  heldToTerminal_.reset();
  heldToCollector_.reset();
  lastToTerminal_ = lastToCollector_ = clock_.now;

  // A new run object, so the second collection starts knowing nothing of the first, like a program
  // started again.
  collector_ = std::make_unique<CollectionRun>(CollectorSettings{}, nullptr, 1);
  // The device has to be in place before the READ below, which is written through it.
  collector_->port.device = std::make_unique<LinePort>(*this);
  collector_->state.receiverRunning = true;
  if (SendToTerminal(*collector_, "READ\r", PollPeriod(collector_->settings)) != 1) EndRun(-204);

  const std::uint64_t start = clock_.now;
  while (!ended_) {
    std::deque<InFlight>* next = nullptr;
    if (!toTerminal_.empty()) next = &toTerminal_;
    // The earlier of the two arrivals is chosen; at the same time the terminal's side goes first.
    if (!toCollector_.empty() && (!next || toCollector_.front().at < next->front().at)) next = &toCollector_;
    // Milliseconds from now until the response time-out, or nothing if no timer is armed.
    const std::optional<std::uint32_t> due = ResponseTimerDue(*collector_);
    // A glued message with nothing after it in time comes on its own.
    const bool toTerminal =
        heldToTerminal_.has_value() && (!heldToCollector_ || heldToTerminal_->due <= heldToCollector_->due);
    std::optional<Segment>& release = toTerminal ? heldToTerminal_ : heldToCollector_;
    // Released only if it is due before the next arrival and not after the time-out. It then joins
    // its queue, and the next pass delivers it like any other piece.
    if (release && (!next || release->due < next->front().at) && (!due || release->due <= clock_.now + *due)) {
      std::uint64_t& last = toTerminal ? lastToTerminal_ : lastToCollector_;
      last = std::max(release->due, last);
      (toTerminal ? toTerminal_ : toCollector_).push_back(InFlight{last, {*release}});
      release.reset();
      continue;
    }
    // No held message can be left at this point: with no arrival and no timer, the branch above
    // would have released it.
    if (!next && !due) {
      run_.hang = true;
      Trace("nothing on the line and no deadline armed: the run has no end");
      break;
    }
    // An arrival at the very moment of the time-out is delivered first, so the answer just counts
    // as in time.
    if (next && (!due || next->front().at <= clock_.now + *due)) {
      const InFlight delivery = next->front();
      next->pop_front();
      clock_.now = delivery.at;
      if (next == &toTerminal_) DeliverToTerminal(delivery, true);
      else DeliverToCollector(delivery);
    } else {
      // Nothing happens before the deadline, so the clock jumps straight to it.
      clock_.now += *due;
      Trace("response time-out");
      // 1 means the exchange tries further; any other result is the ending of the run.
      const std::int32_t r = ResponseTimeout(*collector_);
      Trace("        " + Counters());
      if (r != 1) EndRun(r);
    }
    if (clock_.now - start > kRunLimitMs) {
      run_.hang = true;
      Trace("the run goes on past ten minutes");
      break;
    }
  }
  // The port closes: what we wrote before still reaches the terminal, its answers go nowhere.
  if (heldToTerminal_) toTerminal_.push_back(InFlight{clock_.now, {*heldToTerminal_}});
  for (const InFlight& delivery : toTerminal_) {
    clock_.now = std::max(clock_.now, delivery.at);
    DeliverToTerminal(delivery, false);
  }
  collector_->port.device.reset();
  collector_.reset();
  run_.forgottenAfter = Forgotten();
  // A completed run must leave no record on the terminal and none missing from the output. Records
  // stored by an earlier run count as held here.
  if (run_.ending == 0 && !run_.hang) {
    for (int r = 0; r < recordCount_; ++r)
      if ((r >= run_.forgottenAfter) || !Holds(r)) completedMissing_ = true;
  }
  RunResult result = run_;
  // Kept for Holds, which in the next run must still know what this one stored.
  storedRuns_.push_back(run_.stored);
  run_ = RunResult{};
  clock_.now += 1000;
  return result;
}

Outcome Simulation::Run() {
  const RunResult first = CollectOnce(true);
  std::optional<RunResult> second;
  // Records left on the terminal are not lost if the next run brings them, and this is tested by
  // running it. After a run without an end there is no next one to try.
  if (Forgotten() < recordCount_ && !first.hang) {
    Trace("-- the next run, on a clean line");
    second = CollectOnce(false);
  }
  Outcome outcome = Judge(first, second);
  outcome.sendings = sendings_;
  return outcome;
}

// Turns the results into one verdict. A defect outranks everything, then a loss the line explains,
// then the outcomes without a loss; the order of the steps below keeps this ranking.
Outcome Simulation::Judge(const RunResult& first, const std::optional<RunResult>& second) {
  Outcome outcome;
  outcome.ending = first.ending;
  outcome.ackedNotHeld = ackedNotHeld_;
  outcome.completedMissing = completedMissing_;
  // The first reason is the one reported; later defects do not replace it.
  auto defect = [&outcome](const std::string& why) {
    if (outcome.verdict != Verdict::Defect) outcome.why = why;
    outcome.verdict = Verdict::Defect;
  };

  bool altered = false;
  bool storedAgain = false;
  std::vector<int> lost;
  const RunResult* runs[2] = {&first, second ? &*second : nullptr};
  for (int i = 0; i < 2 && runs[i]; ++i) {
    const RunResult& run = *runs[i];
    const std::string which = i == 0 ? "the run" : "the next run";
    if (run.hang) defect(which + " has no end");
    if (run.opens > 1) defect(which + " opened its output " + std::to_string(run.opens) + " times");
    // Within a run the indexes must rise. r1, r1 is reported as twice and r2, r1 as out of order,
    // while a gap such as r0, r2 passes here and is found by the search for lost records below.
    int previous = -1;
    for (const Stored& s : run.stored) {
      if (s.record < 0) {
        defect(which + " stored a line the terminal never sent");
        continue;
      }
      if (s.altered) altered = true;
      if (s.record <= previous) defect(which + " stored " + Name(s.record) + (s.record == previous ? " twice" : " out of order"));
      if (s.record < run.forgottenBefore) defect(which + " stored " + Name(s.record) + ", which an earlier run had collected");
      if (s.record >= run.forgottenAfter) {
        // Stored, but the terminal still holds it: it must come again.
        if (i == 0) storedAgain = true;
      }
      previous = s.record;
    }
    // Each record the terminal forgot during this run must have been stored by this same run.
    for (int r = run.forgottenBefore; r < run.forgottenAfter; ++r) {
      bool found = false;
      for (const Stored& s : run.stored) found = found || s.record == r;
      if (!found) lost.push_back(r);
    }
  }
  if (!badWrites_.empty()) defect("the collector wrote " + badWrites_.front());
  if (second) {
    // With no faults on the line there is no excuse: the second run must end completed and empty
    // the terminal.
    if (second->ending != 0 || second->forgottenAfter < recordCount_)
      defect("the next run, on a clean line, did not collect what the terminal still held (it ended " +
             std::to_string(second->ending) + ")");
  }

  if (!lost.empty()) {
    std::string names;
    for (int r : lost) names += (names.empty() ? "" : ", ") + Name(r);
    // The origin of the first wrongly forgotten record decides whether the line is to blame. If
    // the terminal forgot it on a genuine ACK of ours, or no wrong one was seen, the loss is a
    // defect.
    if (wrongForget_ && wrongForget_->origin.turned) {
      if (outcome.verdict != Verdict::Defect) outcome.verdict = Verdict::NakTurnedIntoAck;
    } else if (wrongForget_ && wrongForget_->origin.lineMade) {
      if (outcome.verdict != Verdict::Defect) outcome.verdict = Verdict::AckDoubled;
    } else {
      defect("lost " + names + (wrongForget_ ? " (the terminal forgot " + Name(wrongForget_->record) + " on our ACK of " +
                                                    (wrongForget_->origin.acknowledges < 0 ? std::string("nothing")
                                                                                           : Name(wrongForget_->origin.acknowledges)) + ")"
                                              : ""));
    }
    if (outcome.verdict != Verdict::Defect) outcome.why = "lost " + names;
  }
  if (outcome.verdict == Verdict::Clean) {
    // The run ended with an error although the terminal had handed over every record and finished
    // its transfer, so just the closing OVER can have failed to arrive.
    const bool overLost = first.ending != 0 && first.forgottenAfter == recordCount_ && terminal_.stats().transfersCompleted > 0;
    // One schedule can show several of these; the altered record is named first because it changes
    // the output.
    if (altered) outcome.verdict = Verdict::SwapAccepted;
    else if (overLost && !second) outcome.verdict = Verdict::OverLost;
    else if (storedAgain) outcome.verdict = Verdict::StoredAgainNextRun;
  }
  // An altered record stored counts as stored: the check-sum passed it.
  outcome.everyRecordOnce = first.ending == 0 && !first.hang && static_cast<int>(first.stored.size()) == recordCount_ &&
                            first.forgottenAfter == recordCount_ &&
                            (outcome.verdict == Verdict::Clean || outcome.verdict == Verdict::SwapAccepted);
  return outcome;
}

}  // namespace

// Writes the form ParseSchedule reads, so a printed schedule can be given back to --replay.
std::string FormatSchedule(const Schedule& schedule) {
  std::string text;
  for (const ScheduledFault& f : schedule)
    text += (text.empty() ? "" : ",") + std::to_string(f.message) + ":" + KindOf(f.fault).name;
  return text;
}

// Replaces what schedule held. On a false return it contains the items read before the bad one, so
// the caller must not use it.
bool ParseSchedule(const std::string& text, Schedule& schedule) {
  schedule.clear();
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    // Empty items are skipped, so "4:drop,,9:drop" is read as two faults.
    if (item.empty()) continue;
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    const std::optional<Fault> fault = FaultNamed(item.substr(colon + 1));
    int message = 0;
    // stoi throws both for a text without a leading number and for one too large for an int;
    // either makes the schedule unreadable.
    try {
      message = std::stoi(item.substr(0, colon));
    } catch (...) {
      return false;
    }
    // Messages count from 1, so 0 and negative numbers could never match one.
    if (!fault || message < 1) return false;
    schedule.push_back({message, *fault});
  }
  return true;
}

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::Defect: return "defect";
    case Verdict::NakTurnedIntoAck: return "(b) NAK turned into ACK";
    case Verdict::AckDoubled: return "(d) ACK doubled";
    case Verdict::SwapAccepted: return "(c) swap accepted";
    case Verdict::OverLost: return "(e) OVER lost";
    case Verdict::StoredAgainNextRun: return "(a) stored again next run";
    case Verdict::Clean: return "clean";
  }
  return "?";
}

// Everything is built anew for each schedule, so no run can influence another. Without a trace,
// trace is null and nothing is recorded.
Outcome RunSchedule(const Config& config, const Schedule& schedule, std::vector<std::string>* trace) {
  Simulation simulation(config, schedule, trace);
  return simulation.Run();
}

// Visits every schedule of at most config.faults faults once, beginning with the one that has
// none.
Tally Explore(const Config& config, const std::function<void(const Schedule&, const Outcome&)>& onEach) {
  std::vector<Fault> kinds = config.kinds;
  if (kinds.empty())
    for (const FaultKind& kind : FaultKinds()) kinds.push_back(kind.fault);
  Tally tally;
  Schedule schedule;
  // Runs the schedule as it stands, then extends it by one fault on a message from firstMessage
  // on. Because the message numbers only rise, 2:drop,5:drop is reached but never its reverse.
  std::function<void(int)> search = [&](int firstMessage) {
    const Outcome outcome = RunSchedule(config, schedule);
    ++tally.schedules;
    ++tally.verdicts[outcome.verdict];
    if (outcome.ackedNotHeld > 0) ++tally.ackedNotHeld;
    // A record lost by (b), (c) or (d) leaves nothing on the terminal to tell the collector.
    const bool explained = outcome.verdict == Verdict::NakTurnedIntoAck || outcome.verdict == Verdict::AckDoubled ||
                           outcome.verdict == Verdict::SwapAccepted;
    // Completed with records missing is counted only where the terminal could still have told the
    // collector about it.
    if (outcome.completedMissing && !explained) ++tally.completedMissing;
    if (schedule.size() == 1 && !outcome.everyRecordOnce && outcome.verdict != Verdict::OverLost) {
      ++tally.notCompletedOneFault;
      // The counters cover every schedule, while the examples kept are limited to 20 per list.
      if (tally.notCompleted.size() < 20) tally.notCompleted.emplace_back(schedule, outcome);
    }
    if (outcome.verdict == Verdict::Defect && tally.defects.size() < 20) tally.defects.emplace_back(schedule, outcome);
    if (onEach) onEach(schedule, outcome);
    if (static_cast<int>(schedule.size()) >= config.faults) return;
    // The messages are those of the run just made, not of a faultless one: a fault changes what is
    // sent after it, so the next fault has to be chosen from what really followed.
    for (int m = firstMessage; m <= static_cast<int>(outcome.sendings.size()); ++m) {
      const Sending& sending = outcome.sendings[static_cast<std::size_t>(m - 1)];
      for (Fault fault : kinds) {
        // A fault that cannot change this message would only repeat the schedule already run.
        if (!Apply(fault, sending.bytes, sending.record)) continue;
        schedule.push_back({m, fault});
        // Going on at m + 1 keeps it to one fault per message.
        search(m + 1);
        // The schedule is shared by all levels of the search, so the fault must come off before
        // the next is tried.
        schedule.pop_back();
      }
    }
  };
  search(1);
  return tally;
}

}  // namespace explore

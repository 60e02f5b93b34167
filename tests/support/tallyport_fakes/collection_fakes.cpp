/*
 * Lets a collection run play out in a test without hardware, registry or screen. A run opens a
 * port through FakeSerialPorts and gets a Lent wrapper, which forwards to a ScriptedPort that logs
 * requests and serves queued chunks. Notices and timers gather in FakeWindow until RunWindow,
 * RunWindowForReal or FinishWaits hands them to the window's logic on the calling thread. Time
 * comes from `tickClock`, which VirtualClock replaces while it lives. The port, output and window
 * guard their records with a mutex, since a receiver thread may use them while the test looks on.
 */
#include "collection_fakes.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "collection_run.h"
#include "port_access.h"
#include "receive_window.h"

namespace testsupport {

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Show(const Bytes& bytes) {
  std::string s;
  for (std::uint8_t b : bytes) {
    // A backslash takes the hex branch and shows as \x5C, so a \r in the result can only stand for
    // a carriage return.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      s += static_cast<char>(b);
    } else if (b == '\r') {
      s += "\\r";
    } else {
      char cell[8];
      std::snprintf(cell, sizeof cell, "\\x%02X", b);
      s += cell;
    }
  }
  return s;
}

// The constructing thread becomes the owner, the one whose pauses move time, so build the clock on
// the thread that runs the test.
VirtualClock::VirtualClock() : owner_(std::this_thread::get_id()), installed_(tickClock, *this) {}

void VirtualClock::Pause(std::uint32_t ms) {
  if (std::this_thread::get_id() == owner_) now_ += ms;
  else std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {
std::string Describe(const LineSettings& s) {
  char text[128];
  std::snprintf(text, sizeof text, "settings %u %u/%u/%u dtr=%u rts=%u cts=%d x=%d abort=%d", s.baudRate, s.byteSize,
                s.parity, s.stopBits, s.dtrControl, s.rtsControl, s.outxCtsFlow, s.outX, s.abortOnError);
  return text;
}
}  // namespace

bool ScriptedPort::ReadSettings(LineSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Line() gives `asFound` until the first WriteSettings and the last written settings after it.
  settings = Line();
  return true;
}

bool ScriptedPort::WriteSettings(const LineSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  current_ = settings;
  written_ = true;
  log_.push_back(Describe(settings));
  return true;
}

bool ScriptedPort::SetTimeouts(const PortTimeouts& t) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto show = [](std::uint32_t v) { return v == kMaxDword ? std::string("MAXDWORD") : std::to_string(v); };
  char text[96];
  std::snprintf(text, sizeof text, "timeouts %s,%s,%u,%u,%u", show(t.readInterval).c_str(),
                show(t.readMultiplier).c_str(), t.readConstant, t.writeMultiplier, t.writeConstant);
  log_.push_back(text);
  return true;
}

bool ScriptedPort::SetBufferSizes(std::uint32_t in, std::uint32_t out) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back("buffers " + std::to_string(in) + "/" + std::to_string(out));
  return true;
}

bool ScriptedPort::Purge(unsigned flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  char text[32];
  std::snprintf(text, sizeof text, "purge 0x%X", flags);
  log_.push_back(text);
  return true;
}

bool ScriptedPort::CreateEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back("events");
  // The request is logged even when it is set to fail, so a test can see the attempt.
  return !eventsFail;
}

void ScriptedPort::CloseEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back("close events");
}

Transfer ScriptedPort::Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Bytes written(bytes, bytes + count);
  log_.push_back("write " + Show(written) + " @" + std::to_string(Line().baudRate) +
                 " rts=" + std::to_string(Line().rtsControl));
  // Checked after logging, so a failed write still shows in the log, but it sets no completion
  // signal and gets no answer.
  if (writesFail || unplugged_) return {Transfer::Failed, 0};
  writeSignalled_ = true;
  if (responder) {
    // The responder runs with mutex_ held, and std::mutex is not recursive: it must return its
    // answer rather than call Incoming, Log or another locking method of this port.
    Bytes answer = responder(written, Line());
    if (!answer.empty()) incoming_.push_back(std::move(answer));
  }
  return {Transfer::Done, count};
}

Transfer ScriptedPort::Read(std::uint8_t* buffer, std::uint32_t size, std::uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Comes before the queue is looked at, so chunks still waiting when the port is unplugged are
  // not delivered.
  if (unplugged_) return {Transfer::Failed, 0};
  if (incoming_.empty()) return {Transfer::Done, 0};
  Bytes& chunk = incoming_.front();
  // A read takes from one chunk only and leaves the rest at the front. A chunk of 10 bytes read
  // with size 4 comes out as 4, 4 and 2 bytes, even when another chunk is waiting.
  const std::uint32_t n = chunk.size() < size ? static_cast<std::uint32_t>(chunk.size()) : size;
  std::memcpy(buffer, chunk.data(), n);
  chunk.erase(chunk.begin(), chunk.begin() + n);
  if (chunk.empty()) incoming_.pop_front();
  return {readStatus, n};
}

bool ScriptedPort::WaitWriteCompleted(std::uint32_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool was = writeSignalled_;
  // Asking uses up the signal: a second wait returns false until another write succeeds. Two
  // writes before one wait leave a single signal.
  writeSignalled_ = false;
  return was;
}

void ScriptedPort::Incoming(const Bytes& chunk) {
  std::lock_guard<std::mutex> lock(mutex_);
  incoming_.push_back(chunk);
}

std::vector<std::string> ScriptedPort::Log() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::vector<std::string> ScriptedPort::Writes() {
  std::vector<std::string> writes;
  // Cuts the shown bytes out of each write entry. In "write READ\r @115200 rts=1" the " @" is at
  // 12, so 12 - 6 = 6 characters are kept from position 6: READ\r, with the return as two
  // characters.
  for (const std::string& line : Log())
    if (line.rfind("write ", 0) == 0) writes.push_back(line.substr(6, line.find(" @") - 6));
  return writes;
}

LineSettings ScriptedPort::Current() {
  std::lock_guard<std::mutex> lock(mutex_);
  return Line();
}

namespace {

// What a run holds of a scripted port: every call goes to the port, which
// stays with the test when the run closes its device.
class Lent : public SerialDevice {
 public:
  explicit Lent(ScriptedPort& port) : port_(port) {}
  // The port must still exist here, which holds as long as the FakeSerialPorts that owns it
  // outlives the run.
  ~Lent() override { port_.Note("closed"); }
  bool ReadSettings(LineSettings& s) override { return port_.ReadSettings(s); }
  bool WriteSettings(const LineSettings& s) override { return port_.WriteSettings(s); }
  bool SetTimeouts(const PortTimeouts& t) override { return port_.SetTimeouts(t); }
  bool SetBufferSizes(std::uint32_t in, std::uint32_t out) override { return port_.SetBufferSizes(in, out); }
  bool Purge(unsigned flags) override { return port_.Purge(flags); }
  bool IsCharacterDevice() override { return port_.IsCharacterDevice(); }
  bool CreateEvents() override { return port_.CreateEvents(); }
  void CloseEvents() override { port_.CloseEvents(); }
  Transfer Write(const std::uint8_t* b, std::uint32_t n, std::uint32_t ms) override { return port_.Write(b, n, ms); }
  Transfer Read(std::uint8_t* b, std::uint32_t n, std::uint32_t ms) override { return port_.Read(b, n, ms); }
  bool WaitWriteCompleted(std::uint32_t ms) override { return port_.WaitWriteCompleted(ms); }
  void CancelTransfers() override { port_.CancelTransfers(); }

 private:
  ScriptedPort& port_;
};

}  // namespace

std::unique_ptr<SerialDevice> FakeSerialPorts::Open(const std::string& name) {
  opened.push_back(name);
  if (!next_) return nullptr;
  ScriptedPort* port = next_;
  // A prepared port serves one Open. Later calls record the name and return null until Next
  // prepares another.
  next_ = nullptr;
  return std::make_unique<Lent>(*port);
}

ScriptedPort& FakeSerialPorts::Next() {
  // Held by pointer, so references returned earlier stay valid when the vector grows.
  devices_.push_back(std::make_unique<ScriptedPort>());
  next_ = devices_.back().get();
  return *next_;
}

void ScriptedPort::Note(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(text);
}

void ScriptedPort::Unplug() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Logged under the same lock that sets the flag, so any write entry after "unplugged" belongs to
  // a write that failed.
  log_.push_back("unplugged");
  unplugged_ = true;
}

RegistryReader::Key FakeRegistry::OpenKey(const std::string& path) {
  if (!dwords.count(path) && !strings.count(path)) return 0;
  handles_.push_back(path);
  ++openKeys;
  // The size after the push is the handle, so the first key is 1 and 0 stays free to mean that the
  // path does not exist.
  return handles_.size();
}

bool FakeRegistry::ReadDword(Key key, const std::string& name, std::uint32_t& value) {
  const auto& values = dwords[handles_.at(key - 1)];
  const auto it = values.find(name);
  if (it == values.end()) return false;
  value = it->second;
  return true;
}

bool FakeRegistry::ReadString(Key key, const std::string& name, std::size_t limit, std::string& value) {
  const auto& values = strings[handles_.at(key - 1)];
  const auto it = values.find(name);
  // A string longer than `limit` counts as missing: nothing is truncated and `value` keeps what it
  // had.
  if (it == values.end() || it->second.size() > limit) return false;
  value = it->second;
  return true;
}

// Only the count changes, so `openKeys` is back at 0 once closes match successful opens.
void FakeRegistry::CloseKey(Key) { --openKeys; }

void ListSerialPorts(FakeRegistry& registry, const std::vector<std::string>& ports) {
  const std::string enumKey = "SYSTEM\\CurrentControlSet\\Services\\serenum\\Enum";
  registry.dwords[enumKey]["Count"] = static_cast<std::uint32_t>(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const std::string instance = "Serenum\\PNP0501\\" + std::to_string(i);
    // For ports {"COM3"}, Count is 1, value "0" names the instance Serenum\PNP0501\0, and the
    // PortName under that instance's Device Parameters is COM3. A reader has to follow both steps
    // to reach the name.
    registry.strings[enumKey][std::to_string(i)] = instance;
    registry.strings["SYSTEM\\CurrentControlSet\\Enum\\" + instance + "\\Device Parameters"]["PortName"] = ports[i];
  }
}

namespace {

// Delivers what is waiting for the window's thread: the receiver's notices,
// then a RetryStart. False when nothing was waiting.
bool DeliverMessages(FakeWindow& window) {
  const std::vector<ReceiverNotice> notices = window.TakeNotices();
  for (const ReceiverNotice& n : notices) {
    // Once a notice has ended the window, the remaining ones are dropped. True sends the caller
    // round its loop again, where it sees `ended`.
    if (window.ended) return true;
    window.logic.Notice(n);
  }
  if (!window.ended && window.TakeRetryStart()) {
    window.logic.Start();
    return true;
  }
  return !notices.empty();
}

}  // namespace

void RunWindowForReal(FakeWindow& window, std::uint32_t ms) {
  const std::uint32_t end = tickClock->Now() + ms;
  // The signed difference stays right when the 32-bit tick count wraps: with `end` at 0x10 and now
  // at 0xFFFFFFF0, it gives 32 ms left.
  while (!window.ended && static_cast<std::int32_t>(end - tickClock->Now()) > 0) {
    if (DeliverMessages(window)) continue;
    int id = 0;
    std::uint32_t due = 0;
    if (window.NextTimer(id, due) && static_cast<std::int32_t>(due - tickClock->Now()) <= 0) window.logic.Timer(id);
    else std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void FinishWaits(FakeWindow& window) {
  std::uint32_t due = 0;
  // Firing does not disarm a timer here. The loop ends when the logic has killed the step timer or
  // the window has ended, and a re-armed timer is simply waited for again.
  while (!window.ended && window.Due(kStepTimer, due)) {
    const auto left = static_cast<std::int32_t>(due - tickClock->Now());
    if (left > 0) tickClock->Pause(static_cast<std::uint32_t>(left));
    window.logic.Timer(kStepTimer);
  }
}

std::int32_t OpenPortStepping(PortState& port, const CollectorSettings& settings) {
  std::int32_t r = OpenPort(port, settings);
  std::uint32_t wait = 0;
  // The first continuation runs without a pause. From then on, each pause takes the wait that the
  // previous call left in `wait`.
  if (r == kLinkPending) r = ContinueOpenPort(port, nullptr, wait);
  for (; r == kLinkPending; r = ContinueOpenPort(port, nullptr, wait)) tickClock->Pause(wait);
  return r;
}

void StartWindow(FakeWindow& window) {
  window.logic.Start();
  FinishWaits(window);
}

void RunWindow(FakeWindow& window, VirtualClock& clock, std::uint32_t ms) {
  const std::uint32_t end = clock.Now() + ms;
  while (!window.ended) {
    if (DeliverMessages(window)) continue;
    std::uint32_t step = 0;
    // A step wait is played to its end even if that carries the clock past `end`, and it goes
    // ahead of other timers that may be due sooner.
    if (window.waitsInPlace && window.Due(kStepTimer, step)) {
      FinishWaits(window);
      continue;
    }
    int id = 0;
    std::uint32_t due = 0;
    // From 1000000 with `ms` 500, a timer due at 1000200 moves the clock by 200 and fires. If the
    // next is due at 1000700, the clock goes on to 1000500 and the call returns, so consecutive
    // calls add up exactly.
    if (!window.NextTimer(id, due) || static_cast<std::int32_t>(due - end) > 0) {
      // The clock may already be past `end` after a step wait; without the test, the unsigned
      // difference would wrap into a huge advance.
      if (static_cast<std::int32_t>(end - clock.Now()) > 0) clock.Advance(end - clock.Now());
      return;
    }
    if (static_cast<std::int32_t>(due - clock.Now()) > 0) clock.Advance(due - clock.Now());
    window.logic.Timer(id);
  }
}

std::int32_t RecordingOutput::Open(CollectionRun&) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++opens_;
  return openResult;
}

std::int32_t RecordingOutput::Emit(CollectionRun&, const std::uint8_t* data, std::int32_t length) {
  // Called before the lock is taken, so the hook may itself call Records, Opens or Closes without
  // deadlock.
  if (onEmit) onEmit();
  std::lock_guard<std::mutex> lock(mutex_);
  // A negative result stores nothing; zero and positive results keep the record.
  if (emitResult < 0) return emitResult;
  records_.emplace_back(data, data + length);
  return emitResult;
}

void RecordingOutput::Close(CollectionRun&) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++closes_;
}

int RecordingOutput::Closes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return closes_;
}

std::vector<std::string> RecordingOutput::Records() {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

int RecordingOutput::Opens() {
  std::lock_guard<std::mutex> lock(mutex_);
  return opens_;
}

void FakeWindow::SetItemText(int id, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[id] = text;
  // Counts writes, not changes: setting the same text twice adds two.
  ++textWrites_[id];
}

int FakeWindow::TextWrites(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return textWrites_[id];
}

std::string FakeWindow::ItemText(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_[id];
}

void FakeWindow::ShowItem(int id, bool show) {
  std::lock_guard<std::mutex> lock(mutex_);
  visible_[id] = show;
}

bool FakeWindow::Visible(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  return visible_[id];
}

void FakeWindow::SetTimer(int id, std::uint32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Arming an armed timer replaces both its span and its due time, so the wait starts afresh.
  timers_[id] = {ms, tickClock->Now() + ms};
}

void FakeWindow::KillTimer(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(id);
}

std::int64_t FakeWindow::Timer(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = timers_.find(id);
  // Gives the span it was armed with, not the time left. The 64-bit result keeps -1 apart from
  // every 32-bit span.
  return it == timers_.end() ? -1 : static_cast<std::int64_t>(it->second.first);
}

bool FakeWindow::NextTimer(int& id, std::uint32_t& due) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool found = false;
  for (const auto& [timer, armed] : timers_) {
    // The strict comparison leaves the lower id first when two timers are due together, since the
    // map runs in id order.
    if (!found || static_cast<std::int32_t>(armed.second - due) < 0) {
      id = timer;
      due = armed.second;
      found = true;
    }
  }
  return found;
}

bool FakeWindow::Due(int id, std::uint32_t& due) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  due = it->second.second;
  return true;
}

bool FakeWindow::TakeRetryStart() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (retryStarts_ == 0) return false;
  --retryStarts_;
  return true;
}

void FakeWindow::End(int result) {
  Record("end " + std::to_string(result));
  // Zero means open, so a window ended with result 0 would go on being treated as open by the
  // loops.
  ended = result;
}

void FakeWindow::PostRetryStart() {
  // Record locks mutex_ itself, so it has to finish before the lock below is taken.
  Record("post RetryStart");
  std::lock_guard<std::mutex> lock(mutex_);
  ++retryStarts_;
}

void FakeWindow::Post(const ReceiverNotice& notice) {
  std::lock_guard<std::mutex> lock(mutex_);
  notices_.push_back(notice);
}

std::vector<ReceiverNotice> FakeWindow::TakeNotices() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ReceiverNotice> taken;
  // The swap empties the queue under the lock, so the caller can handle the notices unlocked while
  // new ones are posted for the next round.
  taken.swap(notices_);
  return taken;
}

void FakeWindow::Record(const std::string& action) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.push_back(action);
}

std::vector<std::string> FakeWindow::Actions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return actions_;
}

void ReceiverReads(CollectionRun& run, const Bytes& bytes) {
  ReceiveBytes(run, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

ScriptedRun::ScriptedRun(FakeWindow& window, const CollectorSettings& settings)
    : CollectionRun(settings, &window, 1) {
  auto device = std::make_unique<ScriptedPort>();
  // Taken before the move, which hands the port to the run. The pointer is good only while the run
  // keeps this device.
  terminal = device.get();
  port.device = std::move(device);
  state.receiverRunning = true;
}

}  // namespace testsupport

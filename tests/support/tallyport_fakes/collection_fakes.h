#pragma once
// Fakes for the seams of a collection run: virtual time, a scripted serial
// port that records what it was asked, serial ports to open, a registry of a
// few keys, the record output and the receive window. Each puts itself in
// place for its lifetime.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "exchange.h"
#include "receive_window.h"
#include "receive_window_host.h"
#include "registry.h"
#include "serial_device.h"
#include "tallyport_fakes.h"

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;
Bytes B(const std::string& text);
// Bytes as text, control bytes and bytes above 0x7E as \xNN.
std::string Show(const Bytes& bytes);

// Time moves only when the test's thread pauses or the test says so. The
// pauses of other threads (a receiver reading a scripted port) leave it
// alone and only yield for a moment of real time.
class VirtualClock : public TickClock {
 public:
  VirtualClock();
  std::uint32_t Now() override { return now_; }
  void Pause(std::uint32_t ms) override;
  void Advance(std::uint32_t ms) { now_ += ms; }

 private:
  std::atomic<std::uint32_t> now_{1000000};
  std::thread::id owner_;
  ScopedReplacement<TickClock> installed_;
};

// A serial port that keeps a log of every request ("write READ\r @115200
// rts=1", "settings ...", "purge 0x4") and answers reads from a queue, which
// a responder may fill in reply to each write.
class ScriptedPort : public SerialDevice {
 public:
  bool ReadSettings(LineSettings& settings) override;
  bool WriteSettings(const LineSettings& settings) override;
  bool SetTimeouts(const PortTimeouts& timeouts) override;
  bool SetBufferSizes(std::uint32_t in, std::uint32_t out) override;
  bool Purge(unsigned flags) override;
  bool IsCharacterDevice() override { return isCharacterDevice; }
  bool CreateEvents() override;
  void CloseEvents() override;
  Transfer Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t deadlineMs) override;
  Transfer Read(std::uint8_t* buffer, std::uint32_t size, std::uint32_t deadlineMs) override;
  bool WaitWriteCompleted(std::uint32_t ms) override;
  void CancelTransfers() override {}

  // A note in the log ("closed").
  void Note(const std::string& text);
  // The device goes away, as an adapter pulled out: from now on every read
  // and write fails. Safe while a receiver reads.
  void Unplug();

  // Bytes the next reads return, one chunk per read.
  void Incoming(const Bytes& chunk);
  void Incoming(const std::string& chunk) { Incoming(B(chunk)); }
  std::vector<std::string> Log();
  std::vector<std::string> Writes();  // the texts written, in order
  LineSettings Current();

  // Set before use.
  LineSettings asFound{9600, 7, 2, 2, 2, 2, true, true, true};
  bool isCharacterDevice = true;
  bool eventsFail = false;
  bool writesFail = false;
  Transfer::Status readStatus = Transfer::Done;  // Late: chunks come as a cancelled read's bytes
  std::function<Bytes(const Bytes& written, const LineSettings& line)> responder;

 private:
  LineSettings Line() const { return written_ ? current_ : asFound; }  // under mutex_
  std::mutex mutex_;
  LineSettings current_;
  bool written_ = false;
  std::deque<Bytes> incoming_;
  std::vector<std::string> log_;
  bool writeSignalled_ = false;
  bool unplugged_ = false;
};

// Hands out the next device and remembers the names it was asked for. The
// scripted ports outlive their runs, so a test can read their logs after
// the run closed them ("closed" ends the log then).
class FakeSerialPorts : public SerialPorts {
 public:
  FakeSerialPorts() : installed_(serialPorts, *this) {}
  std::unique_ptr<SerialDevice> Open(const std::string& name) override;
  ReadMode ReadModeHere() override { return readMode; }
  // The device the next Open returns; none: the port cannot be opened.
  ScriptedPort& Next();

  std::vector<std::string> opened;
  ReadMode readMode = ReadMode::Documented;

 private:
  std::vector<std::unique_ptr<ScriptedPort>> devices_;
  ScriptedPort* next_ = nullptr;
  ScopedReplacement<SerialPorts> installed_;
};

// HKEY_LOCAL_MACHINE as a few keys with DWORD and string values.
class FakeRegistry : public RegistryReader {
 public:
  FakeRegistry() : installed_(registry, *this) {}
  Key OpenKey(const std::string& path) override;
  bool ReadDword(Key key, const std::string& name, std::uint32_t& value) override;
  bool ReadString(Key key, const std::string& name, std::size_t limit, std::string& value) override;
  void CloseKey(Key key) override;

  std::map<std::string, std::map<std::string, std::uint32_t>> dwords;
  std::map<std::string, std::map<std::string, std::string>> strings;
  int openKeys = 0;

 private:
  std::vector<std::string> handles_;  // key - 1 indexes this
  ScopedReplacement<RegistryReader> installed_;
};

// Records what the exchange stored, and fails on demand.
class RecordingOutput : public RecordOutput {
 public:
  RecordingOutput() : installed_(recordOutput, *this) {}
  std::int32_t Open(CollectionRun& run) override;
  std::int32_t Emit(CollectionRun& run, const std::uint8_t* data, std::int32_t length) override;
  void Close(CollectionRun& run) override;
  std::vector<std::string> Records();
  int Opens();
  int Closes();

  std::int32_t openResult = 1;
  std::int32_t emitResult = 1;
  std::function<void()> onEmit;  // runs while a record is emitted

 private:
  std::mutex mutex_;
  int opens_ = 0;
  int closes_ = 0;
  std::vector<std::string> records_;
  ScopedReplacement<RecordOutput> installed_;
};

// A receive window without a screen: it keeps the texts and visibility of its
// controls, its armed timers, what it was asked, and the notices posted to
// it until the test delivers them to its logic, the program's own.
class FakeWindow : public ReceiveWindowHost {
 public:
  void SetItemText(int id, const std::string& text) override;
  std::string ItemText(int id) override;
  void ShowItem(int id, bool show) override;
  void Repaint() override { Record("repaint"); }
  void SetTimer(int id, std::uint32_t ms) override;
  void KillTimer(int id) override;
  void End(int result) override;
  void Minimize() override { Record("minimize"); }
  void ActivateWindowBelow() override { Record("activate below"); }
  void ShowIrInitDialog(bool show) override { Record(show ? "ir dialog shown" : "ir dialog gone"); }
  void PostRetryStart() override;
  WindowHandle Handle() override { return this; }
  void Post(const ReceiverNotice& notice) override;

  std::vector<ReceiverNotice> TakeNotices();
  bool Visible(int id);
  // How often the control's text was written.
  int TextWrites(int id);
  // Milliseconds the timer was armed with; -1 when it is not armed.
  std::int64_t Timer(int id);
  // The timer due first (virtual time) and when; false when none is armed.
  bool NextTimer(int& id, std::uint32_t& due);
  // When the timer is due (virtual time); false when it is not armed.
  bool Due(int id, std::uint32_t& due);
  std::vector<std::string> Actions();
  bool TakeRetryStart();

  int ended = 0;  // the result the window ended with, 0 while open
  // RunWindow lets a wait of the run (the step timer) pass at once, whatever
  // span it was asked to play, as the handler that waited in place did; a
  // test of what happens during a wait clears it.
  bool waitsInPlace = true;
  ProgramContext context;  // the program's, as start-up hands it to the window
  ReceiveWindowLogic logic{*this, context};

 private:
  void Record(const std::string& action);
  std::mutex mutex_;
  std::map<int, std::string> texts_;
  std::map<int, int> textWrites_;
  std::map<int, bool> visible_;
  std::map<int, std::pair<std::uint32_t, std::uint32_t>> timers_;  // id: armed with, due at
  std::vector<ReceiverNotice> notices_;
  int retryStarts_ = 0;
  std::vector<std::string> actions_;
};

// Plays the receive window's message loop on virtual time: delivers the
// receiver's notices and RetryStart messages, lets a wait of the run pass
// (waitsInPlace), then fires the timer due first, until the window has ended
// or `ms` of virtual time have passed.
void RunWindow(FakeWindow& window, VirtualClock& clock, std::uint32_t ms);
// The same on real time, for runs whose receiver reads a real device: the
// test's thread plays the window's thread until the window has ended or
// `ms` have passed.
void RunWindowForReal(FakeWindow& window, std::uint32_t ms);

// Starts the window and lets each wait of the start pass (its step timer
// fires when due), as the program's start did while it waited in place.
void StartWindow(FakeWindow& window);
void FinishWaits(FakeWindow& window);

// OpenPort, with a cradle's set-up run to its end: each wait it asks for
// passes on the clock, as the window's step timer lets it.
std::int32_t OpenPortStepping(PortState& port, const CollectorSettings& settings);

// Lists `ports` under the serial enumerator as devices with these PortNames.
void ListSerialPorts(FakeRegistry& registry, const std::vector<std::string>& ports);

// What the receiver of `run` does with bytes it read from the terminal (the
// receiver's own step).
void ReceiverReads(CollectionRun& run, const Bytes& bytes);

// A run's exchange on a scripted port, as the start of a run leaves it: the
// settings given, the receiver running (no thread), its notices to `window`.
class ScriptedRun : public CollectionRun {
 public:
  explicit ScriptedRun(FakeWindow& window, const CollectorSettings& settings = {});
  ScriptedPort* terminal;  // the run's port
};

// Every fake a receive window's run reaches, for a test fixture to hold.
struct ReceiveWindowFakes {
  DriveFolder drives;
  VirtualClock clock;
  FakeSerialPorts ports;
  FakeRegistry registry;
  FakeMessageBoxes boxes;
  RecordingOutput output;
  FakeWindow window;
  // The settings the window's runs start with.
  CollectorSettings& settings = window.context.settings;

  // Lets the window's timers run for `ms` of virtual time.
  void RunFor(std::uint32_t ms) { RunWindow(window, clock, ms); }
  // Bytes the receiver of the window's run reads; none without a run.
  void Terminal(const Bytes& bytes) {
    if (CollectionRun* run = window.logic.CurrentRun()) ReceiverReads(*run, bytes);
  }
  void Terminal(const std::string& text) { Terminal(B(text)); }
};

}  // namespace testsupport

#include "collection_run.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "clock.h"
#include "errors.h"
#include "exchange.h"
#include "open_link.h"
#include "output.h"
#include "port_access.h"
#include "settings.h"
#include "tapi_line.h"

namespace {

constexpr std::uint32_t kReadSize = 1024;
// Time for the receiver to be reading before the first message goes out.
constexpr std::uint32_t kReceiverStartMs = 300;

// The receiver: a thread that waits at its gate until it is resumed, so the
// modem links can create it before their call is connected. One that is
// released before it was resumed ends without running.
class ReceiverThread {
 public:
  bool Create() {
    Release();
    state_ = State::Held;
    try {
      thread_ = std::thread([this] {
        if (WaitAtGate()) ReceiverLoop();
      });
    } catch (const std::system_error&) {
      state_ = State::None;
      return false;
    }
    return true;
  }

  void Resume() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ != State::Held) return;
      state_ = State::Running;
    }
    gate_.notify_all();
  }

  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (state_ == State::Held) state_ = State::Dropped;
    }
    gate_.notify_all();
    if (thread_.joinable()) thread_.join();
    state_ = State::None;
  }

 private:
  enum class State { None, Held, Running, Dropped };

  bool WaitAtGate() {
    std::unique_lock<std::mutex> lock(mutex_);
    gate_.wait(lock, [this] { return state_ != State::Held; });
    return state_ == State::Running;
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable gate_;
  State state_ = State::None;
};

ReceiverThread receiverThread;

// The line is open: the receiver starts, and reads at once unless a modem's
// call must come first.
std::int32_t LinkedRun(std::int32_t linked, std::uint32_t& wait) {
  if (linked == kLinkPending || linked < 0) return linked;
  if (!StartReceiver()) return errors::kStartReceiver;
  if (!IsModemInterface(settings.interfaceType)) ResumeReceiver();
  wait = kReceiverStartMs;
  return 1;
}

}  // namespace

std::int32_t StartCollection(LinkDisplay& display, LinkEvents& events, RunNotices& notices,
                             const ProgramContext& context, std::uint32_t& wait) {
  ResetCollectionState();
  BeginOutput();
  ++collection.run;
  collection.notices = &notices;
  return LinkedRun(OpenLink(display, events, context, wait), wait);
}

std::int32_t ContinueCollection(LinkDisplay& display, std::uint32_t& wait) {
  return LinkedRun(ContinueLink(display, wait), wait);
}

std::int32_t StartReceiver() {
  collection.receiverRunning = true;
  if (receiverThread.Create()) return 1;
  collection.receiverRunning = false;
  return 0;
}

void ResumeReceiver() { receiverThread.Resume(); }

std::int32_t AskForRecordsAfterCall() {
  return SendToTerminal("READ\r", PollPeriod()) ? 1 : errors::kWritePort;
}

bool ReceiveBytes(const std::uint8_t* bytes, std::int32_t count) {
  const std::int32_t r = CollectBytes(bytes, count);
  if (r > 0) return true;
  if (r == errors::kRecordCut || r == errors::kFocusMoved) {
    // Neither counted nor acknowledged: it is the record after the last counted one.
    std::lock_guard<std::mutex> lock(collection.lock);
    collection.cutRecord = collection.recordCount + 1;
    collection.cutReason = r;
  }
  collection.receiverRunning = false;
  NotifyReceiveWindow(r == 0 ? ReceiverNotice::RunComplete : ReceiverNotice::RunFailed, r);
  return false;
}

void ReceiverLoop() {
  SerialDevice* device = port.device.get();
  if (!device) return;
  device->Purge(kPurgeRxClear);
  // Nothing to read before the first message has gone out.
  bool written = false;
  while (collection.receiverRunning && !written) {
    written = device->WaitWriteCompleted(5);
    if (!written) tickClock->Pause(10);
  }
  const bool modem = IsModemInterface(settings.interfaceType);
  const std::uint32_t cycle = ReadCycleMs(settings.interfaceType);
  std::uint8_t buffer[kReadSize + 1];
  while (collection.receiverRunning) {
    std::memset(buffer, 0, sizeof buffer);
    // The read returns as soon as bytes are there, so a line is answered as
    // soon as its CR is in; on a silent line it takes the whole cycle.
    const std::uint32_t started = tickClock->Now();
    const Transfer read = device->Read(buffer, kReadSize, cycle);
    if (!collection.receiverRunning) break;
    if (read.status == Transfer::Failed) {
      // The device is gone (an adapter pulled out): the window learns it now
      // rather than from the time-outs, and may wait for the port to return.
      collection.receiverRunning = false;
      NotifyReceiveWindow(ReceiverNotice::RunFailed, errors::kReadPort);
      break;
    }
    if (read.bytes > 0) {
      ReceiveBytes(buffer, static_cast<std::int32_t>(read.bytes));
      continue;
    }
    // Silence keeps the cycle, also on a device that returned early with
    // nothing: what counts cycles or waits for silence sees them as ever.
    const std::uint32_t elapsed = tickClock->Now() - started;
    if (elapsed < cycle) tickClock->Pause(cycle - elapsed);
    if (modem) tickClock->Pause(10);
  }
  device->Purge(kPurgeTxAbort | kPurgeRxAbort);
}

void StopReceiver() {
  collection.receiverRunning = false;
  // Wake a receiver that waits for the port, then wait for its end: nothing
  // it uses may be released before.
  if (port.device) port.device->CancelTransfers();
  receiverThread.Release();
}

std::uint32_t CloseCollection() {
  StopReceiver();
  // What the receiver posted or armed belongs to a run that is over.
  DisarmResponseTimer();
  ++collection.run;
  collection.notices = nullptr;
  if (settings.interfaceType == InterfaceType::ModemTapi) ShutdownTapi(tapiLine);
  if (port.device) port.device->CloseEvents();
  recordOutput->Close();
  port.cradle.reset();
  std::uint32_t wait = 0;
  if (port.device) {
    port.device.reset();
    if (settings.interfaceType == InterfaceType::ModemCom) wait = 500;
  }
  port.dcb = LineSettings{};
  return wait;
}

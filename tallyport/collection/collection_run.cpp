#include "collection_run.h"

#include <cstring>
#include <mutex>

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
// A Hayes modem's time to hang up once its port is closed.
constexpr std::uint32_t kModemHangUpMs = 500;

// The line is open: the receiver starts, and reads at once unless a modem's
// call must come first.
std::int32_t LinkedRun(CollectionRun& run, std::int32_t linked, std::uint32_t& wait) {
  if (linked == kLinkPending || linked < 0) return linked;
  if (!StartReceiver(run)) return errors::kStartReceiver;
  if (!IsModemInterface(run.settings.interfaceType)) ResumeReceiver(run);
  wait = kReceiverStartMs;
  return 1;
}

}  // namespace

CollectionRun::CollectionRun(const CollectorSettings& runSettings, RunNotices* runNotices, std::uint32_t runNumber)
    : settings(runSettings), number(runNumber), notices(runNotices), started(localClock->Now()) {
  output.fileName = settings.fileName;
}

CollectionRun::~CollectionRun() {
  StopReceiver(*this);
  // What the receiver armed belongs to a run that is over.
  DisarmResponseTimer(*this);
  if (settings.interfaceType == InterfaceType::ModemTapi) ShutdownTapi(tapiLine);
  if (port.device) port.device->CloseEvents();
  recordOutput->Close(*this);
  port.setUp.reset();
  port.device.reset();
}

std::uint32_t QuietAfterClose(const CollectionRun& run) {
  return run.port.device && run.settings.interfaceType == InterfaceType::ModemCom ? kModemHangUpMs : 0;
}

std::int32_t StartCollection(CollectionRun& run, LinkDisplay& display, LinkEvents& events,
                             const ProgramContext& context, std::uint32_t& wait) {
  return LinkedRun(run, OpenLink(run.port, run.tapiLine, run.settings, display, events, context, wait), wait);
}

std::int32_t ContinueCollection(CollectionRun& run, LinkDisplay& display, std::uint32_t& wait) {
  return LinkedRun(run, ContinueLink(run.port, run.settings, display, wait), wait);
}

std::int32_t StartReceiver(CollectionRun& run) {
  run.state.receiverRunning = true;
  if (run.receiver.Create([&run] { ReceiverLoop(run); })) return 1;
  run.state.receiverRunning = false;
  return 0;
}

void ResumeReceiver(CollectionRun& run) { run.receiver.Resume(); }

std::int32_t AskForRecordsAfterCall(CollectionRun& run) {
  return SendToTerminal(run, "READ\r", PollPeriod(run.settings)) ? 1 : errors::kWritePort;
}

bool ReceiveBytes(CollectionRun& run, const std::uint8_t* bytes, std::int32_t count) {
  const std::int32_t r = CollectBytes(run, bytes, count);
  if (r > 0) return true;
  if (r == errors::kRecordCut || r == errors::kFocusMoved) {
    // Neither counted nor acknowledged: it is the record after the last counted one.
    std::lock_guard<std::mutex> lock(run.state.lock);
    run.state.cutRecord = run.state.recordCount + 1;
    run.state.cutReason = r;
  }
  run.state.receiverRunning = false;
  NotifyReceiveWindow(run, r == 0 ? ReceiverNotice::RunComplete : ReceiverNotice::RunFailed, r);
  return false;
}

void ReceiverLoop(CollectionRun& run) {
  SerialDevice* device = run.port.device.get();
  if (!device) return;
  device->Purge(kPurgeRxClear);
  // Nothing to read before the first message has gone out.
  bool written = false;
  while (run.state.receiverRunning && !written) {
    written = device->WaitWriteCompleted(5);
    if (!written) tickClock->Pause(10);
  }
  const bool modem = IsModemInterface(run.settings.interfaceType);
  const std::uint32_t cycle = ReadCycleMs(run.settings.interfaceType);
  std::uint8_t buffer[kReadSize + 1];
  while (run.state.receiverRunning) {
    std::memset(buffer, 0, sizeof buffer);
    // The read returns as soon as bytes are there, so a line is answered as
    // soon as its CR is in; on a silent line it takes the whole cycle.
    const std::uint32_t started = tickClock->Now();
    const Transfer read = device->Read(buffer, kReadSize, cycle);
    if (!run.state.receiverRunning) break;
    if (read.status == Transfer::Failed) {
      // The device is gone (an adapter pulled out): the window learns it now
      // rather than from the time-outs, and may wait for the port to return.
      run.state.receiverRunning = false;
      NotifyReceiveWindow(run, ReceiverNotice::RunFailed, errors::kReadPort);
      break;
    }
    if (read.bytes > 0) {
      ReceiveBytes(run, buffer, static_cast<std::int32_t>(read.bytes));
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

void StopReceiver(CollectionRun& run) {
  run.state.receiverRunning = false;
  // Wake a receiver that waits for the port, then wait for its end: nothing
  // it uses may be released before.
  if (run.port.device) run.port.device->CancelTransfers();
  run.receiver.Release();
}

#include "receive_window.h"

#include <string>

#include "clock.h"
#include "collection_run.h"
#include "error_report.h"
#include "errors.h"
#include "exchange.h"
#include "hayes_modem.h"
#include "output.h"
#include "settings.h"

ReceiveWindowHost* receiveWindow = nullptr;

namespace {

constexpr int kCompletion = 1;
constexpr std::size_t kMostArrows = 5;

bool AsksForRecords() {
  return settings.interfaceType == InterfaceType::SerialOrIrda || settings.interfaceType == InterfaceType::CradleIr;
}

void StopTimers() {
  receiveWindow->KillTimer(kAnimationTimer);
  receiveWindow->KillTimer(kResponseTimer);
  receiveWindow->KillTimer(kRetryTimer);
}

void ShowPortAbsent() {
  receiveWindow->ShowItem(kWarningIcon, true);
  receiveWindow->SetItemText(kStatusLine, "COM port is not available!");
  receiveWindow->SetTimer(kAnimationTimer, PollPeriod() / 4);
  receiveWindow->SetTimer(kRetryTimer, PollPeriod());
}

void EndWithError(std::int32_t code) {
  receiveWindow->KillTimer(kRetryTimer);
  ReportError(receiveWindow->Handle(), code);
  receiveWindow->End(kReceiveWindowResult);
}

// Asks the terminal for its records: false when the request could not be
// written and the run has been ended.
bool SendRead() {
  if (!AsksForRecords() || SendToTerminal("READ\r", PollPeriod())) return true;
  ReceiveWindowCollectionFailed(errors::kWritePort);
  return false;
}

// A new run right after the last one (keepOnline).
void Restart(std::uint32_t animationMs) {
  const std::int32_t r = StartCollection();
  if (r >= 0) {
    receiveWindow->ShowItem(kWarningIcon, false);
    receiveWindow->KillTimer(kRetryTimer);
    if (!SendRead()) return;
    receiveWindow->SetTimer(kAnimationTimer, animationMs);
    return;
  }
  CloseCollection();
  if (r == errors::kPortAbsent) ShowPortAbsent();
  else EndWithError(r);
}

}  // namespace

void ReceiveWindowStart() {
  const std::int32_t r = StartCollection();
  if (r < 0) {
    CloseCollection();
    if (r == errors::kPortAbsent) ShowPortAbsent();
    else EndWithError(r);
    return;
  }
  receiveWindow->ShowItem(kWarningIcon, false);
  receiveWindow->KillTimer(kRetryTimer);
  if (!SendRead()) return;
  receiveWindow->SetTimer(kAnimationTimer, 10);
  // The keystrokes must reach the window the user works in.
  if (settings.saveMode == SaveMode::KeyboardEmulation) receiveWindow->Minimize();
}

void ReceiveWindowAnimationTick() {
  const std::string arrows = receiveWindow->ItemText(kLeftArrows).substr(0, 8);
  if (arrows.size() < kMostArrows) {
    receiveWindow->SetItemText(kLeftArrows, arrows + "<");
    receiveWindow->SetItemText(kRightArrows, std::string(arrows.size() + 1, '>'));
  } else {
    receiveWindow->SetItemText(kLeftArrows, "");
    receiveWindow->SetItemText(kRightArrows, "");
  }
  if (settings.interfaceType == InterfaceType::ModemCom && PollForConnect() != ConnectPoll::Waiting) return;
  receiveWindow->SetTimer(kAnimationTimer, 1000);
}

void ReceiveWindowResponseTick() {
  const std::int32_t r = ResponseTimeout();
  if (r < 0) ReceiveWindowCollectionFailed(r);
}

void ReceiveWindowRetryTick() {
  receiveWindow->PostRetryStart();
  receiveWindow->SetTimer(kRetryTimer, PollPeriod());
}

void ReceiveWindowCollectionFailed(std::int32_t code) {
  StopTimers();
  CloseCollection();
  ReportError(receiveWindow->Handle(), code);
  if (settings.keepOnline && code == errors::kTimeOut) {
    Restart(1000);
    return;
  }
  receiveWindow->End(kReceiveWindowResult);
}

void ReceiveWindowCommand(int command) {
  StopTimers();
  CloseCollection();
  if (command != kCompletion) {
    // Abort: what was stored stays in the output file.
    receiveWindow->End(kReceiveWindowResult);
    return;
  }
  FinishOutput(receiveWindow->Handle());
  if (!settings.keepOnline) {
    receiveWindow->End(kReceiveWindowResult);
    return;
  }
  tickClock->Pause(1000);
  if (settings.saveMode == SaveMode::KeyboardEmulation) receiveWindow->ActivateWindowBelow();
  Restart(10);
}

void ReceiveWindowNotice(const ReceiverNotice& notice) {
  if (notice.run != collectionRun) return;
  switch (notice.kind) {
    case ReceiverNotice::Connected:
      receiveWindow->SetItemText(kStatusLine, "Connected!!");
      receiveWindow->ShowItem(kRecordCounter, true);
      receiveWindow->ShowItem(kLeftArrows, false);
      receiveWindow->ShowItem(kMiddleMark, false);
      receiveWindow->ShowItem(kRightArrows, false);
      receiveWindow->Repaint();
      break;
    case ReceiverNotice::ReceivingData:
      receiveWindow->SetItemText(kStatusLine, "Receiving Data");
      receiveWindow->Repaint();
      break;
    case ReceiverNotice::Completed:
      receiveWindow->SetItemText(kStatusLine, "Completed!!");
      receiveWindow->Repaint();
      break;
    case ReceiverNotice::Counter:
      receiveWindow->SetItemText(kRecordCounter, "Received: " + std::to_string(notice.value));
      break;
    case ReceiverNotice::ResponseTimer:
      SyncResponseTimer();
      break;
    case ReceiverNotice::RunComplete:
      ReceiveWindowCommand(kCompletion);
      break;
    case ReceiverNotice::RunFailed:
      ReceiveWindowCollectionFailed(notice.value);
      break;
  }
}

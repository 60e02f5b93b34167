#include "receive_window.h"

#include <algorithm>
#include <optional>
#include <string>

#include "clock.h"
#include "collection_journal.h"
#include "collection_run.h"
#include "error_report.h"
#include "errors.h"
#include "exchange.h"
#include "hayes_modem.h"
#include "output.h"
#include "run_state.h"
#include "settings.h"
#include "tapi_line.h"

namespace {

constexpr int kCompletion = 1;
constexpr std::size_t kMostArrows = 5;
constexpr char kPortAbsent[] = "COM port is not available!";

// A run that ends because a transfer failed has lost its port: the device
// went away (an adapter pulled out, a line hung up).
bool IsLostPort(std::int32_t code) { return code == errors::kReadPort || code == errors::kWritePort; }

// The run was stopped (Abort, the close box, a hang-up) while a record was
// typed, or another window came to the front before it was: it ends as
// aborted, the record not acknowledged.
bool StoppedWhileTyping(std::int32_t code) {
  return code == errors::kRecordCut || code == errors::kRecordNotTyped || code == errors::kFocusMoved;
}

}  // namespace

void ReceiveWindowLogic::StopTimers() {
  host_.KillTimer(kAnimationTimer);
  host_.KillTimer(kResponseTimer);
  host_.KillTimer(kRetryTimer);
}

void ReceiveWindowLogic::ShowArrows() {
  host_.ShowItem(kRecordCounter, false);
  host_.ShowItem(kLeftArrows, true);
  host_.ShowItem(kMiddleMark, true);
  host_.ShowItem(kRightArrows, true);
  ShowText(kLeftArrows, "<");
  ShowText(kRightArrows, ">");
  host_.Repaint();
}

// A control keeps a text it already shows: writing it again would only
// repaint it (every retry of an absent port, for one).
void ReceiveWindowLogic::ShowText(int id, const std::string& text) {
  if (host_.ItemText(id) != text) host_.SetItemText(id, text);
}

std::int32_t ReceiveWindowLogic::StartRun() {
  ShowArrows();
  JournalRunStart();
  return StartCollection(*this, *this, host_, context_);
}

// An absent port is waited for. So is one that is listed but cannot be
// opened yet, when it comes back after a loss or between the runs of a
// window kept online; only the window's first start reports that.
bool ReceiveWindowLogic::WaitsForThePort(std::int32_t startResult) const {
  return startResult == errors::kPortAbsent ||
         (startResult == errors::kOpenPort && settings.keepOnline && !firstStart_);
}

void ReceiveWindowLogic::ShowPortAbsent() {
  host_.ShowItem(kWarningIcon, true);
  ShowText(kStatusLine, kPortAbsent);
  host_.SetTimer(kAnimationTimer, PollPeriod() / 4);
  host_.SetTimer(kRetryTimer, PollPeriod());
}

// A run that could not start.
void ReceiveWindowLogic::EndWithError(std::int32_t code) {
  context_.lastRunEnding = {RunEnding::Failed, code};
  host_.KillTimer(kRetryTimer);
  ReportError(host_.Handle(), code, ErrorReportingOf(settings));
  host_.End(kReceiveWindowResult);
}

// Asks the terminal for its records: false when the request could not be
// written and the run has been ended. The modems ask once the call is there.
bool ReceiveWindowLogic::SendRead() {
  if (IsModemInterface(settings.interfaceType) || SendToTerminal("READ\r", PollPeriod())) return true;
  CollectionFailed(errors::kWritePort);
  return false;
}

void ReceiveWindowLogic::AskAfterCall() {
  const std::int32_t r = AskForRecordsAfterCall();
  if (r < 0) CollectionFailed(r);
}

// A new run right after the last one (keepOnline).
void ReceiveWindowLogic::Restart(std::uint32_t animationMs) {
  const std::int32_t r = StartRun();
  if (r >= 0) {
    host_.ShowItem(kWarningIcon, false);
    host_.KillTimer(kRetryTimer);
    if (!SendRead()) return;
    host_.SetTimer(kAnimationTimer, animationMs);
    return;
  }
  CloseCollection();
  if (WaitsForThePort(r)) ShowPortAbsent();
  else EndWithError(r);
}

// The window's response timer follows the exchange's.
void ReceiveWindowLogic::FollowResponseTimer() {
  const std::optional<std::uint32_t> due = ResponseTimerDue();
  if (due) host_.SetTimer(kResponseTimer, *due);
  else host_.KillTimer(kResponseTimer);
}

void ReceiveWindowLogic::Start() {
  const std::int32_t r = StartRun();
  const bool waits = WaitsForThePort(r);
  firstStart_ = false;
  if (r < 0) {
    CloseCollection();
    if (waits) ShowPortAbsent();
    else EndWithError(r);
    return;
  }
  host_.ShowItem(kWarningIcon, false);
  host_.KillTimer(kRetryTimer);
  if (!SendRead()) return;
  host_.SetTimer(kAnimationTimer, 10);
  // The keystrokes must reach the window the user works in.
  if (settings.saveMode == SaveMode::KeyboardEmulation) host_.Minimize();
}

void ReceiveWindowLogic::Timer(int id) {
  host_.KillTimer(id);
  if (id == kAnimationTimer) AnimationTick();
  else if (id == kResponseTimer) ResponseTick();
  else if (id == kRetryTimer) RetryTick();
}

void ReceiveWindowLogic::AnimationTick() {
  const std::string arrows = host_.ItemText(kLeftArrows).substr(0, 8);
  if (arrows.size() < kMostArrows) {
    ShowText(kLeftArrows, arrows + "<");
    ShowText(kRightArrows, std::string(arrows.size() + 1, '>'));
  } else {
    ShowText(kLeftArrows, "");
    ShowText(kRightArrows, "");
  }
  if (settings.interfaceType == InterfaceType::ModemCom) {
    const ConnectPoll poll = PollForConnect();
    if (poll == ConnectPoll::Connected) AskAfterCall();
    // A modem that can no longer be read is a lost port like any other.
    if (poll == ConnectPoll::Stopped) CollectionFailed(errors::kReadPort);
    if (poll != ConnectPoll::Waiting) return;
  }
  host_.SetTimer(kAnimationTimer, 1000);
}

void ReceiveWindowLogic::ResponseTick() {
  const std::int32_t r = ResponseTimeout();
  if (r < 0) CollectionFailed(r);
  else FollowResponseTimer();
}

void ReceiveWindowLogic::RetryTick() {
  host_.PostRetryStart();
  host_.SetTimer(kRetryTimer, PollPeriod());
}

// Records the terminal no longer had when we asked for them: the shop must
// learn which, however the run ended.
void ReceiveWindowLogic::ReportSkippedRecords() {
  const std::int32_t count = std::min(collection.skippedCount, CollectionState::kMostSkipped);
  for (std::int32_t i = 0; i < count; ++i)
    ReportSkippedRecord(host_.Handle(), collection.skipped[i], ErrorReportingOf(settings));
}

void ReceiveWindowLogic::CollectionFailed(std::int32_t code) {
  context_.lastRunEnding = {RunEnding::Failed, code};
  StopTimers();
  CloseCollection();
  JournalRunEnd(context_.programDirectory, context_.lastRunEnding);
  if (code == errors::kTimeOut) ReportTimeOut(host_.Handle(), collection.recordCount, ErrorReportingOf(settings));
  else ReportError(host_.Handle(), code, ErrorReportingOf(settings));
  ReportSkippedRecords();
  if (settings.keepOnline && code == errors::kTimeOut) {
    Restart(1000);
    return;
  }
  if (settings.keepOnline && IsLostPort(code)) {
    // An unattended station waits for its port as for one absent at start.
    ShowArrows();
    ShowPortAbsent();
    return;
  }
  host_.End(kReceiveWindowResult);
}

void ReceiveWindowLogic::Command(int command) {
  context_.lastRunEnding = {command == kCompletion ? RunEnding::Completed : RunEnding::Aborted};
  // Complete as far as the terminal goes, but a record is missing: the run
  // does not end as completed.
  if (command == kCompletion && collection.skippedCount > 0)
    context_.lastRunEnding = {RunEnding::Failed, errors::kRecordSkipped};
  StopTimers();
  CloseCollection();
  JournalRunEnd(context_.programDirectory, context_.lastRunEnding);
  if (command != kCompletion) {
    // Abort: what was stored stays in the output file. The user removes
    // what reached the window of a record cut short, or puts the focus back
    // for one not typed: it comes again whole. Told once, though a click or
    // a key in flight reaches Abort again while the message is shown.
    const std::int32_t cut = collection.cutRecord;
    collection.cutRecord = 0;
    if (cut > 0) ReportCutRecord(host_.Handle(), collection.cutReason, cut, ErrorReportingOf(settings));
    ReportSkippedRecords();
    host_.End(kReceiveWindowResult);
    return;
  }
  FinishOutput(host_.Handle(), collection.recordCount);
  ReportSkippedRecords();
  if (!settings.keepOnline) {
    host_.End(kReceiveWindowResult);
    return;
  }
  tickClock->Pause(1000);
  if (settings.saveMode == SaveMode::KeyboardEmulation) host_.ActivateWindowBelow();
  Restart(10);
}

void ReceiveWindowLogic::Notice(const ReceiverNotice& notice) {
  if (notice.run != collection.run) return;
  switch (notice.kind) {
    case ReceiverNotice::Connected:
      ShowText(kStatusLine, "Connected!!");
      host_.ShowItem(kRecordCounter, true);
      host_.ShowItem(kLeftArrows, false);
      host_.ShowItem(kMiddleMark, false);
      host_.ShowItem(kRightArrows, false);
      host_.Repaint();
      break;
    case ReceiverNotice::ReceivingData:
      ShowText(kStatusLine, "Receiving Data");
      host_.Repaint();
      break;
    case ReceiverNotice::Completed:
      ShowText(kStatusLine, "Completed!!");
      host_.Repaint();
      break;
    case ReceiverNotice::Counter:
      ShowText(kRecordCounter, "Received: " + std::to_string(notice.value));
      break;
    case ReceiverNotice::ResponseTimer:
      FollowResponseTimer();
      break;
    case ReceiverNotice::RunComplete:
      Command(kCompletion);
      break;
    case ReceiverNotice::RunFailed:
      if (StoppedWhileTyping(notice.value)) Command(kAbortButton);
      else CollectionFailed(notice.value);
      break;
  }
}

void ReceiveWindowLogic::ShowWaitingText(const std::string& text) { ShowText(kStatusLine, text); }

void ReceiveWindowLogic::ShowIrInitDialog(bool show) { host_.ShowIrInitDialog(show); }

// The modem's CallConnected (TAPI): the line hands over its port, and the
// exchange begins as for the Hayes modem.
void ReceiveWindowLogic::CallConnected() {
  host_.KillTimer(kAnimationTimer);
  host_.KillTimer(kRetryTimer);
  const std::int32_t taken = TakeCallPort(tapiLine, context_.programDirectory);
  if (taken < 0) {
    CollectionFailed(taken);
    return;
  }
  AskAfterCall();
}

void ReceiveWindowLogic::LineDropping() { StopReceiver(); }

void ReceiveWindowLogic::CallFailed(std::int32_t code) {
  ReportError(host_.Handle(), code, ErrorReportingOf(settings));
}

#include "receive_window.h"

#include <algorithm>
#include <optional>
#include <string>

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
  host_.KillTimer(kStepTimer);
  // A cradle still looked for has its notice up.
  if (step_ == Step::SetUpLine && run_ && run_->settings.interfaceType == InterfaceType::CradleIr)
    host_.ShowIrInitDialog(false);
  step_ = Step::None;
}

// One wait at a time; it belongs to the run in progress, as a notice does.
void ReceiveWindowLogic::Wait(std::uint32_t ms, Step step) {
  step_ = step;
  stepRun_ = runNumber_;
  host_.SetTimer(kStepTimer, ms);
}

// A step of a run that has ended since it was armed is dropped.
void ReceiveWindowLogic::StepTick() {
  const Step step = step_;
  step_ = Step::None;
  if (stepRun_ == runNumber_) RunStep(step);
}

void ReceiveWindowLogic::RunStep(Step step) {
  std::uint32_t wait = 0;
  switch (step) {
    case Step::None:
      break;
    case Step::SetUpLine: {
      const std::int32_t r = ContinueCollection(*run_, *this, wait);
      Started(r, wait, WaitsForThePort(r));
      break;
    }
    case Step::FirstRead:
      FirstRead();
      break;
    case Step::ReadAfterCall:
      if (const std::int32_t r = AskForRecordsAfterCall(*run_); r < 0) CollectionFailed(r);
      break;
    case Step::StartFailed:
      StartFailed(stepCode_);
      break;
    case Step::RunFailed:
      RunFailed(stepCode_);
      break;
    case Step::RunEnded:
      RunEnded(stepCode_);
      break;
    case Step::NextRun:
      if (context_.settings.saveMode == SaveMode::KeyboardEmulation) host_.ActivateWindowBelow();
      Restart(10);
      break;
  }
}

// The run is over and a Hayes modem's port has its time before anything follows.
bool ReceiveWindowLogic::ClosingPort() const {
  return step_ == Step::StartFailed || step_ == Step::RunFailed || step_ == Step::RunEnded;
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

std::int32_t ReceiveWindowLogic::StartRun(std::uint32_t& wait) {
  ShowArrows();
  run_.reset();
  run_ = std::make_unique<CollectionRun>(context_.settings, &host_, ++runNumber_);
  return StartCollection(*run_, *this, *this, context_, wait);
}

// Ends the run in progress, if any: its receiver stopped, what the window
// and the journal need of it kept in `ended_`, then everything it held
// released. Returns how long nothing may follow on the line.
std::uint32_t ReceiveWindowLogic::EndRun() {
  ++runNumber_;
  ended_ = RunTally{};
  ended_.fileName = context_.settings.fileName;
  if (!run_) return 0;
  StopReceiver(*run_);
  ended_ = TallyOf(*run_);
  const std::uint32_t quiet = QuietAfterClose(*run_);
  run_.reset();
  return quiet;
}

// A start has its line, or has failed, or sets its line up a step at a time.
void ReceiveWindowLogic::Started(std::int32_t startResult, std::uint32_t wait, bool waitsForThePort) {
  if (startResult == kLinkPending) {
    // A retry of an absent port must not start the run again meanwhile.
    host_.KillTimer(kRetryTimer);
    Wait(wait, Step::SetUpLine);
    return;
  }
  if (startResult < 0) {
    stepWaitsForPort_ = waitsForThePort;
    AfterClose(EndRun(), Step::StartFailed, startResult);
    return;
  }
  host_.ShowItem(kWarningIcon, false);
  host_.KillTimer(kRetryTimer);
  Wait(wait, Step::FirstRead);
}

// An absent port is waited for. So is one that is listed but cannot be
// opened yet, when it comes back after a loss or between the runs of a
// window kept online; only the window's first start reports that.
bool ReceiveWindowLogic::WaitsForThePort(std::int32_t startResult) const {
  return startResult == errors::kPortAbsent ||
         (startResult == errors::kOpenPort && context_.settings.keepOnline && !firstStart_);
}

void ReceiveWindowLogic::ShowPortAbsent() {
  host_.ShowItem(kWarningIcon, true);
  ShowText(kStatusLine, kPortAbsent);
  host_.SetTimer(kAnimationTimer, PollPeriod(context_.settings) / 4);
  host_.SetTimer(kRetryTimer, PollPeriod(context_.settings));
}

// A run that could not start.
void ReceiveWindowLogic::EndWithError(std::int32_t code) {
  context_.lastRunEnding = {RunEnding::Failed, code};
  host_.KillTimer(kRetryTimer);
  ReportError(host_.Handle(), code, ErrorReportingOf(context_.settings));
  host_.End(kReceiveWindowResult);
}

// Asks the terminal for its records: false when the request could not be
// written and the run has been ended. The modems ask once the call is there.
bool ReceiveWindowLogic::SendRead() {
  if (IsModemInterface(context_.settings.interfaceType) ||
      SendToTerminal(*run_, "READ\r", PollPeriod(context_.settings)))
    return true;
  CollectionFailed(errors::kWritePort);
  return false;
}

void ReceiveWindowLogic::FirstRead() {
  if (!SendRead()) return;
  host_.SetTimer(kAnimationTimer, readAnimationMs_);
  // The keystrokes must reach the window the user works in.
  if (minimizeOnRead_ && context_.settings.saveMode == SaveMode::KeyboardEmulation) host_.Minimize();
}

void ReceiveWindowLogic::AskAfterCall() {
  ResumeReceiver(*run_);
  Wait(kCallSettleMs, Step::ReadAfterCall);
}

// A new run right after the last one (keepOnline).
void ReceiveWindowLogic::Restart(std::uint32_t animationMs) {
  readAnimationMs_ = animationMs;
  minimizeOnRead_ = false;
  std::uint32_t wait = 0;
  const std::int32_t r = StartRun(wait);
  Started(r, wait, WaitsForThePort(r));
}

// What follows a clean-up, once a Hayes modem's port has had its time.
void ReceiveWindowLogic::AfterClose(std::uint32_t wait, Step then, std::int32_t code) {
  stepCode_ = code;
  stopAfterClose_ = false;
  if (wait > 0) Wait(wait, then);
  else RunStep(then);
}

void ReceiveWindowLogic::StartFailed(std::int32_t code) {
  if (!stepWaitsForPort_) EndWithError(code);
  else if (stopAfterClose_) Command(kAbortButton);  // as while the port is waited for
  else ShowPortAbsent();
}

// The window's response timer follows the exchange's.
void ReceiveWindowLogic::FollowResponseTimer() {
  const std::optional<std::uint32_t> due = run_ ? ResponseTimerDue(*run_) : std::nullopt;
  if (due) host_.SetTimer(kResponseTimer, *due);
  else host_.KillTimer(kResponseTimer);
}

void ReceiveWindowLogic::Start() {
  // A retry queued before the run began.
  if (step_ != Step::None) return;
  readAnimationMs_ = 10;
  minimizeOnRead_ = true;
  std::uint32_t wait = 0;
  const std::int32_t r = StartRun(wait);
  const bool waits = WaitsForThePort(r);
  firstStart_ = false;
  Started(r, wait, waits);
}

void ReceiveWindowLogic::Timer(int id) {
  host_.KillTimer(id);
  if (id == kAnimationTimer) AnimationTick();
  else if (id == kResponseTimer) ResponseTick();
  else if (id == kRetryTimer) RetryTick();
  else if (id == kStepTimer) StepTick();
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
  if (context_.settings.interfaceType == InterfaceType::ModemCom) {
    // Between runs there is no modem to read.
    PortState noPort;
    const ConnectPoll poll = PollForConnect(run_ ? run_->port : noPort);
    if (poll == ConnectPoll::Connected) AskAfterCall();
    // A modem that can no longer be read is a lost port like any other.
    if (poll == ConnectPoll::Stopped) CollectionFailed(errors::kReadPort);
    if (poll != ConnectPoll::Waiting) return;
  }
  host_.SetTimer(kAnimationTimer, 1000);
}

void ReceiveWindowLogic::ResponseTick() {
  if (!run_) return;
  const std::int32_t r = ResponseTimeout(*run_);
  if (r < 0) CollectionFailed(r);
  else FollowResponseTimer();
}

void ReceiveWindowLogic::RetryTick() {
  host_.PostRetryStart();
  host_.SetTimer(kRetryTimer, PollPeriod(context_.settings));
}

// Records the terminal no longer had when we asked for them: the shop must
// learn which, however the run ended.
void ReceiveWindowLogic::ReportSkippedRecords(const RunTally& tally) {
  const std::int32_t count = std::min(tally.skippedCount, CollectionState::kMostSkipped);
  for (std::int32_t i = 0; i < count; ++i)
    ReportSkippedRecord(host_.Handle(), tally.skipped[i], ErrorReportingOf(context_.settings));
}

void ReceiveWindowLogic::CollectionFailed(std::int32_t code) {
  context_.lastRunEnding = {RunEnding::Failed, code};
  StopTimers();
  const std::uint32_t wait = EndRun();
  JournalRunEnd(context_.programDirectory, context_.settings, ended_, context_.lastRunEnding);
  AfterClose(wait, Step::RunFailed, code);
}

// The reports work on a copy: an Abort while a message is shown ends no
// other run, and takes nothing from this one's reports.
void ReceiveWindowLogic::RunFailed(std::int32_t code) {
  const RunTally tally = ended_;
  if (code == errors::kTimeOut) ReportTimeOut(host_.Handle(), tally.recordCount, ErrorReportingOf(context_.settings));
  else ReportError(host_.Handle(), code, ErrorReportingOf(context_.settings));
  ReportSkippedRecords(tally);
  if (stopAfterClose_) {
    host_.End(kReceiveWindowResult);
    return;
  }
  if (context_.settings.keepOnline && code == errors::kTimeOut) {
    Restart(1000);
    return;
  }
  if (context_.settings.keepOnline && IsLostPort(code)) {
    // An unattended station waits for its port as for one absent at start.
    ShowArrows();
    ShowPortAbsent();
    return;
  }
  host_.End(kReceiveWindowResult);
}

void ReceiveWindowLogic::Command(int command) {
  if (ClosingPort()) {
    // The run is over already: what would follow it does not.
    if (command != kCompletion) stopAfterClose_ = true;
    return;
  }
  if (step_ == Step::NextRun) {
    // Between two runs: the last one has ended and been told.
    StopTimers();
    host_.End(kReceiveWindowResult);
    return;
  }
  StopTimers();
  const std::uint32_t wait = EndRun();
  context_.lastRunEnding = {command == kCompletion ? RunEnding::Completed : RunEnding::Aborted};
  // Complete as far as the terminal goes, but a record is missing: the run
  // does not end as completed.
  if (command == kCompletion && ended_.skippedCount > 0)
    context_.lastRunEnding = {RunEnding::Failed, errors::kRecordSkipped};
  JournalRunEnd(context_.programDirectory, context_.settings, ended_, context_.lastRunEnding);
  AfterClose(wait, Step::RunEnded, command);
}

void ReceiveWindowLogic::RunEnded(int command) {
  const RunTally tally = ended_;
  if (command != kCompletion) {
    // Abort: what was stored stays in the output file. The user removes
    // what reached the window of a record cut short, or puts the focus back
    // for one not typed: it comes again whole. Told once: a click or a key
    // in flight that reaches Abort again while the message is shown finds
    // the run ended.
    if (tally.cutRecord > 0)
      ReportCutRecord(host_.Handle(), tally.cutReason, tally.cutRecord, ErrorReportingOf(context_.settings));
    ReportSkippedRecords(tally);
    host_.End(kReceiveWindowResult);
    return;
  }
  FinishOutput(host_.Handle(), context_.settings, tally.fileName, tally.recordCount);
  ReportSkippedRecords(tally);
  if (!context_.settings.keepOnline || stopAfterClose_) {
    host_.End(kReceiveWindowResult);
    return;
  }
  Wait(1000, Step::NextRun);
}

void ReceiveWindowLogic::Notice(const ReceiverNotice& notice) {
  if (notice.run != runNumber_) return;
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
  const std::int32_t taken = TakeCallPort(run_->tapiLine, context_.programDirectory);
  if (taken < 0) {
    CollectionFailed(taken);
    return;
  }
  AskAfterCall();
}

void ReceiveWindowLogic::LineDropping() {
  if (run_) StopReceiver(*run_);
}

void ReceiveWindowLogic::CallFailed(std::int32_t code) {
  ReportError(host_.Handle(), code, ErrorReportingOf(context_.settings));
}

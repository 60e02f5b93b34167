#pragma once
// The receive window (dialog resource 2): a small modal progress window that
// runs one collection, or with keepOnline one run after another, and always
// ends with kReceiveWindowResult. Its behaviour is portable and runs headless
// in tests through the window host; receive_window_win32.cpp is the dialog
// itself, which keeps one ReceiveWindowLogic for as long as it is open.

#include <cstdint>

#include "link_reports.h"
#include "program_context.h"
#include "receive_window_host.h"

// The window's only result.
constexpr int kReceiveWindowResult = 3;

// Shows the receive window modally, without owner, and returns when it has
// ended (always kReceiveWindowResult); how its last run ended is left in
// `context`. Win32 only.
int RunReceiveWindow(ProgramContext& context);

// The window's behaviour, on its thread. It hands itself to the link as the
// display and the events of the line, and its host as the run's notices; it
// records how each run ended in the program's context.
class ReceiveWindowLogic : public LinkDisplay, public LinkEvents {
 public:
  ReceiveWindowLogic(ReceiveWindowHost& host, ProgramContext& context) : host_(host), context_(context) {}

  void Start();  // on creation and on RetryStart
  // A timer fired: it is stopped, then handled.
  void Timer(int id);
  void CollectionFailed(std::int32_t code);
  // 1: the terminal sent all its records; anything else: Abort or the close box.
  void Command(int command);
  // A notice of the receiver; those of a run that has ended are dropped.
  void Notice(const ReceiverNotice& notice);

  // LinkDisplay
  void ShowWaitingText(const std::string& text) override;
  void ShowIrInitDialog(bool show) override;
  // LinkEvents
  void CallConnected() override;
  void LineDropping() override;
  void CallFailed(std::int32_t code) override;

 private:
  void AnimationTick();
  void ResponseTick();
  void RetryTick();
  void StopTimers();
  void ShowArrows();
  void ShowText(int id, const std::string& text);
  std::int32_t StartRun();
  bool WaitsForThePort(std::int32_t startResult) const;
  void ShowPortAbsent();
  void EndWithError(std::int32_t code);
  bool SendRead();
  void AskAfterCall();
  void Restart(std::uint32_t animationMs);
  void FollowResponseTimer();
  void ReportSkippedRecords();

  ReceiveWindowHost& host_;
  ProgramContext& context_;
  bool firstStart_ = true;
};

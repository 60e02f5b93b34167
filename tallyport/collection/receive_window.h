#pragma once
// The receive window (dialog resource 2): a small modal progress window that
// runs one collection, or with keepOnline one run after another, and always
// ends with kReceiveWindowResult. Its behaviour is portable and runs headless
// in tests through the window host; receive_window_win32.cpp is the dialog
// itself, which keeps one ReceiveWindowLogic for as long as it is open.

#include <cstdint>

#include "link_reports.h"
#include "receive_window_host.h"

// The window's only result.
constexpr int kReceiveWindowResult = 3;

// Shows the receive window modally, without owner, and returns when it has
// ended (always kReceiveWindowResult). Win32 only.
int RunReceiveWindow();

// The window's behaviour, on its thread. It hands itself to the link as the
// display and the events of the line, and its host as the run's notices.
class ReceiveWindowLogic : public LinkDisplay, public LinkEvents {
 public:
  explicit ReceiveWindowLogic(ReceiveWindowHost& host) : host_(host) {}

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
  bool firstStart_ = true;
};

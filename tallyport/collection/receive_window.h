#pragma once
// The receive window (dialog resource 2): a small modal progress window that
// runs one collection, or with keepOnline one run after another, and always
// ends with kReceiveWindowResult. Its behaviour is portable and runs headless
// in tests through the window host; receive_window_win32.cpp is the dialog
// itself, which keeps one ReceiveWindowLogic for as long as it is open.

#include <cstdint>
#include <memory>

#include "link_reports.h"
#include "program_context.h"
#include "receive_window_host.h"
#include "run_state.h"

// The window's only result.
constexpr int kReceiveWindowResult = 3;

// Shows the receive window modally, without owner, and returns when it has
// ended (always kReceiveWindowResult); how its last run ended is left in
// `context`. Win32 only.
int RunReceiveWindow(ProgramContext& context);

// The window's behaviour, on its thread. It holds the run in progress (none
// between runs), hands itself to the link as the display and the events of
// the line, and its host as the run's notices; it records how each run ended
// in the program's context.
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

  // The run in progress, or none.
  CollectionRun* CurrentRun() { return run_.get(); }

 private:
  // The waits of a run, taken on the step timer so that the window repaints
  // and answers Abort meanwhile: what the timer runs when the wait is over.
  enum class Step : std::uint8_t {
    None,
    SetUpLine,      // the next step of a line still being set up (the IR cradle, a Hayes modem)
    FirstRead,      // the receiver has had its time: "READ\r"
    ReadAfterCall,  // the modem's call has had its time: "READ\r"
    // A Hayes modem's port has had its time after the run's clean-up:
    StartFailed,  // a start that failed
    RunFailed,    // a run an error ended
    RunEnded,     // a run completed or aborted
    NextRun,      // a window kept online starts its next run
  };

  void AnimationTick();
  void ResponseTick();
  void RetryTick();
  void StopTimers();
  void Wait(std::uint32_t ms, Step step);
  void StepTick();
  void RunStep(Step step);
  bool ClosingPort() const;
  void ShowArrows();
  void ShowText(int id, const std::string& text);
  std::int32_t StartRun(std::uint32_t& wait);
  void Started(std::int32_t startResult, std::uint32_t wait, bool waitsForThePort);
  bool WaitsForThePort(std::int32_t startResult) const;
  void ShowPortAbsent();
  void EndWithError(std::int32_t code);
  bool SendRead();
  void FirstRead();
  void AskAfterCall();
  void Restart(std::uint32_t animationMs);
  void AfterClose(std::uint32_t wait, Step then, std::int32_t code);
  void StartFailed(std::int32_t code);
  void RunFailed(std::int32_t code);
  void RunEnded(int command);
  void FollowResponseTimer();
  void ReportSkippedRecords(const RunTally& tally);
  std::uint32_t EndRun();

  ReceiveWindowHost& host_;
  ProgramContext& context_;
  bool firstStart_ = true;
  std::unique_ptr<CollectionRun> run_;
  // A new number at each start and at each end of a run: notices and steps
  // carry it, so that those of an ended run are dropped.
  std::uint32_t runNumber_ = 0;
  // What the reports of the run that ended last need, until they are made
  // (after a Hayes modem's port has had its time).
  RunTally ended_;
  Step step_ = Step::None;
  std::uint32_t stepRun_ = 0;           // the run number when the step was armed
  std::int32_t stepCode_ = 0;           // the start's or the run's code, or the command, of a step after a clean-up
  bool stepWaitsForPort_ = false;       // StartFailed: the port is waited for
  std::uint32_t readAnimationMs_ = 10;  // FirstRead: when the animation begins
  bool minimizeOnRead_ = false;         // FirstRead: the window goes out of the way of the keystrokes
  bool stopAfterClose_ = false;         // Abort came while a modem's port had its time: nothing follows
};

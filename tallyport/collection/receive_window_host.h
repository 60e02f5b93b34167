#pragma once
// What the receive window's logic needs from its window: the Win32 dialog in
// the program, a recording fake in the tests. Every call comes on the
// dialog's thread except Post (RunNotices), by which the receiver thread
// hands its display changes, timer requests and the end of a run to that
// thread.

#include <cstdint>
#include <string>

#include "run_state.h"
#include "window_handle.h"

// Controls of the receive window (dialog resource 2).
constexpr int kStatusLine = 201;
constexpr int kLeftArrows = 202;
constexpr int kMiddleMark = 203;
constexpr int kRightArrows = 204;
constexpr int kRecordCounter = 205;
constexpr int kAbortButton = 3;
constexpr int kWarningIcon = 1058;

// Its timers.
constexpr int kAnimationTimer = 951;
constexpr int kResponseTimer = 952;
constexpr int kRetryTimer = 953;
constexpr int kStepTimer = 954;

// Messages of the receive window.
constexpr unsigned kRetryStart = 1029;  // WM_USER + 5

class ReceiveWindowHost : public RunNotices {
 public:
  virtual ~ReceiveWindowHost() = default;
  virtual void SetItemText(int id, const std::string& text) = 0;
  virtual std::string ItemText(int id) = 0;
  virtual void ShowItem(int id, bool show) = 0;
  virtual void Repaint() = 0;
  virtual void SetTimer(int id, std::uint32_t ms) = 0;
  virtual void KillTimer(int id) = 0;
  virtual void End(int result) = 0;
  virtual void Minimize() = 0;
  virtual void ActivateWindowBelow() = 0;
  virtual void ShowIrInitDialog(bool show) = 0;  // "Initialize IR device..." (dialog resource 3)
  virtual void PostRetryStart() = 0;
  // The owner of the message boxes shown over the window.
  virtual WindowHandle Handle() = 0;
  // Post, from any thread, queues a notice of the run for the dialog's thread.
};

#pragma once
// The receive window (dialog resource 2): a small modal progress window that
// runs one collection, or with keepOnline one run after another, and always
// ends with 3. Its behaviour is portable and runs headless in tests through
// the window host; receive_window_win32.cpp is the dialog itself.

#include <cstdint>

#include "receive_window_host.h"

constexpr int kReceiveWindowResult = 3;

// Shows the receive window modally, without owner, and returns when it has
// ended (always kReceiveWindowResult). Win32 only.
int RunReceiveWindow();

// The window's behaviour, on its thread, with `receiveWindow` set. Timers
// are stopped before their handler runs.
void ReceiveWindowStart();  // on creation and on RetryStart
void ReceiveWindowAnimationTick();
void ReceiveWindowResponseTick();
void ReceiveWindowRetryTick();
void ReceiveWindowCollectionFailed(std::int32_t code);
// 1: the terminal sent all its records; anything else: Abort or the close box.
void ReceiveWindowCommand(int command);
// A notice of the receiver; those of a run that has ended are dropped.
void ReceiveWindowNotice(const ReceiverNotice& notice);

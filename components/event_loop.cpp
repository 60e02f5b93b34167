/*
 * Links each loop to the one constructed before it, which its destructor makes current again.
 */
#include "event_loop.h"

namespace {
thread_local TEventLoop* currentLoop = nullptr;
}

TEventLoop::TEventLoop() : previous_(currentLoop) { currentLoop = this; }

TEventLoop::~TEventLoop() {
  if (currentLoop == this) currentLoop = previous_;
}

TEventLoop* TEventLoop::Current() { return currentLoop; }

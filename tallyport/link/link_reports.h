#pragma once
// How a link reports while it opens or holds a line: only through what the
// receive window hands it, so that the link never reaches back into the run
// or the window. Every call comes on the window's thread.

#include <cstdint>
#include <string>

class LinkDisplay {
 public:
  virtual ~LinkDisplay() = default;
  // "Wait for connecting..." or "Wait for call...", once the line is open.
  virtual void ShowWaitingText(const std::string& text) = 0;
  // "Initialize IR device..." while the cradle is looked for.
  virtual void ShowIrInitDialog(bool show) = 0;
};

class LinkEvents {
 public:
  virtual ~LinkEvents() = default;
  // The modem's call is connected: the exchange may begin.
  virtual void CallConnected() = 0;
  // The line is about to be torn down under the run: whoever reads the port
  // must have stopped when this returns.
  virtual void LineDropping() = 0;
  // The call could not be taken (the line is down again): `code` to report;
  // the run goes on waiting until it is aborted.
  virtual void CallFailed(std::int32_t code) = 0;
};

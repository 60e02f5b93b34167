#pragma once
// The TAPI modem line: finding the line devices that take data-modem calls,
// opening the chosen one for a collection run, answering the terminal's call
// and tearing the line down again.
//
// Everything here runs on the thread that initialised TAPI (the receive
// window's, or the settings dialog's for "&Modem config"): the service calls
// LineCallback through its hidden window on that thread. Each use of TAPI has
// a state of its own: the settings dialog lists the lines in one, a run holds
// its line and call in another.

#include <cstdint>
#include <string>

#include "error_report.h"
#include "link_reports.h"
#include "port_access.h"
#include "telephony.h"

constexpr int kMaxModemLines = 6;  // further data-modem lines are ignored
constexpr int kLineNameLimit = 200;

// The name query starts with a bare header and grows to the size the
// service names; the media-mode query offers the whole 2.2 structure.
constexpr std::uint32_t kDevCapsNameQuerySize = 24;
// A request whose answer still does not fit after this many tries, or would
// take more than kLargestAnswer bytes, fails.
constexpr int kMostRequestTries = 16;
constexpr std::uint32_t kLargestAnswer = 1024 * 1024;

// One use of TAPI: the lines listed and, for a run, its line and call.
struct TapiLineState {
  std::uint32_t lineApp = 0;     // from lineInitializeExA
  std::uint32_t lineHandle = 0;  // from lineOpenA
  std::uint32_t callHandle = 0;  // the call announced by LINE_APPNEWCALL and answered
  std::uint32_t callAddress = 0;
  std::uint32_t apiVersion = 0;                   // the version of the last negotiation, used by every later call
  std::uint32_t modemLines[kMaxModemLines] = {};  // data-modem devices, in device order
  std::int32_t modemLineCount = 0;
  std::uint32_t lineDevice = 0;  // the device in use
  bool callConnected = false;    // the call's CONNECTED was handed on; until the line is torn down
  RequestBuffer devCaps;         // LINEDEVCAPS answers
  RequestBuffer deviceId;        // VARSTRING answers
  LinkEvents* events = nullptr;  // the receive window's, while a run holds the line
  PortState* port = nullptr;     // the run's port, which the call's serial device becomes
  ErrorReporting reporting;      // where a call that cannot be answered is reported without events
};

// Initialises TAPI for `line` and lists its data-modem lines: 1, or -301 when
// TAPI cannot be initialised or offers no such line.
std::int32_t ListModemLines(TapiLineState& line);

// For line.lineDevice: 1 when it takes data-modem calls, 0 when it does not,
// -301 when its capabilities cannot be read.
std::int32_t LineSupportsDataModem(TapiLineState& line);

// The line name of `device` (at most 200 bytes): 1, or 0 when its
// capabilities cannot be read.
std::int32_t GetLineName(TapiLineState& line, std::uint32_t device, std::string& name);

// Opens line.lineDevice as owner of its data-modem calls, its messages
// carrying `line` to LineCallback: 1 or 0.
std::int32_t OpenLine(TapiLineState& line);

// The link of a ModemTapi run, in place of OpenPort: in `line`, the line
// `chosenLine` (an index into the data-modem lines; the first one, when the
// chosen one is not listed or cannot be read any more) is open and waits for
// a call, which it reports to `events`; the call's serial device will be
// `port`'s. 1, or -301.
std::int32_t OpenTapiLine(TapiLineState& line, PortState& port, std::int32_t chosenLine, LinkEvents* events = nullptr);

// Once the call is connected: the line's port becomes the modem's serial
// device that the line hands over, traced as TraceLine says for
// `traceDirectory`. 1, or 0 when the line has none to give (or no port).
std::int32_t GetLineCommHandle(TapiLineState& line, const std::string& traceDirectory);

// The line callback; `instance` is the TapiLineState of the line (none for
// messages of no line of ours, which are ignored). New call: answered, or on failure the line is torn down
// and -352 handed to the events (reported over no window without them).
// Call connected: handed to the events, once; a repeat is ignored, since
// the port of the call is already in the receiver's hands. Call
// disconnected: the line is torn down, once the events have stopped reading
// the port.
void LineCallback(std::uint32_t device, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                  std::uintptr_t param2, std::uintptr_t param3);

// The link's half of CallConnected: the line's port becomes the modem's
// serial device (-351 when the line has none), configured for the modem
// (-206 when it is no character device), with its transfer events (-301).
// 1 when the exchange may begin; on a failure the device is closed again.
std::int32_t TakeCallPort(TapiLineState& line, const std::string& traceDirectory);

// Drops the call, closes the port, closes the line and shuts TAPI down, each
// only if it is still there: safe to run twice. Whoever reads the port must
// have stopped before.
void ShutdownTapi(TapiLineState& line);

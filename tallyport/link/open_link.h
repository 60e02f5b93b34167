#pragma once
// The line of a collection run, whatever the interface: the COM port (with
// the IR cradle or the Hayes modem on it) or the TAPI line. On the receive
// window's thread.

#include <cstdint>

#include "link_reports.h"
#include "port_access.h"
#include "program_context.h"
#include "tapi_line.h"

// Opens the line of a run under `settings` for its interfaceType, as `port`
// (for TAPI the data-modem line the program's context chose, held in
// `tapiLine`; traced when the trace file is beside the program), shows the
// waiting text and prepares a Hayes modem: 1, or the link's error code
// (-201, -202, -209, -301, -302), or kLinkPending while the IR cradle or
// the Hayes modem is set up: ContinueLink after `wait` ms.
std::int32_t OpenLink(PortState& port, TapiLineState& tapiLine, const CollectorSettings& settings, LinkDisplay& display,
                      LinkEvents& events, const ProgramContext& context, std::uint32_t& wait);
// The next step of a line still being set up, with OpenLink's results.
std::int32_t ContinueLink(PortState& port, const CollectorSettings& settings, LinkDisplay& display,
                          std::uint32_t& wait);

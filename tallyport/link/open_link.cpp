#include "open_link.h"

#include "errors.h"
#include "hayes_modem.h"
#include "port_access.h"
#include "settings.h"
#include "tapi_line.h"

namespace {

// The line is open: the waiting text, and a Hayes modem made ready for the call.
std::int32_t LineOpened(LinkDisplay& display, std::int32_t linked) {
  if (linked < 0) return linked;
  const InterfaceType type = settings.interfaceType;
  display.ShowWaitingText(IsModemInterface(type) ? "Wait for call..." : "Wait for connecting...");
  if (type == InterfaceType::ModemCom && PrepareModem() != 1) return errors::kConfigureDevice;
  return 1;
}

}  // namespace

std::int32_t OpenLink(LinkDisplay& display, LinkEvents& events, const ProgramContext& context, std::uint32_t& wait) {
  const std::int32_t linked = settings.interfaceType == InterfaceType::ModemTapi
                                  ? OpenTapiLine(tapiLine, context.chosenModemLine, &events)
                                  : OpenPort(&display, context.programDirectory);
  if (linked == kLinkPending) return ContinueLink(display, wait);
  return LineOpened(display, linked);
}

std::int32_t ContinueLink(LinkDisplay& display, std::uint32_t& wait) {
  const std::int32_t linked = ContinueOpenPort(&display, wait);
  return linked == kLinkPending ? kLinkPending : LineOpened(display, linked);
}

/*
 * Brings up a run's line in steps, so that the caller can wait between them. OpenLink picks the
 * TAPI line or the COM port; once that is open, the waiting text is shown and a Hayes modem's
 * set-up starts. While a step returns kLinkPending, port.setUp holds the progress and ContinueLink
 * takes the next one.
 */
#include "open_link.h"

#include "errors.h"
#include "hayes_modem.h"

namespace {

// A Hayes modem's set-up goes on: kLinkPending, 1 once the modem is ready
// for the call, or -302.
std::int32_t ContinueModem(PortState& port, std::uint32_t& wait) {
  // Without a set-up in progress the result is the configuration error, not a wait that nothing
  // would end.
  const std::int32_t r = port.setUp ? port.setUp->Step(wait) : errors::kConfigureDevice;
  if (r == kLinkPending) return kLinkPending;
  port.setUp.reset();
  return r == 1 ? 1 : errors::kConfigureDevice;
}

// The line is open: the waiting text, and a Hayes modem made ready for the call.
std::int32_t LineOpened(PortState& port, const CollectorSettings& settings, LinkDisplay& display, std::int32_t linked,
                        std::uint32_t& wait) {
  if (linked < 0) return linked;
  const InterfaceType type = settings.interfaceType;
  display.ShowWaitingText(IsModemInterface(type) ? "Wait for call..." : "Wait for connecting...");
  if (type != InterfaceType::ModemCom) return 1;
  port.setUp = std::make_unique<ModemSetUp>(port);
  // The modem's first step runs at once, which lets it fill `wait` before the caller sees
  // kLinkPending.
  return ContinueModem(port, wait);
}

}  // namespace

std::int32_t OpenLink(PortState& port, TapiLineState& tapiLine, const CollectorSettings& settings, LinkDisplay& display,
                      LinkEvents& events, const ProgramContext& context, std::uint32_t& wait) {
  tapiLine.reporting = ErrorReportingOf(settings);
  const std::int32_t linked = settings.interfaceType == InterfaceType::ModemTapi
                                  ? OpenTapiLine(tapiLine, port, context.chosenModemLine, &events)
                                  : OpenPort(port, settings, &display, context.programDirectory);
  // OpenPort only creates the cradle's set-up, so its first step is taken here.
  if (linked == kLinkPending) return ContinueLink(port, settings, display, wait);
  return LineOpened(port, settings, display, linked, wait);
}

std::int32_t ContinueLink(PortState& port, const CollectorSettings& settings, LinkDisplay& display,
                          std::uint32_t& wait) {
  // A ModemCom port opens without pending, so what is left to continue is the modem's set-up.
  if (settings.interfaceType == InterfaceType::ModemCom) return ContinueModem(port, wait);
  const std::int32_t linked = ContinueOpenPort(port, &display, wait);
  return linked == kLinkPending ? kLinkPending : LineOpened(port, settings, display, linked, wait);
}

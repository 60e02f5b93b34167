#include "open_link.h"

#include "errors.h"
#include "hayes_modem.h"

std::int32_t OpenLink(PortState& port, TapiLineState& tapiLine, const CollectorSettings& settings,
                      LinkDisplay& display, LinkEvents& events, const ProgramContext& context) {
  const InterfaceType type = settings.interfaceType;
  tapiLine.reporting = ErrorReportingOf(settings);
  const std::int32_t linked = type == InterfaceType::ModemTapi
                                  ? OpenTapiLine(tapiLine, port, context.chosenModemLine, &events)
                                  : OpenPort(port, settings, &display, context.programDirectory);
  if (linked < 0) return linked;
  display.ShowWaitingText(IsModemInterface(type) ? "Wait for call..." : "Wait for connecting...");
  if (type == InterfaceType::ModemCom && PrepareModem(port) != 1) return errors::kConfigureDevice;
  return 1;
}

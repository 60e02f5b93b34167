#include "open_link.h"

#include "errors.h"
#include "hayes_modem.h"
#include "port_access.h"
#include "settings.h"
#include "tapi_line.h"

std::int32_t OpenLink(LinkDisplay& display, LinkEvents& events, const ProgramContext& context) {
  const InterfaceType type = settings.interfaceType;
  const std::int32_t linked = type == InterfaceType::ModemTapi ? OpenTapiLine(tapiLine, context.chosenModemLine, &events)
                                                               : OpenPort(&display, context.programDirectory);
  if (linked < 0) return linked;
  display.ShowWaitingText(IsModemInterface(type) ? "Wait for call..." : "Wait for connecting...");
  if (type == InterfaceType::ModemCom && PrepareModem() != 1) return errors::kConfigureDevice;
  return 1;
}

#include "modem_config.h"

#include <string>
#include <vector>

#include "device_choice_dialog.h"
#include "error_report.h"
#include "errors.h"
#include "tapi_line.h"

namespace {

// The names the device choice lists, in the order of the data-modem lines.
std::vector<std::string> ModemLineNames() {
  std::vector<std::string> names;
  for (int i = 0; i < tapiLine.modemLineCount; ++i) {
    std::string name;
    if (!GetLineName(tapiLine.modemLines[i], name)) name = UnnamedLineText(tapiLine.modemLines[i]);
    names.push_back(name);
  }
  return names;
}

}  // namespace

void ConfigureModem(WindowHandle owner, std::int32_t& chosenLine, const ErrorReporting& reporting) {
  if (ListModemLines() > 0) {
    const int index = tapiLine.modemLineCount >= 2 ? deviceChoiceDialog->Run(owner, ModemLineNames(), chosenLine) : 0;
    if (index >= 0 && index < tapiLine.modemLineCount) {
      chosenLine = index;
      tapiLine.lineDevice = tapiLine.modemLines[index];
      if (telephony->ConfigDialog(tapiLine.lineDevice, kDataModemClass) != 0)
        ReportError(owner, errors::kConfigureDevice, reporting);
    }
  }
  if (tapiLine.lineApp) {
    telephony->Shutdown(tapiLine.lineApp);
    tapiLine.lineApp = 0;
  }
  tapiLine.devCaps.Release();
}

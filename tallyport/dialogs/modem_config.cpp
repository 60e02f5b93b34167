#include "modem_config.h"

#include <string>
#include <vector>

#include "device_choice_dialog.h"
#include "error_report.h"
#include "errors.h"
#include "tapi_line.h"

namespace {

// The names the device choice lists, in the order of the data-modem lines.
std::vector<std::string> ModemLineNames(TapiLineState& listing) {
  std::vector<std::string> names;
  for (int i = 0; i < listing.modemLineCount; ++i) {
    std::string name;
    if (!GetLineName(listing, listing.modemLines[i], name)) name = UnnamedLineText(listing.modemLines[i]);
    names.push_back(name);
  }
  return names;
}

}  // namespace

void ConfigureModem(WindowHandle owner, std::int32_t& chosenLine, const ErrorReporting& reporting) {
  // The dialog's own use of TAPI: a run's line is not touched.
  TapiLineState listing;
  if (ListModemLines(listing) > 0) {
    const int index =
        listing.modemLineCount >= 2 ? deviceChoiceDialog->Run(owner, ModemLineNames(listing), chosenLine) : 0;
    if (index >= 0 && index < listing.modemLineCount) {
      chosenLine = index;
      if (telephony->ConfigDialog(listing.modemLines[index], kDataModemClass) != 0)
        ReportError(owner, errors::kConfigureDevice, reporting);
    }
  }
  if (listing.lineApp) telephony->Shutdown(listing.lineApp);
}

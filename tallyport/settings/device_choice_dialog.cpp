/*
 * Lists the modem lines for the user and ends the window with the index of the selected item, or
 * with -1 when it is closed without a choice.
 */
#include "device_choice_dialog.h"

#include "tapi_line.h"

std::string UnnamedLineText(unsigned device) { return "Line device " + std::to_string(device); }

void DeviceChoiceOpened(DeviceChoiceWindow& window) {
  window.ClearList();
  for (int i = 0; i < tapiLine.modemLineCount; ++i) {
    std::string name;
    // A line without a readable name still gets an item, so list positions keep matching the
    // indexes of modemLines, which chosenLine relies on.
    if (!GetLineName(tapiLine.modemLines[i], name)) name = UnnamedLineText(tapiLine.modemLines[i]);
    window.AddItem(name);
  }
  window.Select(tapiLine.chosenLine);
}

void DeviceChoiceCommand(DeviceChoiceWindow& window, int id) {
  if (id == kDeviceChoiceOk) window.End(window.Selection());
}

void DeviceChoiceClosed(DeviceChoiceWindow& window) { window.End(-1); }

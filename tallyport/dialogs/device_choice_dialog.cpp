/*
 * Fills the list and turns OK or closing into the dialog's result; OK with nothing selected ends
 * with -1, just as closing does.
 */
#include "device_choice_dialog.h"

std::string UnnamedLineText(unsigned device) { return "Line device " + std::to_string(device); }

void DeviceChoiceOpened(DeviceChoiceWindow& window, const std::vector<std::string>& lines, int chosen) {
  window.ClearList();
  for (const std::string& name : lines) window.AddItem(name);
  window.Select(chosen);
}

void DeviceChoiceCommand(DeviceChoiceWindow& window, int id) {
  if (id == kDeviceChoiceOk) window.End(window.Selection());
}

void DeviceChoiceClosed(DeviceChoiceWindow& window) { window.End(-1); }

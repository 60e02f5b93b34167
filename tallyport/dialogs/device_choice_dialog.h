#pragma once
// "Choose the active device" (dialog resource 4): the list of data-modem
// lines that "&Modem config" offers when there is more than one. Its
// behaviour is here, its window behind a seam, so the tests play the user.

#include <string>
#include <vector>

#include "seam.h"
#include "window_handle.h"

constexpr int kDeviceChoiceDialogId = 4;
constexpr int kDeviceList = 501;  // drop-down list
constexpr int kDeviceChoiceOk = 1;

// The dialog's controls as its behaviour uses them.
class DeviceChoiceWindow {
 public:
  virtual ~DeviceChoiceWindow() = default;
  virtual void ClearList() = 0;
  virtual void AddItem(const std::string& text) = 0;
  virtual void Select(int index) = 0;
  virtual int Selection() = 0;  // -1 when nothing is selected
  virtual void End(int result) = 0;
};

// Opening: the names of the data-modem lines in order, line `chosen` selected.
void DeviceChoiceOpened(DeviceChoiceWindow& window, const std::vector<std::string>& lines, int chosen);
// "&OK": ends with the index of the selected line. Other commands are ignored.
void DeviceChoiceCommand(DeviceChoiceWindow& window, int id);
// The close box: ends with -1.
void DeviceChoiceClosed(DeviceChoiceWindow& window);

// What a line without a readable name is listed as.
std::string UnnamedLineText(unsigned device);

class DeviceChoiceDialogs {
 public:
  virtual ~DeviceChoiceDialogs() = default;
  // Shows the dialog modally over `owner`, listing `lines` with line `chosen`
  // selected: the index chosen, or -1.
  virtual int Run(WindowHandle owner, const std::vector<std::string>& lines, int chosen) = 0;
};

// Win32: DialogBoxParamA with template 4. POSIX (no desktop): -1.
extern Seam<DeviceChoiceDialogs> deviceChoiceDialog;

#include "device_choice_dialog.h"

namespace {

// No desktop: the dialog counts as closed without a choice.
class NoDeviceChoice : public DeviceChoiceDialogs {
 public:
  int Run(WindowHandle, const std::vector<std::string>&, int) override { return -1; }
};

NoDeviceChoice platformFace;

}  // namespace

Seam<DeviceChoiceDialogs> deviceChoiceDialog(platformFace);

#include "device_choice_dialog.h"

namespace {

// No desktop: the dialog counts as closed without a choice.
class NoDeviceChoice : public DeviceChoiceDialogs {
 public:
  int Run(WindowHandle) override { return -1; }
};

NoDeviceChoice platformFace;

}  // namespace

Seam<DeviceChoiceDialogs> deviceChoiceDialog(platformFace);

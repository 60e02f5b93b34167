/*
 * Opens serial devices through the function set by UseDeviceOpener, or through OpenSerialDevice
 * while none is set; null switches back.
 */
#include "serial_device.h"

namespace {
SerialDeviceOpener activeOpener = nullptr;
}

std::unique_ptr<SerialDevice> OpenDevice(const std::string& name) {
  return activeOpener ? activeOpener(name) : OpenSerialDevice(name);
}

void UseDeviceOpener(SerialDeviceOpener opener) { activeOpener = opener; }

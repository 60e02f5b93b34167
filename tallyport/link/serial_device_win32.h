#pragma once
// What only the Win32 face of the serial device has: taking over a COM
// handle opened elsewhere (the modem of a connected TAPI call, opened for
// overlapped transfers). The device closes the handle.

#include <windows.h>

#include <memory>

#include "serial_device.h"

std::unique_ptr<SerialDevice> AdoptComPort(HANDLE handle);

// The Win32 face of the served line: a COM port read with blocking transfers
// bounded by COMMTIMEOUTS. A read waits at most the time the simulator can
// give it, returns a burst once the line has been quiet for a few ms, and
// never spins: with nothing on the line it sleeps in the driver.
//
// Windows ends a read that got nothing in time with no bytes; Wine fails it
// with ERROR_TIMEOUT: both mean "nothing yet". On a pseudo-terminal Wine
// keeps no line rate of its own: the rate is whatever the other side's
// termios says.

#include <windows.h>

#include <algorithm>

#include "device_line.h"

namespace dtsim {

namespace {

constexpr DWORD kBurstGap = 5;             // ms of silence that ends a burst
constexpr DWORD kWriteMsPerByte = 2;       // enough from 9600 bits/s up
constexpr DWORD kWriteLongest = 2000;      // ms a write may take beyond its bytes' time

bool SetTimeouts(HANDLE port, DWORD readLongest) {
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = kBurstGap;
  t.ReadTotalTimeoutMultiplier = 0;
  t.ReadTotalTimeoutConstant = std::max<DWORD>(readLongest, 1);  // 0 would mean "no limit"
  t.WriteTotalTimeoutMultiplier = kWriteMsPerByte;
  t.WriteTotalTimeoutConstant = kWriteLongest;
  return SetCommTimeouts(port, &t);
}

}  // namespace

int ReadDevice(void* device, std::uint8_t* buffer, std::size_t size, int waitMs) {
  const HANDLE port = device;
  if (!SetTimeouts(port, static_cast<DWORD>(std::max(waitMs, 0)))) return -1;
  DWORD got = 0;
  if (ReadFile(port, buffer, static_cast<DWORD>(size), &got, nullptr)) return static_cast<int>(got);
  if (GetLastError() == ERROR_TIMEOUT) return static_cast<int>(got);
  // A framing or parity error is cleared and the line goes on; anything
  // else (an adapter pulled out) means the device is gone.
  DWORD lineErrors = 0;
  if (ClearCommError(port, &lineErrors, nullptr) && lineErrors != 0) return 0;
  return -1;
}

bool WriteDevice(void* device, const std::uint8_t* data, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    DWORD written = 0;
    if (!WriteFile(device, data + done, static_cast<DWORD>(count - done), &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

std::uint32_t LineRate(void* device) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  return GetCommState(device, &dcb) ? dcb.BaudRate : 0;
}

bool SetLineRate(void* device, std::uint32_t rate) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(device, &dcb)) return false;
  dcb.BaudRate = rate;
  return SetCommState(device, &dcb);
}

std::unique_ptr<ServedDevice> ServedDevice::Open(const std::string& name, std::uint32_t rate, std::string& error) {
  // COM10 and above are reachable only as \\.\COM10; the prefix does for
  // every port.
  const std::string path = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
  const HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    error = "cannot open " + name + ": Windows error " + std::to_string(GetLastError());
    return nullptr;
  }
  SetupComm(port, 4096, 4096);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  GetCommState(port, &dcb);
  dcb.BaudRate = rate;
  dcb.fBinary = TRUE;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.fParity = FALSE;
  dcb.StopBits = ONESTOPBIT;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  // A driver (or Wine on a pseudo-terminal) that refuses a setting leaves
  // the port as it was: the port is served all the same, and the log says so.
  const bool set = SetCommState(port, &dcb);
  if (!SetTimeouts(port, 100)) {
    error = "cannot set the time-outs of " + name + ": Windows error " + std::to_string(GetLastError());
    CloseHandle(port);
    return nullptr;
  }
  std::unique_ptr<ServedDevice> device(new ServedDevice);
  device->handle_ = port;
  device->name_ = name;
  if (!set) error = "the port refused 8N1 at " + std::to_string(rate) + " bps";
  return device;
}

std::unique_ptr<ServedDevice> ServedDevice::MakePseudoTerminal(std::string& error) {
  error = "--pty is not available on Windows: name the COM port to serve (COM4, \\\\.\\COM10)";
  return nullptr;
}

ServedDevice::~ServedDevice() {
  if (handle_) CloseHandle(handle_);
}

}  // namespace dtsim

// Serial probe: the smallest Windows program that uses a COM port the way our
// programs do (overlapped I/O, a read that returns shortly after a burst).
// It greets with "HELLO\r", answers the first CR-ended line with "GOT:" and the
// line, then shows the line in a message box titled "Serial probe".
//
//   serial_probe COMn

#include <windows.h>

#include <string>

namespace {

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE && h_ != nullptr) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }

 private:
  HANDLE h_;
};

int Fail(const std::string& what) {
  std::string text = what + " failed, error " + std::to_string(GetLastError());
  MessageBoxA(nullptr, text.c_str(), "Serial probe error", MB_OK);
  return 2;
}

bool WriteAll(HANDLE port, const std::string& text) {
  Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  DWORD done = 0;
  if (!WriteFile(port, text.data(), static_cast<DWORD>(text.size()), &done, &ov)) {
    if (GetLastError() != ERROR_IO_PENDING) return false;
    if (!GetOverlappedResult(port, &ov, &done, TRUE)) return false;
  }
  return done == text.size();
}

// One overlapped read of up to 64 bytes; with the interval time-out the read
// returns a few ms after the last byte of a burst, or after the constant.
std::string ReadSome(HANDLE port) {
  Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  OVERLAPPED ov{};
  ov.hEvent = event.get();
  char buffer[64];
  DWORD got = 0;
  if (!ReadFile(port, buffer, sizeof buffer, &got, &ov)) {
    if (GetLastError() != ERROR_IO_PENDING) return {};
    if (WaitForSingleObject(ov.hEvent, 5000) != WAIT_OBJECT_0) {
      CancelIo(port);
    }
    if (!GetOverlappedResult(port, &ov, &got, TRUE)) return std::string(buffer, got);
  }
  return std::string(buffer, got);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("usage: serial_probe COMn;");
  const std::string name = std::string("\\\\.\\") + argv[1];
  Handle port(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr));
  if (!port.valid()) return Fail("opening " + name);

  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  GetCommState(port.get(), &dcb);
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  SetCommState(port.get(), &dcb);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = 5;
  timeouts.ReadTotalTimeoutConstant = 1000;
  SetCommTimeouts(port.get(), &timeouts);

  if (!WriteAll(port.get(), "HELLO\r")) return Fail("writing the greeting");
  std::string line;
  const DWORD start = GetTickCount();
  while (line.find('\r') == std::string::npos) {
    if (GetTickCount() - start > 20000) return Fail("waiting for a line");
    line += ReadSome(port.get());
  }
  line.resize(line.find('\r'));
  if (!WriteAll(port.get(), "GOT:" + line + "\r")) return Fail("writing the answer");
  const std::string text = "Received: " + line;
  MessageBoxA(nullptr, text.c_str(), "Serial probe", MB_OK);
  return 0;
}

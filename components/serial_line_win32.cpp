// The Win32 face of the serial line: overlapped I/O on \\.\COMn.
//
// The reader thread keeps one overlapped ReadFile pending, with a short
// interval time-out and a longer total time-out, so a read returns a burst a
// few ms after it arrives, on Windows and under Wine alike (Wine cannot serve
// WaitCommEvent on a pseudo-terminal). It hands the bytes to the sink and
// never waits for the user-interface thread. Closing sets the stop event; the
// reader cancels its own pending read, and the handle is closed after the
// reader has been joined.

#include <windows.h>

#include <thread>

#include "serial_line.h"

namespace {

constexpr DWORD kReadInterval = 5;       // ms of silence that ends a burst
constexpr DWORD kReadLongest = 200;      // ms a read waits for its first byte
constexpr DWORD kErrorPause = 50;        // ms between retries of a failing read
constexpr DWORD kReadChunk = 1024;

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// A Wine or driver refusal of one setting (RTS handshake on a pty, for one)
// is a setting the port does not do; the port is used all the same.
void Configure(HANDLE port, const SerialSettings& s) {
  SetupComm(port, 4096, 2048);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  GetCommState(port, &dcb);
  dcb.BaudRate = static_cast<DWORD>(s.baudRate);
  dcb.fBinary = TRUE;
  dcb.ByteSize = static_cast<BYTE>(s.dataBits);
  switch (s.parity) {
    case TParityBits::prNone: dcb.Parity = NOPARITY; break;
    case TParityBits::prOdd: dcb.Parity = ODDPARITY; break;
    case TParityBits::prEven: dcb.Parity = EVENPARITY; break;
    case TParityBits::prMark: dcb.Parity = MARKPARITY; break;
    case TParityBits::prSpace: dcb.Parity = SPACEPARITY; break;
  }
  dcb.fParity = s.parityCheck ? TRUE : FALSE;
  switch (s.stopBits) {
    case TStopBits::sbOneStopBit: dcb.StopBits = ONESTOPBIT; break;
    case TStopBits::sbOne5StopBits: dcb.StopBits = ONE5STOPBITS; break;
    case TStopBits::sbTwoStopBits: dcb.StopBits = TWOSTOPBITS; break;
  }
  dcb.fOutxCtsFlow = s.outCtsFlow ? TRUE : FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  switch (s.controlRts) {
    case TRTSFlowControl::rtsDisable: dcb.fRtsControl = RTS_CONTROL_DISABLE; break;
    case TRTSFlowControl::rtsEnable: dcb.fRtsControl = RTS_CONTROL_ENABLE; break;
    case TRTSFlowControl::rtsHandshake: dcb.fRtsControl = RTS_CONTROL_HANDSHAKE; break;
    case TRTSFlowControl::rtsToggle: dcb.fRtsControl = RTS_CONTROL_TOGGLE; break;
  }
  dcb.fOutX = s.xonXoffOut ? TRUE : FALSE;
  dcb.fInX = s.xonXoffIn ? TRUE : FALSE;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  dcb.fAbortOnError = FALSE;
  SetCommState(port, &dcb);

  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = kReadInterval;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = kReadLongest;
  // A write may take as long as its bytes need at the line's rate, plus a margin.
  timeouts.WriteTotalTimeoutMultiplier = s.baudRate > 0 ? 12000 / static_cast<DWORD>(s.baudRate) + 1 : 10;
  timeouts.WriteTotalTimeoutConstant = 1000;
  SetCommTimeouts(port, &timeouts);
}

class Win32SerialLine : public SerialLine {
 public:
  Win32SerialLine(HANDLE port, Sink sink)
      : port_(port), stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)), sink_(std::move(sink)) {
    if (stop_.valid()) reader_ = std::thread([this] { ReadLoop(); });
  }

  ~Win32SerialLine() override {
    if (reader_.joinable()) {
      SetEvent(stop_.get());
      reader_.join();
    }
  }

  bool started() const { return reader_.joinable(); }

  std::size_t Write(const std::uint8_t* data, std::size_t count) override {
    Handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done.valid()) return 0;
    OVERLAPPED ov{};
    ov.hEvent = done.get();
    DWORD written = 0;
    if (!WriteFile(port_.get(), data, static_cast<DWORD>(count), &written, &ov)) {
      if (GetLastError() != ERROR_IO_PENDING) return 0;
      // Bounded by the write time-outs set in Configure.
      if (!GetOverlappedResult(port_.get(), &ov, &written, TRUE)) return written;
    }
    return written;
  }

 private:
  void ReadLoop() {
    Handle readDone(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!readDone.valid()) return;
    std::uint8_t buffer[kReadChunk];
    for (;;) {
      ResetEvent(readDone.get());
      OVERLAPPED ov{};
      ov.hEvent = readDone.get();
      DWORD got = 0;
      BOOL ok = ReadFile(port_.get(), buffer, sizeof buffer, &got, &ov);
      DWORD error = ok ? ERROR_SUCCESS : GetLastError();
      const bool waited = !ok && error == ERROR_IO_PENDING;
      if (waited) {
        HANDLE waits[2] = {readDone.get(), stop_.get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
          CancelIo(port_.get());
          GetOverlappedResult(port_.get(), &ov, &got, TRUE);
          return;  // closing: what the cancelled read got is dropped with the port
        }
        ok = GetOverlappedResult(port_.get(), &ov, &got, FALSE);
        error = ok ? ERROR_SUCCESS : GetLastError();
      }
      if (got > 0) sink_(buffer, got);
      // Wine reports a read that got nothing in time as ERROR_TIMEOUT. Any
      // other failure, or an empty read that did not wait, is retried after a
      // pause, so a vanished device does not make this thread spin.
      const bool failed = !ok && error != ERROR_TIMEOUT;
      const DWORD pause = failed || (got == 0 && !waited) ? kErrorPause : 0;
      if (WaitForSingleObject(stop_.get(), pause) == WAIT_OBJECT_0) return;
    }
  }

  Handle port_;
  Handle stop_;
  Sink sink_;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<SerialLine> OpenPlatformSerialLine(const std::string& port, const SerialSettings& settings,
                                                   SerialLine::Sink sink) {
  const std::string device = port.rfind("\\\\.\\", 0) == 0 ? port : "\\\\.\\" + port;
  HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  Configure(h, settings);
  auto line = std::make_unique<Win32SerialLine>(h, std::move(sink));
  if (!line->started()) return nullptr;
  return line;
}

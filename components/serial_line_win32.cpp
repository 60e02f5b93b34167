// The Win32 face of the serial line: overlapped I/O on \\.\COMn.
//
// The reader thread keeps one overlapped ReadFile pending, with a short
// interval time-out and a total time-out of a second, so a read returns a
// burst a few ms after it arrives, on Windows and under Wine alike (Wine
// cannot serve WaitCommEvent on a pseudo-terminal), and a silent line costs
// one empty read a second. That read is also how an adapter pulled out is
// seen while nothing comes (a driver need not fail a read left pending). It
// hands the bytes to the sink and never waits for the user-interface thread.
// Reads that keep failing for a second mean the device is gone: the sink is
// told and the thread ends. Closing sets the stop event; the reader cancels
// its own pending read, and the handle is closed after the reader has been
// joined. No wait here is without limit: a transfer the device never
// completes is abandoned.

#include <windows.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "serial_line.h"
#include "win32_handle.h"

namespace {

constexpr DWORD kReadInterval = 5;       // ms of silence that ends a burst
constexpr DWORD kReadLongest = 1000;     // ms a read waits for its first byte
constexpr DWORD kErrorPause = 50;        // ms between retries of a failing read
constexpr ULONGLONG kLostAfter = 1000;   // ms of failing reads that mean the device is gone
constexpr DWORD kReapLimit = 1000;       // ms a cancelled transfer may take to complete
constexpr DWORD kWriteMargin = 1500;     // ms a write may take beyond its bytes' time
constexpr DWORD kReadChunk = 1024;

// Sets the line up from `dcb`, the port's state as read when it was opened.
// A Wine or driver refusal of one setting (RTS handshake on a pty, for one)
// is a setting the port does not do; the port is used all the same.
// Returns the most a byte may take to leave at the line's rate, in ms.
DWORD Configure(HANDLE port, DCB dcb, const SerialSettings& s) {
  SetupComm(port, 4096, 2048);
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
  return timeouts.WriteTotalTimeoutMultiplier;
}

// One overlapped transfer: its buffer, OVERLAPPED and event live on the heap,
// so a transfer that the device never completes, even once cancelled, can be
// abandoned without the system writing into freed memory later.
struct Transfer {
  explicit Transfer(std::size_t size) : done(CreateEventA(nullptr, TRUE, FALSE, nullptr)), buffer(size) {}
  bool valid() const { return done.valid(); }
  OVERLAPPED* Restart() {
    ResetEvent(done.get());
    ov = OVERLAPPED{};
    ov.hEvent = done.get();
    return &ov;
  }
  KernelHandle done;
  OVERLAPPED ov{};
  std::vector<std::uint8_t> buffer;
};

// Cancels a pending transfer and takes what it got. False when the device
// does not complete it in time: the transfer must then be abandoned, never
// reused or freed.
bool CancelAndReap(HANDLE port, Transfer& t, DWORD& got) {
  CancelIo(port);
  if (WaitForSingleObject(t.done.get(), kReapLimit) != WAIT_OBJECT_0) return false;
  GetOverlappedResult(port, &t.ov, &got, FALSE);
  return true;
}

class Win32SerialLine : public SerialLine {
 public:
  Win32SerialLine(HANDLE port, Sink sink, DWORD writeMsPerByte)
      : port_(port),
        stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
        sink_(std::move(sink)),
        writeMsPerByte_(writeMsPerByte) {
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
    auto t = std::make_unique<Transfer>(count);
    if (!t->valid()) return 0;
    std::copy(data, data + count, t->buffer.begin());
    DWORD written = 0;
    if (WriteFile(port_.get(), t->buffer.data(), static_cast<DWORD>(count), &written, t->Restart())) return written;
    if (GetLastError() != ERROR_IO_PENDING) return 0;
    // The device's own write time-outs should end the write; this bound holds
    // even where they are not honoured.
    const DWORD limit = kWriteMargin + writeMsPerByte_ * static_cast<DWORD>(count);
    if (WaitForSingleObject(t->done.get(), limit) == WAIT_OBJECT_0) {
      GetOverlappedResult(port_.get(), &t->ov, &written, FALSE);
      return written;
    }
    if (!CancelAndReap(port_.get(), *t, written)) t.release();  // abandoned, see Transfer
    return 0;
  }

 private:
  void ReadLoop() {
    auto t = std::make_unique<Transfer>(kReadChunk);
    if (!t->valid()) return;
    ULONGLONG failingSince = 0;  // tick of the first failure of a run of them, 0 while reads work
    for (;;) {
      DWORD got = 0;
      BOOL ok = ReadFile(port_.get(), t->buffer.data(), kReadChunk, &got, t->Restart());
      DWORD error = ok ? ERROR_SUCCESS : GetLastError();
      const bool waited = !ok && error == ERROR_IO_PENDING;
      if (waited) {
        HANDLE waits[2] = {t->done.get(), stop_.get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
          // Closing: what the cancelled read got is dropped with the port.
          if (!CancelAndReap(port_.get(), *t, got)) t.release();  // abandoned, see Transfer
          return;
        }
        ok = GetOverlappedResult(port_.get(), &t->ov, &got, FALSE);
        error = ok ? ERROR_SUCCESS : GetLastError();
      }
      if (got > 0) sink_(t->buffer.data(), got);
      // Wine reports a read that got nothing in time as ERROR_TIMEOUT. Any
      // other failure, or an empty read that did not wait, is retried after a
      // pause; when they go on for kLostAfter the device is gone.
      const bool failed = (!ok && error != ERROR_TIMEOUT) || (got == 0 && !waited);
      if (!failed) {
        failingSince = 0;
      } else {
        DWORD lineErrors = 0;
        ClearCommError(port_.get(), &lineErrors, nullptr);  // a framing or parity error is not a lost device
        const ULONGLONG now = GetTickCount64();
        if (failingSince == 0) failingSince = now;
        if (now - failingSince >= kLostAfter) {
          sink_(nullptr, 0);
          return;
        }
      }
      if (WaitForSingleObject(stop_.get(), failed ? kErrorPause : 0) == WAIT_OBJECT_0) return;
    }
  }

  KernelHandle port_;
  KernelHandle stop_;
  Sink sink_;
  DWORD writeMsPerByte_;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<SerialLine> OpenPlatformSerialLine(const std::string& port, const SerialSettings& settings,
                                                   SerialLine::Sink sink) {
  const std::string device = port.rfind("\\\\.\\", 0) == 0 ? port : "\\\\.\\" + port;
  // Whatever answers under that name gets no more than our identity (a pipe
  // server could otherwise act as us), and only a character device that
  // keeps a serial state is a port: not a pipe, not a file.
  KernelHandle h(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!h.valid() || GetFileType(h.get()) != FILE_TYPE_CHAR || !GetCommState(h.get(), &dcb)) return nullptr;
  const DWORD writeMsPerByte = Configure(h.get(), dcb, settings);
  auto line = std::make_unique<Win32SerialLine>(h.release(), std::move(sink), writeMsPerByte);
  if (!line->started()) return nullptr;
  return line;
}

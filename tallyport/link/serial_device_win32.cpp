// A Windows COM port opened for overlapped transfers.
//
// Every wait on a transfer is bounded: a transfer still running at its
// deadline is cancelled and reaped before its OVERLAPPED is used again, and
// the bytes a cancelled read delivered are handed on: they are gone from the
// port. Between looks a transfer waits on its record's event, so it is
// followed up the moment it completes.
//
// Reads react to bytes at once in both read modes (serial_device.h). On
// Windows the time-outs MAXDWORD, MAXDWORD, C end a read at its first byte
// or after C with nothing, as documented. Wine on a pseudo-terminal keeps
// such a read pending past C and past arriving bytes, so there reads take
// MAXDWORD, 0, 0, which Wine serves by waiting for the first byte and
// returning what is there; the read's deadline ends a silent one by the
// cancel-and-reap rule. Wine is told at run time by the wine_get_version
// export of its ntdll. This machine runs only Wine: the Windows mode is
// tested through the serial seam on a fake, the Wine mode end to end.
// A read Wine fails with ERROR_TIMEOUT (the time-outs of another mode)
// counts as no bytes, as Windows would return.
//
// A port that aborts on line errors (the DCB's fAbortOnError, which most
// interfaces leave as found) fails every transfer after a framing or parity
// error until ClearCommError: such a failure is cleared and the transfer
// made once more, so that one damaged byte does not look like a lost port.
//
// The system is handed only memory of the port's own transfer records, on
// the heap: never a caller's buffer, never the port object. A driver that
// ignores the cancel of a transfer may complete it at any later time, after
// the caller has returned and the port has been destroyed; its record is
// then abandoned, neither used again nor freed.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "serial_device_win32.h"
#include "win32_handle.h"

namespace {

// One direction's transfer record: its OVERLAPPED with its auto-reset event,
// and the bytes the system writes from or reads into.
struct TransferRecord {
  OVERLAPPED overlapped{};
  std::vector<std::uint8_t> bytes;
  // Given up on while the system still held it: it must stay as it is.
  std::atomic<bool> abandoned{false};
  ~TransferRecord() {
    if (overlapped.hEvent) CloseHandle(overlapped.hEvent);
  }
};

std::unique_ptr<TransferRecord> NewTransferRecord() {
  auto record = std::make_unique<TransferRecord>();
  record->overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!record->overlapped.hEvent) return nullptr;
  return record;
}

// Lets go of a record: freed, unless abandoned, when it is left allocated
// for the system to finish with (its event stays open with it).
void ReleaseTransferRecord(std::unique_ptr<TransferRecord>& record) {
  if (record && record->abandoned) static_cast<void>(record.release());
  record.reset();
}

// The record ready for a new transfer: its event kept, the rest zeroed.
OVERLAPPED& Restart(TransferRecord& record) {
  const HANDLE event = record.overlapped.hEvent;
  record.overlapped = OVERLAPPED{};
  record.overlapped.hEvent = event;
  return record.overlapped;
}

class ComPort final : public SerialDevice {
 public:
  explicit ComPort(HANDLE handle) : handle_(handle) { dcb_.DCBlength = sizeof dcb_; }

  // No transfer runs any more: the run has stopped its receiver first.
  // The events go before the port, which handle_ closes last.
  ~ComPort() override { CloseEvents(); }

  bool ReadSettings(LineSettings& s) override {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle_.get(), &dcb)) return false;
    dcb_ = dcb;
    s.baudRate = dcb.BaudRate;
    s.byteSize = dcb.ByteSize;
    s.parity = dcb.Parity;
    s.stopBits = dcb.StopBits;
    s.dtrControl = static_cast<std::uint8_t>(dcb.fDtrControl);
    s.rtsControl = static_cast<std::uint8_t>(dcb.fRtsControl);
    s.outxCtsFlow = dcb.fOutxCtsFlow;
    s.outX = dcb.fOutX;
    s.abortOnError = dcb.fAbortOnError;
    return true;
  }

  // The fields we own go over the DCB as last read, so every other field
  // stays as the port had it.
  bool WriteSettings(const LineSettings& s) override {
    DCB dcb = dcb_;
    dcb.BaudRate = s.baudRate;
    dcb.ByteSize = s.byteSize;
    dcb.Parity = s.parity;
    dcb.StopBits = s.stopBits;
    dcb.fDtrControl = s.dtrControl;
    dcb.fRtsControl = s.rtsControl;
    dcb.fOutxCtsFlow = s.outxCtsFlow;
    dcb.fOutX = s.outX;
    dcb.fAbortOnError = s.abortOnError;
    return SetCommState(handle_.get(), &dcb);
  }

  bool SetTimeouts(const PortTimeouts& t) override {
    COMMTIMEOUTS c{t.readInterval, t.readMultiplier, t.readConstant, t.writeMultiplier, t.writeConstant};
    return SetCommTimeouts(handle_.get(), &c);
  }

  bool SetBufferSizes(std::uint32_t in, std::uint32_t out) override { return SetupComm(handle_.get(), in, out); }
  bool Purge(unsigned flags) override { return PurgeComm(handle_.get(), flags); }
  bool IsCharacterDevice() override { return GetFileType(handle_.get()) == FILE_TYPE_CHAR; }

  bool CreateEvents() override {
    CloseEvents();
    write_ = NewTransferRecord();
    if (!write_) return false;
    read_ = NewTransferRecord();
    return read_ != nullptr;
  }

  void CloseEvents() override {
    ReleaseTransferRecord(write_);
    ReleaseTransferRecord(read_);
  }

  Transfer Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t deadlineMs) override {
    return RetryAfterLineError([&] { return WriteOnce(bytes, count, deadlineMs); },
                               [this] { return ClearLineErrors(); });
  }

  Transfer Read(std::uint8_t* buffer, std::uint32_t size, std::uint32_t deadlineMs) override {
    return RetryAfterLineError([&] { return ReadOnce(buffer, size, deadlineMs); },
                               [this] { return ClearLineErrors(); });
  }

  bool WaitWriteCompleted(std::uint32_t ms) override {
    if (!write_) {
      Sleep(ms);
      return false;
    }
    return WaitForSingleObjectEx(write_->overlapped.hEvent, ms, TRUE) == WAIT_OBJECT_0;
  }

  void CancelTransfers() override { CancelIoEx(handle_.get(), nullptr); }

 private:
  // A port given up on (broken_) has a record the system may still use; one
  // without records (no CreateEvents) has nothing to hand the system.
  Transfer WriteOnce(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t deadlineMs) {
    TransferRecord* const record = write_.get();
    if (broken_ || !record) return {};
    record->bytes.assign(bytes, bytes + count);
    OVERLAPPED& o = Restart(*record);
    const DWORD start = GetTickCount();
    if (!WriteFile(handle_.get(), record->bytes.data(), count, nullptr, &o) && GetLastError() != ERROR_IO_PENDING)
      return {};
    // The receiver may take the write event while it waits for the first
    // message to go out: the write is looked at again every millisecond, and
    // its event signalled again once it is over.
    const Transfer written = Finish(*record, start, deadlineMs, 1);
    SetEvent(o.hEvent);
    return written;
  }

  Transfer ReadOnce(std::uint8_t* buffer, std::uint32_t size, std::uint32_t deadlineMs) {
    TransferRecord* const record = read_.get();
    if (broken_ || !record) return {};
    if (record->bytes.size() < size) record->bytes.resize(size);
    OVERLAPPED& o = Restart(*record);
    const DWORD start = GetTickCount();
    if (!ReadFile(handle_.get(), record->bytes.data(), size, nullptr, &o) && GetLastError() != ERROR_IO_PENDING)
      return GetLastError() == ERROR_TIMEOUT ? Transfer{Transfer::Done, 0} : Transfer{};
    const Transfer read = Finish(*record, start, deadlineMs, deadlineMs);
    if (read.bytes > 0) std::memcpy(buffer, record->bytes.data(), std::min<std::uint32_t>(read.bytes, size));
    return read;
  }

  // Until the transfer of `o` completes, at most `ms`.
  static void Await(const OVERLAPPED& o, DWORD ms) { WaitForSingleObject(o.hEvent, ms); }

  // True when the port had a line error, now cleared. A port gone from
  // under us answers with a failure, or with no error.
  bool ClearLineErrors() {
    DWORD errors = 0;
    COMSTAT status{};
    return !broken_ && ClearCommError(handle_.get(), &errors, &status) && errors != 0;
  }

  // Follows a started transfer to its end, looking at it at least every
  // `lookMs` while it runs.
  Transfer Finish(TransferRecord& record, DWORD start, std::uint32_t deadlineMs, DWORD lookMs) {
    OVERLAPPED& o = record.overlapped;
    for (;;) {
      DWORD moved = 0;
      if (GetOverlappedResult(handle_.get(), &o, &moved, FALSE)) return {Transfer::Done, moved};
      if (GetLastError() == ERROR_TIMEOUT) return {Transfer::Done, moved};
      if (GetLastError() != ERROR_IO_INCOMPLETE) return {Transfer::Failed, moved};
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= deadlineMs) break;
      Await(o, std::min<DWORD>(deadlineMs - elapsed, lookMs));
    }
    // Still running at the deadline: cancel it and wait until the system is
    // done with the record. A driver that never lets go keeps the record:
    // it is abandoned to it, and the port refuses every further transfer.
    CancelIoEx(handle_.get(), &o);
    const DWORD cancelled = GetTickCount();
    for (;;) {
      DWORD moved = 0;
      if (GetOverlappedResult(handle_.get(), &o, &moved, FALSE)) return {Transfer::Done, moved};
      if (GetLastError() != ERROR_IO_INCOMPLETE) return {Transfer::Late, moved};
      if (GetTickCount() - cancelled > kReapLimitMs) {
        record.abandoned = true;
        broken_ = true;
        return {};
      }
      Await(o, 1);
    }
  }

  static constexpr DWORD kReapLimitMs = 5000;
  KernelHandle handle_;
  DCB dcb_{};
  // Made by CreateEvents, released by CloseEvents once no transfer runs.
  std::unique_ptr<TransferRecord> write_;
  std::unique_ptr<TransferRecord> read_;
  std::atomic<bool> broken_{false};  // set by whichever thread gave up on its record
};

}  // namespace

std::unique_ptr<SerialDevice> AdoptComPort(HANDLE handle) { return std::make_unique<ComPort>(handle); }

namespace {

class ComPorts : public SerialPorts {
 public:
  std::unique_ptr<SerialDevice> Open(const std::string& name) override {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<ComPort>(h);
  }

  ReadMode ReadModeHere() override {
    static const ReadMode mode =
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") ? ReadMode::Wine : ReadMode::Documented;
    return mode;
  }
};

ComPorts platformFace;

}  // namespace

Seam<SerialPorts> serialPorts(platformFace);

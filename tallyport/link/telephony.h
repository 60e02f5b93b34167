#pragma once
// The telephony service (TAPI) as the modem line code uses it: one call per
// TAPI function, with the collector's own integer types instead of the SDK's.
// A seam, so the line logic runs against a scripted provider in the tests and
// so the program starts where the service is missing: the Win32 face loads
// tapi32.dll only when it is first needed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seam.h"
#include "serial_device.h"

// The values of the SDK that the line logic relies on; the Win32 face checks
// each against <tapi.h>.
constexpr std::uint32_t kTapiVersionLowest = 0x10004;   // 1.4
constexpr std::uint32_t kTapiVersionHighest = 0x20002;  // 2.2
constexpr std::uint32_t kLineMediaModeDataModem = 0x10;
constexpr std::uint32_t kLineCallPrivilegeOwner = 0x4;
constexpr std::uint32_t kLineCallSelectLine = 0x1;
constexpr std::int32_t kLineErrStructureTooSmall = static_cast<std::int32_t>(0x8000004D);
constexpr std::int32_t kLineErrOperationUnavail = static_cast<std::int32_t>(0x80000049);
constexpr std::uint32_t kLineCallStateMessage = 2;  // LINE_CALLSTATE
constexpr std::uint32_t kLineAppNewCall = 23;       // LINE_APPNEWCALL
constexpr std::uint32_t kLineCallStateConnected = 0x100;
constexpr std::uint32_t kLineCallStateDisconnected = 0x4000;
constexpr char kDataModemClass[] = "comm/datamodem";

// Sizes of the structures as of version 2.2, the highest we negotiate (the
// SDK's own are larger by the fields of later versions).
constexpr std::uint32_t kLineDevCapsSize = 268;
constexpr std::uint32_t kLineCallParamsSize = 176;
constexpr std::uint32_t kVarStringSize = 24;

// The line callback as the collector sees it: the SDK's parameters, device
// and message first.
using LineMessageHandler = void (*)(std::uint32_t device, std::uint32_t message, std::uintptr_t instance,
                                    std::uintptr_t param1, std::uintptr_t param2, std::uintptr_t param3);

// A zero-filled block that a request offers the service to write its answer
// into. The whole block is offered (its size goes into dwTotalSize).
class RequestBuffer {
 public:
  void Allocate(std::uint32_t size) { bytes_.assign(size, 0); }
  void Release() { std::vector<std::uint8_t>().swap(bytes_); }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// What a request that writes into a RequestBuffer reports besides its result.
struct TapiAnswer {
  std::uint32_t neededSize = 0;  // dwNeededSize: the size the whole answer would take
};

// What the collector reads from a device's capabilities.
struct LineCapabilities : TapiAnswer {
  std::uint32_t mediaModes = 0;
  std::string lineName;  // the dwLineNameSize bytes at dwLineNameOffset, as far as the buffer holds them
};

// Handles (application, line, call) are 32-bit values, 0 for none. Results
// are those of the SDK: 0 success, a negative LINEERR_ code, or for the
// asynchronous requests a positive request ID.
class Telephony {
 public:
  virtual ~Telephony() = default;

  // lineInitializeExA with the hidden-window option, so `handler` runs on
  // the calling thread through that thread's message loop.
  virtual std::int32_t Initialize(std::uint32_t& lineApp, LineMessageHandler handler, const char* appName,
                                  std::uint32_t& deviceCount, std::uint32_t& apiVersion) = 0;
  virtual std::int32_t NegotiateApiVersion(std::uint32_t lineApp, std::uint32_t device, std::uint32_t lowest,
                                           std::uint32_t highest, std::uint32_t& apiVersion) = 0;
  // lineGetDevCapsA into `buffer` (extension version 0).
  virtual std::int32_t GetDevCaps(std::uint32_t lineApp, std::uint32_t device, std::uint32_t apiVersion,
                                  RequestBuffer& buffer, LineCapabilities& caps) = 0;
  // lineOpenA with call parameters of the address-ID mode for `addressId`
  // (extension version 0); the messages of the line and its calls carry
  // `instance` to the handler.
  virtual std::int32_t Open(std::uint32_t lineApp, std::uint32_t device, std::uint32_t& line, std::uint32_t apiVersion,
                            std::uint32_t privileges, std::uint32_t mediaModes, std::uint32_t addressId,
                            std::uintptr_t instance) = 0;
  // lineAnswer without user-user information.
  virtual std::int32_t Answer(std::uint32_t call) = 0;
  // lineGetIDA for the "comm/datamodem" class into `buffer`. `device` lets go
  // of what it held, then takes over the connected modem's serial device
  // when the answer's string part starts with its handle (also in an answer
  // the buffer could not hold whole); the device closes it.
  virtual std::int32_t GetCommDevice(std::uint32_t line, std::uint32_t address, std::uint32_t call,
                                     std::uint32_t select, RequestBuffer& buffer, TapiAnswer& answer,
                                     std::unique_ptr<SerialDevice>& device) = 0;
  virtual void Drop(std::uint32_t call) = 0;
  virtual void Close(std::uint32_t line) = 0;
  virtual void Shutdown(std::uint32_t lineApp) = 0;
  // lineConfigDialogA without an owner window.
  virtual std::int32_t ConfigDialog(std::uint32_t device, const char* deviceClass) = 0;
};

// Win32: tapi32.dll, loaded at the first Initialize; where it or one of its
// functions is missing every call fails. POSIX: no telephony service.
extern Seam<Telephony> telephony;

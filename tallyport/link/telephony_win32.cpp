/*
 * Carries the telephony requests over to tapi32.dll. Each one first asks Service() for the
 * function table; when that is null, requests with a result return kLineErrOperationUnavail and
 * the others do nothing. Messages travel the other way: TAPI calls ForwardLineMessage, which
 * passes them to the handler that Initialize stored. The two requests with a RequestBuffer write
 * its size into the structure, let TAPI fill it, and read only what Inside() accepts. Initialize
 * has to come first, since its application handle is what NegotiateApiVersion, GetDevCaps and Open
 * work on.
 */
#include <windows.h>
#include <tapi.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "serial_device_win32.h"
#include "telephony.h"

namespace {

static_assert(kLineMediaModeDataModem == LINEMEDIAMODE_DATAMODEM);
static_assert(kLineCallPrivilegeOwner == LINECALLPRIVILEGE_OWNER);
static_assert(kLineCallSelectLine == LINECALLSELECT_LINE);
static_assert(kLineErrStructureTooSmall == static_cast<std::int32_t>(LINEERR_STRUCTURETOOSMALL));
static_assert(kLineErrOperationUnavail == static_cast<std::int32_t>(LINEERR_OPERATIONUNAVAIL));
static_assert(kLineCallStateMessage == LINE_CALLSTATE);
static_assert(kLineAppNewCall == LINE_APPNEWCALL);
static_assert(kLineCallStateConnected == LINECALLSTATE_CONNECTED);
static_assert(kLineCallStateDisconnected == LINECALLSTATE_DISCONNECTED);
// Each size ends where the first later field begins, so a structure cut to it holds the older
// fields whole.
static_assert(kLineDevCapsSize == offsetof(LINEDEVCAPS, dwAddressTypes));
static_assert(kLineCallParamsSize == offsetof(LINECALLPARAMS, dwAddressType));
static_assert(kVarStringSize == sizeof(VARSTRING));

// The functions of tapi32.dll we use, typed by the SDK's own declarations.
struct Tapi32 {
  decltype(&lineInitializeExA) initializeEx = nullptr;
  decltype(&lineNegotiateAPIVersion) negotiateApiVersion = nullptr;
  decltype(&lineGetDevCapsA) getDevCaps = nullptr;
  decltype(&lineOpenA) open = nullptr;
  decltype(&lineAnswer) answer = nullptr;
  decltype(&lineGetIDA) getId = nullptr;
  decltype(&lineDrop) drop = nullptr;
  decltype(&lineClose) close = nullptr;
  decltype(&lineShutdown) shutdown = nullptr;
  decltype(&lineConfigDialogA) configDialog = nullptr;
};

// Stores the address even when it is null; the result tells the caller whether the table may be
// used.
template <class Function>
bool Bind(HMODULE dll, const char* name, Function& function) {
  const FARPROC address = GetProcAddress(dll, name);
  // void (*)() is the generic function pointer type: no cast-function-type warning.
  function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
  return address != nullptr;
}

// The service's functions, or nullptr when tapi32.dll or one of them is
// missing. Loaded once, from the system folder only, and kept for the process.
const Tapi32* Service() {
  // The static's initializer runs once, even with several threads calling, and its outcome is
  // kept: after a failed load, later calls get nullptr without another attempt.
  static const Tapi32* loaded = []() -> const Tapi32* {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
    // On success the length excludes the terminator; for a buffer too small it is the size
    // required, so a value of MAX_PATH or more means the folder was not written.
    if (length == 0 || length >= MAX_PATH) return nullptr;
    const HMODULE dll = LoadLibraryA((std::string(folder, length) + "\\tapi32.dll").c_str());
    if (!dll) return nullptr;
    static Tapi32 api;
    // The && chain stops at the first missing function, which leaves the rest of the table null.
    // Such a table is not handed out.
    const bool complete = Bind(dll, "lineInitializeExA", api.initializeEx) &&
                          Bind(dll, "lineNegotiateAPIVersion", api.negotiateApiVersion) &&
                          Bind(dll, "lineGetDevCapsA", api.getDevCaps) && Bind(dll, "lineOpenA", api.open) &&
                          Bind(dll, "lineAnswer", api.answer) && Bind(dll, "lineGetIDA", api.getId) &&
                          Bind(dll, "lineDrop", api.drop) && Bind(dll, "lineClose", api.close) &&
                          Bind(dll, "lineShutdown", api.shutdown) && Bind(dll, "lineConfigDialogA", api.configDialog);
    if (complete) return &api;
    FreeLibrary(dll);
    return nullptr;
  }();
  return loaded;
}

// One handler for the whole process, because TAPI's callback is a plain function with no object
// behind it. A later Initialize replaces it.
LineMessageHandler lineHandler = nullptr;

// The callback TAPI calls, of the SDK's own LINECALLBACK type.
void CALLBACK ForwardLineMessage(DWORD device, DWORD message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2,
                                 DWORD_PTR param3) {
  if (lineHandler) lineHandler(device, message, instance, param1, param2, param3);
}

// True when the `size` bytes at `offset` lie inside the buffer.
bool Inside(const RequestBuffer& buffer, std::size_t offset, std::size_t size) {
  // Subtracts instead of adding, because offset + size could wrap where size_t has 32 bits. For a
  // 24-byte buffer, offset 20 with size 8 fails, as 8 > 24 - 20; an offset past the end is refused
  // before the subtraction could go below zero.
  return offset <= buffer.size() && size <= buffer.size() - offset;
}

class Tapi32Telephony : public Telephony {
 public:
  std::int32_t Initialize(std::uint32_t& lineApp, LineMessageHandler handler, const char* appName,
                          std::uint32_t& deviceCount, std::uint32_t& apiVersion) override {
    const Tapi32* api = Service();
    if (!api) return kLineErrOperationUnavail;
    // Set before the call, so that a message arriving as soon as TAPI is up already finds its
    // handler.
    lineHandler = handler;
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    params.dwOptions = LINEINITIALIZEEXOPTION_USEHIDDENWINDOW;
    HLINEAPP app = 0;
    // DWORD is a different type from std::uint32_t, so the values go through locals. The version
    // works both ways: the caller passes in the highest one it supports and gets back what TAPI
    // supports.
    DWORD count = deviceCount;
    DWORD version = apiVersion;
    const LONG result =
        api->initializeEx(&app, GetModuleHandleA(nullptr), ForwardLineMessage, appName, &count, &version, &params);
    lineApp = app;
    deviceCount = count;
    apiVersion = version;
    return result;
  }

  std::int32_t NegotiateApiVersion(std::uint32_t lineApp, std::uint32_t device, std::uint32_t lowest,
                                   std::uint32_t highest, std::uint32_t& apiVersion) override {
    const Tapi32* api = Service();
    if (!api) return kLineErrOperationUnavail;
    DWORD version = apiVersion;
    LINEEXTENSIONID extension{};
    const LONG result = api->negotiateApiVersion(lineApp, device, lowest, highest, &version, &extension);
    // On failure the caller's version stays as it was, unlike in Initialize, which copies back
    // whatever the result.
    if (result == 0) apiVersion = version;
    return result;
  }

  std::int32_t GetDevCaps(std::uint32_t lineApp, std::uint32_t device, std::uint32_t apiVersion, RequestBuffer& buffer,
                          LineCapabilities& caps) override {
    caps = LineCapabilities{};
    const Tapi32* api = Service();
    // The first 8 bytes are the least the exchange needs: dwTotalSize is written at offset 0 and
    // dwNeededSize read at offset 4.
    if (!api || !Inside(buffer, 0, offsetof(LINEDEVCAPS, dwNeededSize) + sizeof(DWORD)))
      return kLineErrOperationUnavail;
    auto* answer = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
    answer->dwTotalSize = buffer.size();
    const LONG result = api->getDevCaps(lineApp, device, apiVersion, 0, answer);
    // Copied whatever the result, since a successful answer may still be incomplete. With a
    // 268-byte buffer and 400 bytes needed, the caller can allocate 400 and ask again.
    caps.neededSize = answer->dwNeededSize;
    // Only what the buffer holds is read: a short one has no room for the fields.
    if (Inside(buffer, offsetof(LINEDEVCAPS, dwMediaModes), sizeof(DWORD))) caps.mediaModes = answer->dwMediaModes;
    if (Inside(buffer, offsetof(LINEDEVCAPS, dwLineNameOffset), 2 * sizeof(DWORD)) &&
        Inside(buffer, answer->dwLineNameOffset, answer->dwLineNameSize))
      caps.lineName.assign(reinterpret_cast<const char*>(buffer.data()) + answer->dwLineNameOffset,
                           answer->dwLineNameSize);
    return result;
  }

  std::int32_t Open(std::uint32_t lineApp, std::uint32_t device, std::uint32_t& line, std::uint32_t apiVersion,
                    std::uint32_t privileges, std::uint32_t mediaModes, std::uint32_t addressId,
                    std::uintptr_t instance) override {
    const Tapi32* api = Service();
    if (!api) return kLineErrOperationUnavail;
    LINECALLPARAMS params{};
    // Not sizeof params, which may be larger: the size tells the service which fields it may read,
    // and it must not exceed what the negotiated version knows.
    params.dwTotalSize = kLineCallParamsSize;
    params.dwAddressMode = LINEADDRESSMODE_ADDRESSID;
    params.dwAddressID = addressId;
    HLINE opened = 0;
    const LONG result = api->open(lineApp, device, &opened, apiVersion, 0, instance, privileges, mediaModes, &params);
    line = opened;
    return result;
  }

  std::int32_t Answer(std::uint32_t call) override {
    const Tapi32* api = Service();
    // A positive result only means that the request was accepted; its outcome comes later as a
    // LINE_REPLY message to the handler.
    return api ? api->answer(call, nullptr, 0) : kLineErrOperationUnavail;
  }

  std::int32_t GetCommDevice(std::uint32_t line, std::uint32_t address, std::uint32_t call, std::uint32_t select,
                             RequestBuffer& buffer, TapiAnswer& answer,
                             std::unique_ptr<SerialDevice>& device) override {
    answer = TapiAnswer{};
    // Done ahead of every return, so that after a failure the caller holds no device rather than
    // one from an earlier call.
    device.reset();
    const Tapi32* api = Service();
    if (!api || !Inside(buffer, 0, sizeof(VARSTRING))) return kLineErrOperationUnavail;
    auto* id = reinterpret_cast<VARSTRING*>(buffer.data());
    id->dwTotalSize = buffer.size();
    const LONG result = api->getId(line, address, call, select, id, kDataModemClass);
    // The string part can be larger than the buffer's remaining room, so this too is copied
    // whatever the result.
    answer.neededSize = id->dwNeededSize;
    // A handle in the answer is ours, also in one the buffer could not hold
    // whole: the device closes it unless the run takes it.
    if (result == 0 && id->dwStringSize >= sizeof(HANDLE) && id->dwStringOffset >= sizeof(VARSTRING) &&
        Inside(buffer, id->dwStringOffset, sizeof(HANDLE))) {
      HANDLE handle;
      // Copied bytewise because the service chooses the offset, which need not be aligned for a
      // HANDLE. With 8-byte handles and the string at offset 24, the buffer needs at least 32
      // bytes to get here.
      std::memcpy(&handle, buffer.data() + id->dwStringOffset, sizeof handle);
      // A null or invalid handle leaves `device` empty although the result is 0, so callers must
      // test the device as well as the result.
      if (handle && handle != INVALID_HANDLE_VALUE) device = AdoptComPort(handle);
    }
    return result;
  }

  void Drop(std::uint32_t call) override {
    // lineDrop is asynchronous as well; its request ID is discarded here.
    if (const Tapi32* api = Service()) api->drop(call, nullptr, 0);
  }

  void Close(std::uint32_t line) override {
    if (const Tapi32* api = Service()) api->close(line);
  }

  void Shutdown(std::uint32_t lineApp) override {
    if (const Tapi32* api = Service()) api->shutdown(lineApp);
  }

  std::int32_t ConfigDialog(std::uint32_t device, const char* deviceClass) override {
    const Tapi32* api = Service();
    return api ? api->configDialog(device, nullptr, deviceClass) : kLineErrOperationUnavail;
  }
};

Tapi32Telephony platformFace;

}  // namespace

Seam<Telephony> telephony(platformFace);

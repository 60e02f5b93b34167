#include "tapi_line.h"

#include "error_report.h"
#include "errors.h"
#include "traced_device.h"
#include "port_access.h"

TapiLineState tapiLine;

namespace {

constexpr char kApplicationName[] = "Tallyport";
constexpr std::uint32_t kGrowthWhenUnnamed = 100;

// Runs `request` on `buffer`, first with `firstSize` bytes, then again with a
// larger buffer while the service finds it too small: the size it names, or
// 100 bytes more when it names none that is larger. A service that is never
// satisfied, or asks for more than kLargestAnswer, gets
// LINEERR_STRUCTURETOOSMALL as the result.
template <class Request>
std::int32_t RequestGrowing(RequestBuffer& buffer, std::uint32_t firstSize, TapiAnswer& answer, Request request) {
  buffer.Allocate(firstSize);
  for (int tries = 1;; ++tries) {
    const std::int32_t result = request();
    const bool tooSmall =
        result == kLineErrStructureTooSmall || (result == 0 && answer.neededSize > buffer.size());
    if (!tooSmall) return result;
    const std::uint32_t next =
        answer.neededSize > buffer.size() ? answer.neededSize : buffer.size() + kGrowthWhenUnnamed;
    if (tries >= kMostRequestTries || next > kLargestAnswer) return kLineErrStructureTooSmall;
    buffer.Allocate(next);
  }
}

std::int32_t QueryCapabilities(std::uint32_t device, std::uint32_t firstSize, LineCapabilities& caps) {
  return RequestGrowing(tapiLine.devCaps, firstSize, caps, [&] {
    return telephony->GetDevCaps(tapiLine.lineApp, device, tapiLine.apiVersion, tapiLine.devCaps, caps);
  });
}

}  // namespace

void ResetTapiState() {
  tapiLine.devCaps.Release();
  tapiLine.deviceId.Release();
  tapiLine = TapiLineState{};
}

std::int32_t ListModemLines() {
  tapiLine.apiVersion = kTapiVersionHighest;
  tapiLine.modemLineCount = 0;
  // Some implementations report success without writing the count.
  std::uint32_t count = 0;
  if (telephony->Initialize(tapiLine.lineApp, LineCallback, kApplicationName, count, tapiLine.apiVersion) != 0)
    return errors::kInitializeLine;
  for (std::uint32_t device = 0; device < count; ++device) {
    if (telephony->NegotiateApiVersion(tapiLine.lineApp, device, kTapiVersionLowest, kTapiVersionHighest,
                                       tapiLine.apiVersion) != 0)
      continue;
    tapiLine.lineDevice = device;
    const std::int32_t supported = LineSupportsDataModem();
    if (supported < 0) break;
    if (supported == 1 && tapiLine.modemLineCount < kMaxModemLines)
      tapiLine.modemLines[tapiLine.modemLineCount++] = device;
  }
  return tapiLine.modemLineCount > 0 ? 1 : errors::kInitializeLine;
}

std::int32_t LineSupportsDataModem() {
  LineCapabilities caps;
  if (QueryCapabilities(tapiLine.lineDevice, kLineDevCapsSize, caps) != 0) {
    tapiLine.devCaps.Release();
    return errors::kInitializeLine;
  }
  return (caps.mediaModes & kLineMediaModeDataModem) ? 1 : 0;
}

std::int32_t GetLineName(std::uint32_t device, std::string& name) {
  LineCapabilities caps;
  if (QueryCapabilities(device, kDevCapsNameQuerySize, caps) != 0) {
    tapiLine.devCaps.Release();
    return 0;
  }
  // The name is copied as a C string: at most 200 bytes, up to a zero byte.
  name = caps.lineName.substr(0, kLineNameLimit);
  name = name.substr(0, name.find('\0'));
  return 1;
}

std::int32_t OpenLine() {
  const std::int32_t result =
      telephony->Open(tapiLine.lineApp, tapiLine.lineDevice, tapiLine.lineHandle, tapiLine.apiVersion,
                      kLineCallPrivilegeOwner, kLineMediaModeDataModem, tapiLine.lineDevice);
  return result == 0 ? 1 : 0;
}

std::int32_t OpenTapiLine(std::int32_t chosenLine, LinkEvents* events) {
  tapiLine.events = events;
  const std::int32_t listed = ListModemLines();
  if (listed <= 0) return listed;
  // A line chosen earlier may be gone: the list can be shorter now, or the
  // device may no longer answer. The first line stands in for it.
  std::string name;
  const bool chosenListed = chosenLine >= 0 && chosenLine < tapiLine.modemLineCount;
  tapiLine.lineDevice = tapiLine.modemLines[chosenListed ? chosenLine : 0];
  if (!GetLineName(tapiLine.lineDevice, name)) tapiLine.lineDevice = tapiLine.modemLines[0];
  if (!OpenLine()) return errors::kInitializeLine;
  return 1;
}

std::int32_t GetLineCommHandle(const std::string& traceDirectory) {
  TapiAnswer answer;
  std::unique_ptr<SerialDevice> device;
  const std::int32_t result = RequestGrowing(tapiLine.deviceId, kVarStringSize, answer, [&] {
    return telephony->GetCommDevice(tapiLine.lineHandle, tapiLine.callAddress, tapiLine.callHandle,
                                    kLineCallSelectLine, tapiLine.deviceId, answer, device);
  });
  // An answer without a handle in it is no better than a failed one.
  if (result != 0 || !device) {
    tapiLine.deviceId.Release();
    return 0;
  }
  port.device = TraceLine(std::move(device), "TAPI line " + std::to_string(tapiLine.lineDevice), traceDirectory);
  return 1;
}

void LineCallback(std::uint32_t, std::uint32_t message, std::uintptr_t, std::uintptr_t param1, std::uintptr_t param2,
                  std::uintptr_t) {
  LinkEvents* const events = tapiLine.events;
  if (message == kLineAppNewCall) {
    const auto call = static_cast<std::uint32_t>(param2);
    if (telephony->Answer(call) < 0) {
      if (events) events->LineDropping();
      ShutdownTapi();
      if (events) events->CallFailed(errors::kAnswerCall);
      else ReportError(nullptr, errors::kAnswerCall, ErrorReportingOf(settings));
      return;
    }
    tapiLine.callHandle = call;
    tapiLine.callAddress = static_cast<std::uint32_t>(param1);
  } else if (message == kLineCallStateMessage && param1 == kLineCallStateConnected) {
    if (tapiLine.callConnected) return;
    tapiLine.callConnected = true;
    if (events) events->CallConnected();
  } else if (message == kLineCallStateMessage && param1 == kLineCallStateDisconnected) {
    if (events) events->LineDropping();
    ShutdownTapi();
  }
}

std::int32_t TakeCallPort(const std::string& traceDirectory) {
  if (!GetLineCommHandle(traceDirectory)) return errors::kDeviceId;
  std::int32_t r = ConfigurePort(*port.device, InterfaceType::ModemTapi);
  if (r >= 0 && !port.device->CreateEvents()) r = errors::kInitializeLine;
  if (r < 0) port.device.reset();
  return r < 0 ? r : 1;
}

void ShutdownTapi() {
  tapiLine.events = nullptr;
  tapiLine.callConnected = false;
  if (tapiLine.callHandle) {
    telephony->Drop(tapiLine.callHandle);
    tapiLine.callHandle = 0;
  }
  port.device.reset();
  if (tapiLine.lineHandle) {
    telephony->Close(tapiLine.lineHandle);
    tapiLine.lineHandle = 0;
  }
  if (tapiLine.lineApp) {
    telephony->Shutdown(tapiLine.lineApp);
    tapiLine.lineApp = 0;
  }
  tapiLine.devCaps.Release();
  tapiLine.deviceId.Release();
}

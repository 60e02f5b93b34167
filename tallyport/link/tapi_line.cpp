/*
 * Takes a modem line from discovery to a serial port in the run's hands, and back down again.
 * OpenTapiLine lists the lines, picks one and opens it with the state's address as callback
 * instance. LineCallback then answers the call, stores its handle in that state and tells the
 * events when it connects, after which TakeCallPort can fetch and configure the call's device.
 * ShutdownTapi undoes whatever part of this was reached. The capability and device queries share
 * one loop that enlarges the buffer until the answer fits.
 */
#include "tapi_line.h"

#include "error_report.h"
#include "errors.h"
#include "traced_device.h"
#include "port_access.h"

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
    // Success alone is not enough: a service may return 0 with a partial answer, which shows only
    // in a needed size above the buffer's. Any other error goes straight back to the caller.
    const bool tooSmall = result == kLineErrStructureTooSmall || (result == 0 && answer.neededSize > buffer.size());
    if (!tooSmall) return result;
    // From 24 bytes, a named size of 300 gives 300 next; a named size of 24 or less gives 124, so
    // every retry is larger than the last.
    const std::uint32_t next =
        answer.neededSize > buffer.size() ? answer.neededSize : buffer.size() + kGrowthWhenUnnamed;
    // Tries count from 1, so the sixteenth request is the last. Growing from 24 by 100 each time,
    // it would have 1524 bytes.
    if (tries >= kMostRequestTries || next > kLargestAnswer) return kLineErrStructureTooSmall;
    buffer.Allocate(next);
  }
}

std::int32_t QueryCapabilities(TapiLineState& line, std::uint32_t device, std::uint32_t firstSize,
                               LineCapabilities& caps) {
  // `caps` is also the answer whose needed size steers the growth, so each request must refill it.
  return RequestGrowing(line.devCaps, firstSize, caps, [&] {
    return telephony->GetDevCaps(line.lineApp, device, line.apiVersion, line.devCaps, caps);
  });
}

}  // namespace

std::int32_t ListModemLines(TapiLineState& line) {
  line.apiVersion = kTapiVersionHighest;
  line.modemLineCount = 0;
  // Some implementations report success without writing the count.
  std::uint32_t count = 0;
  if (telephony->Initialize(line.lineApp, LineCallback, kApplicationName, count, line.apiVersion) != 0)
    return errors::kInitializeLine;
  for (std::uint32_t device = 0; device < count; ++device) {
    if (telephony->NegotiateApiVersion(line.lineApp, device, kTapiVersionLowest, kTapiVersionHighest,
                                       line.apiVersion) != 0)
      continue;
    // LineSupportsDataModem takes its device from here. After the loop the field holds the last
    // device probed, so OpenTapiLine sets it anew.
    line.lineDevice = device;
    const std::int32_t supported = LineSupportsDataModem(line);
    // Unlike a failed negotiation, which skips one device, unreadable capabilities end the search;
    // lines already found still count.
    if (supported < 0) break;
    if (supported == 1 && line.modemLineCount < kMaxModemLines) line.modemLines[line.modemLineCount++] = device;
  }
  return line.modemLineCount > 0 ? 1 : errors::kInitializeLine;
}

std::int32_t LineSupportsDataModem(TapiLineState& line) {
  LineCapabilities caps;
  if (QueryCapabilities(line, line.lineDevice, kLineDevCapsSize, caps) != 0) {
    line.devCaps.Release();
    return errors::kInitializeLine;
  }
  return (caps.mediaModes & kLineMediaModeDataModem) ? 1 : 0;
}

std::int32_t GetLineName(TapiLineState& line, std::uint32_t device, std::string& name) {
  LineCapabilities caps;
  if (QueryCapabilities(line, device, kDevCapsNameQuerySize, caps) != 0) {
    line.devCaps.Release();
    return 0;
  }
  // The name is copied as a C string: at most 200 bytes, up to a zero byte.
  name = caps.lineName.substr(0, kLineNameLimit);
  // Without a zero byte, find gives npos and the whole name stays.
  name = name.substr(0, name.find('\0'));
  return 1;
}

std::int32_t OpenLine(TapiLineState& line) {
  const std::int32_t result =
      telephony->Open(line.lineApp, line.lineDevice, line.lineHandle, line.apiVersion, kLineCallPrivilegeOwner,
                      kLineMediaModeDataModem, line.lineDevice, reinterpret_cast<std::uintptr_t>(&line));
  return result == 0 ? 1 : 0;
}

std::int32_t OpenTapiLine(TapiLineState& line, PortState& port, std::int32_t chosenLine, LinkEvents* events) {
  // Set before the line opens, since a call may be announced from then on; ShutdownTapi clears the
  // events, so each opening needs them again.
  line.events = events;
  line.port = &port;
  const std::int32_t listed = ListModemLines(line);
  if (listed <= 0) return listed;
  // A line chosen earlier may be gone: the list can be shorter now, or the
  // device may no longer answer. The first line stands in for it.
  std::string name;
  // With two lines listed, a choice of 4 or -1 falls back to index 0, which exists because the
  // list is not empty here.
  const bool chosenListed = chosenLine >= 0 && chosenLine < line.modemLineCount;
  line.lineDevice = line.modemLines[chosenListed ? chosenLine : 0];
  // The name itself is not used: reading it only tests that the device still answers.
  if (!GetLineName(line, line.lineDevice, name)) line.lineDevice = line.modemLines[0];
  if (!OpenLine(line)) return errors::kInitializeLine;
  return 1;
}

std::int32_t GetLineCommHandle(TapiLineState& line, const std::string& traceDirectory) {
  TapiAnswer answer;
  std::unique_ptr<SerialDevice> device;
  const std::int32_t result = RequestGrowing(line.deviceId, kVarStringSize, answer, [&] {
    return telephony->GetCommDevice(line.lineHandle, line.callAddress, line.callHandle, kLineCallSelectLine,
                                    line.deviceId, answer, device);
  });
  // An answer without a handle in it is no better than a failed one.
  if (result != 0 || !device || !line.port) {
    line.deviceId.Release();
    return 0;
  }
  line.port->device = TraceLine(std::move(device), "TAPI line " + std::to_string(line.lineDevice), traceDirectory);
  return 1;
}

void LineCallback(std::uint32_t, std::uint32_t message, std::uintptr_t instance, std::uintptr_t param1,
                  std::uintptr_t param2, std::uintptr_t) {
  auto* const state = reinterpret_cast<TapiLineState*>(instance);
  if (!state) return;
  TapiLineState& line = *state;
  // Kept in a local because ShutdownTapi clears line.events, and CallFailed is still to be called
  // after it.
  LinkEvents* const events = line.events;
  if (message == kLineAppNewCall) {
    const auto call = static_cast<std::uint32_t>(param2);
    if (telephony->Answer(call) < 0) {
      // Reading must stop first: ShutdownTapi destroys the port's device.
      if (events) events->LineDropping();
      ShutdownTapi(line);
      if (events) events->CallFailed(errors::kAnswerCall);
      else ReportError(nullptr, errors::kAnswerCall, line.reporting);
      return;
    }
    line.callHandle = call;
    line.callAddress = static_cast<std::uint32_t>(param1);
  } else if (message == kLineCallStateMessage && param1 == kLineCallStateConnected) {
    if (line.callConnected) return;
    // Set before the events run, so a repeat arriving during CallConnected is already ignored.
    line.callConnected = true;
    if (events) events->CallConnected();
  } else if (message == kLineCallStateMessage && param1 == kLineCallStateDisconnected) {
    if (events) events->LineDropping();
    ShutdownTapi(line);
  }
}

std::int32_t TakeCallPort(TapiLineState& line, const std::string& traceDirectory) {
  if (!GetLineCommHandle(line, traceDirectory)) return errors::kDeviceId;
  // Not null here: GetLineCommHandle fails without a port.
  PortState& port = *line.port;
  std::int32_t r = ConfigurePort(*port.device, port.dcb, InterfaceType::ModemTapi, 0);
  if (r >= 0 && !port.device->CreateEvents()) r = errors::kInitializeLine;
  // Only the device goes; call and line stay up until ShutdownTapi.
  if (r < 0) port.device.reset();
  return r < 0 ? r : 1;
}

void ShutdownTapi(TapiLineState& line) {
  // Cleared before the drop, so a disconnect message arriving during the teardown notifies nobody.
  line.events = nullptr;
  line.callConnected = false;
  if (line.callHandle) {
    telephony->Drop(line.callHandle);
    line.callHandle = 0;
  }
  if (line.port) line.port->device.reset();
  if (line.lineHandle) {
    telephony->Close(line.lineHandle);
    line.lineHandle = 0;
  }
  if (line.lineApp) {
    telephony->Shutdown(line.lineApp);
    line.lineApp = 0;
  }
  line.devCaps.Release();
  line.deviceId.Release();
}

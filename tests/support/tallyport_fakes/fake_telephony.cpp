/*
 * Plays the telephony service and the device choice dialog for tests. Each service request is
 * written to `requests` and then answered from values the test has set. Initialize keeps the
 * program's message handler and Open its instance value; Deliver passes messages to that handler,
 * so both calls must have succeeded before a message arrives as it would on an open line. The
 * dialog drives the DeviceChoice functions through one complete opening and closing.
 */
#include "fake_telephony.h"

#include <cstdio>
#include <cstring>

namespace testsupport {

namespace {

constexpr std::int32_t kLineErrNoDevice = static_cast<std::int32_t>(0x80000035);

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

FakeTelephony::FakeTelephony() : installed_(telephony, *this) {}

std::uint32_t FakeTelephony::CapsSize(std::uint32_t device) const {
  // The extra 1 is for the name's terminating null: a five-letter name needs six bytes behind the
  // fixed part. An unknown device throws from at().
  return kLineDevCapsSize + static_cast<std::uint32_t>(devices.at(device).name.size()) + 1;
}

void FakeTelephony::Deliver(std::uint32_t message, std::uintptr_t param1, std::uintptr_t param2) {
  // Runs the handler on the caller's thread before returning, and does nothing until an Initialize
  // has succeeded.
  if (handler_) handler_(kLine, message, instance_, param1, param2, 0);
}

std::int32_t FakeTelephony::Initialize(std::uint32_t& lineApp, LineMessageHandler handler, const char* appName,
                                       std::uint32_t& deviceCount, std::uint32_t& apiVersion) {
  requests.push_back(std::string("lineInitializeExA ") + appName + " version " + Hex(apiVersion));
  if (initializeResult != 0) return initializeResult;
  handler_ = handler;
  lineApp = kApp;
  // With `writesDeviceCount` off, the call succeeds but the caller's count keeps the value it came
  // with.
  if (writesDeviceCount) deviceCount = static_cast<std::uint32_t>(devices.size());
  return 0;
}

std::int32_t FakeTelephony::NegotiateApiVersion(std::uint32_t lineApp, std::uint32_t device, std::uint32_t lowest,
                                                std::uint32_t highest, std::uint32_t& apiVersion) {
  requests.push_back("lineNegotiateAPIVersion " + std::to_string(device) + " " + Hex(lowest) + ".." + Hex(highest));
  if (lineApp != kApp || device >= devices.size() || !devices[device].negotiates) return kLineErrNoDevice;
  // The range asked for is only logged; the device's set version is returned even if it lies
  // outside.
  apiVersion = devices[device].version;
  return 0;
}

// Answers like the service: a buffer short of the fixed structure gets
// LINEERR_STRUCTURETOOSMALL; one short of the name gets the fixed part and
// the size needed; a large enough one gets the name behind the fixed part.
std::int32_t FakeTelephony::GetDevCaps(std::uint32_t lineApp, std::uint32_t device, std::uint32_t apiVersion,
                                       RequestBuffer& buffer, LineCapabilities& caps) {
  requests.push_back("lineGetDevCapsA " + std::to_string(device) + " version " + Hex(apiVersion));
  capsSizesOffered.push_back(buffer.size());
  caps = LineCapabilities{};
  if (lineApp != kApp || device >= devices.size() || devices[device].readableQueries == 0) return kLineErrNoDevice;
  Device& d = devices[device];
  // A positive count is used up: with 2, two queries get through and the third gets the error. A
  // negative count never runs out.
  if (d.readableQueries > 0) --d.readableQueries;
  if (shortAnswers > 0) {
    --shortAnswers;
    // Asks for 100 bytes more than any buffer offered, so 200 is answered with 300. A caller that
    // grows its buffer must ask again until `shortAnswers` reaches 0.
    caps.neededSize = buffer.size() + 100;
    return 0;
  }
  const std::uint32_t needed = CapsSize(device);
  // With `namesNeededSize` off, any buffer short of the name fails and no size is given. With it
  // on, only one short of the fixed part fails.
  if (buffer.size() < needed && (!d.namesNeededSize || buffer.size() < kLineDevCapsSize)) {
    if (d.namesNeededSize) caps.neededSize = needed;
    return kLineErrStructureTooSmall;
  }
  caps.neededSize = needed;
  caps.mediaModes = d.mediaModes;
  if (buffer.size() >= needed) {
    std::memcpy(buffer.data() + kLineDevCapsSize, d.name.c_str(), d.name.size() + 1);
    // The length counts the terminating null, so `lineName` ends in a null byte that its readers
    // have to allow for.
    caps.lineName.assign(reinterpret_cast<const char*>(buffer.data()) + kLineDevCapsSize, d.name.size() + 1);
  }
  return 0;
}

std::int32_t FakeTelephony::Open(std::uint32_t lineApp, std::uint32_t device, std::uint32_t& line,
                                 std::uint32_t apiVersion, std::uint32_t privileges, std::uint32_t mediaModes,
                                 std::uint32_t addressId, std::uintptr_t instance) {
  requests.push_back("lineOpenA " + std::to_string(device) + " version " + Hex(apiVersion) + " privileges " +
                     Hex(privileges) + " media " + Hex(mediaModes) + " address " + std::to_string(addressId));
  if (openResult != 0) return openResult;
  if (lineApp != kApp) return kLineErrNoDevice;
  line = kLine;
  // Stored only on success, so a refused Open leaves Deliver with the earlier instance value.
  instance_ = instance;
  return 0;
}

std::int32_t FakeTelephony::Answer(std::uint32_t call) {
  requests.push_back("lineAnswer " + Hex(call));
  return answerResult;
}

// A buffer short of the whole answer gets success and the size needed, as
// the service answers for a VARSTRING.
std::int32_t FakeTelephony::GetCommDevice(std::uint32_t line, std::uint32_t address, std::uint32_t call,
                                          std::uint32_t select, RequestBuffer& buffer, TapiAnswer& answer,
                                          std::unique_ptr<SerialDevice>& device) {
  requests.push_back("lineGetIDA " + Hex(line) + " address " + std::to_string(address) + " call " + Hex(call) +
                     " select " + Hex(select) + " " + kDataModemClass);
  deviceIdSizesOffered.push_back(buffer.size());
  device.reset();
  // Must read `shortAnswers` before the next line lowers it. The inflated size always exceeds the
  // buffer, so no device is made in that round.
  answer.neededSize = shortAnswers > 0 ? buffer.size() + 100 : deviceIdSize;
  if (shortAnswers > 0) --shortAnswers;
  if (getIdResult != 0) return getIdResult;
  // Without a `modemDevice` factory the call still succeeds, but `device` stays null.
  if (buffer.size() >= answer.neededSize && modemDevice) device = modemDevice();
  return 0;
}

void FakeTelephony::Drop(std::uint32_t call) { requests.push_back("lineDrop " + Hex(call)); }
void FakeTelephony::Close(std::uint32_t line) { requests.push_back("lineClose " + Hex(line)); }
// Like Drop and Close, this only logs: the handler stays set, so Deliver can still send a late
// message after shutdown.
void FakeTelephony::Shutdown(std::uint32_t lineApp) { requests.push_back("lineShutdown " + Hex(lineApp)); }

std::int32_t FakeTelephony::ConfigDialog(std::uint32_t device, const char* deviceClass) {
  requests.push_back("lineConfigDialogA " + std::to_string(device) + " " + deviceClass);
  return configDialogResult;
}

int FakeDeviceChoiceDialog::Run(WindowHandle owner, const std::vector<std::string>& lines, int chosen) {
  owners.push_back(owner);
  // Reset on each run, so a dialog used twice does not carry over the earlier choice or result.
  selection_ = -1;
  result_ = 0;
  DeviceChoiceOpened(*this, lines, chosen);
  // Read before `pick` overwrites the selection, so it shows what the opening step had
  // preselected, or -1 for nothing.
  selectedAtOpening = selection_;
  if (pick) {
    selection_ = *pick;
    DeviceChoiceCommand(*this, kDeviceChoiceOk);
  } else {
    DeviceChoiceClosed(*this);
  }
  return result_;
}

}  // namespace testsupport

#include "port_access.h"

#include <cstdio>
#include <cstring>

#include "clock.h"
#include "errors.h"
#include "traced_device.h"
#include "registry.h"

PortState port;

namespace {

struct RateAndCode {
  std::uint32_t rate;
  std::uint8_t code;  // what the cradle takes to switch to it
};
constexpr RateAndCode kBaudIndexRates[] = {{115200, '6'}, {57600, '5'}, {38400, '4'}, {19200, '3'}, {9600, '2'}};

// The cradle is probed at its most likely rates first.
constexpr std::uint32_t kProbeOrder[] = {9600, 115200, 38400, 57600, 19200};

constexpr std::uint8_t kProbeByte = 0x0F;
constexpr std::uint8_t kSetRateByte = 0x07;
constexpr std::uint8_t kQuitByte = 'Q';

// The cradle needs longer at 9600 bps.
std::uint32_t CradleWait(std::uint32_t rate) { return rate == 9600 ? 200 : 100; }

// A read returns as soon as bytes are there, and after the receiver's cycle
// when the line is silent: on Windows by the time-outs themselves, under
// Wine by the read's deadline (see ReadMode).
PortTimeouts TimeoutsFor(InterfaceType type) {
  if (serialPorts->ReadModeHere() == ReadMode::Wine) return {kMaxDword, 0, 0, 5, 50};
  return {kMaxDword, kMaxDword, ReadCycleMs(type), 5, 50};
}

// 0 → 115200 … 4 → 9600; 0 for any other index.
std::uint32_t RateOfBaudIndex(int baudIndex) {
  return baudIndex >= 0 && baudIndex < 5 ? kBaudIndexRates[baudIndex].rate : 0;
}

}  // namespace

std::uint32_t ReadCycleMs(InterfaceType interfaceType) { return IsModemInterface(interfaceType) ? 250 : 30; }

std::int32_t OpenPort(LinkDisplay* display, const std::string& traceDirectory) {
  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\COM%d", static_cast<int>(settings.comPort));
  tickClock->Pause(100);
  port.device = TraceLine(serialPorts->Open(name), name + 4, traceDirectory);
  if (!port.device) return PortIsListed(name + 4) ? errors::kOpenPort : errors::kPortAbsent;
  if (!port.device->CreateEvents()) return errors::kOpenPort;
  if (settings.interfaceType == InterfaceType::CradleIr) {
    if (display) display->ShowIrInitDialog(true);
    const std::int32_t found = SetUpCradle(*port.device);
    if (display) display->ShowIrInitDialog(false);
    return found ? 1 : errors::kConfigureIr;
  }
  return ConfigurePort(*port.device, settings.interfaceType) == 1 ? 1 : errors::kOpenPort;
}

std::int32_t ConfigurePort(SerialDevice& device, InterfaceType interfaceType) {
  port.dcb = LineSettings{};
  if (interfaceType == InterfaceType::ModemTapi && !device.IsCharacterDevice()) return errors::kCreateConnection;
  device.ReadSettings(port.dcb);
  device.SetTimeouts(TimeoutsFor(interfaceType));
  device.ReadSettings(port.dcb);
  if (interfaceType != InterfaceType::ModemTapi) {
    LineSettings& dcb = port.dcb;
    if (const std::uint32_t rate = RateOfBaudIndex(settings.baudIndex)) dcb.baudRate = rate;
    dcb.byteSize = 8;
    dcb.parity = kNoParity;
    dcb.stopBits = kOneStopBit;
    dcb.outxCtsFlow = false;
    dcb.outX = false;
    if (interfaceType == InterfaceType::ModemCom) {
      dcb.abortOnError = false;
    } else {
      dcb.dtrControl = kControlEnable;
      dcb.rtsControl = kControlEnable;
    }
    device.WriteSettings(dcb);
  }
  device.SetBufferSizes(kPortBufferSize, kPortBufferSize);
  return 1;
}

// The cradle's IR transceiver takes command bytes while RTS is low and
// passes data while RTS is high.
std::int32_t SetUpCradle(SerialDevice& device) {
  LineSettings& dcb = port.dcb;
  device.ReadSettings(dcb);
  device.SetTimeouts(TimeoutsFor(InterfaceType::CradleIr));
  dcb.dtrControl = kControlEnable;
  dcb.rtsControl = kControlEnable;
  dcb.outxCtsFlow = false;
  dcb.outX = false;
  dcb.baudRate = 38400;
  dcb.byteSize = 8;
  dcb.parity = kNoParity;
  dcb.stopBits = kOneStopBit;
  device.WriteSettings(dcb);

  bool found = false;
  for (std::uint32_t rate : kProbeOrder) {
    if (ProbeCradle(device, rate)) {
      found = true;
      break;
    }
  }
  if (!found) return 0;

  dcb.rtsControl = kControlDisable;
  device.WriteSettings(dcb);
  const std::uint32_t t = CradleWait(dcb.baudRate);
  SendAndReply(device, &kSetRateByte, 1, t, nullptr);
  tickClock->Pause(t);
  // The code goes out at the current rate; the new rate is written with RTS.
  // An index out of range keeps the cradle at the rate it answered at.
  std::uint8_t code = 0;
  for (const RateAndCode& r : kBaudIndexRates)
    if (r.rate == dcb.baudRate) code = r.code;
  if (settings.baudIndex < 5) {
    code = kBaudIndexRates[settings.baudIndex].code;
    dcb.baudRate = kBaudIndexRates[settings.baudIndex].rate;
  }
  SendAndReply(device, &code, 1, t, nullptr);
  tickClock->Pause(t);
  SendAndReply(device, &kQuitByte, 1, t, nullptr);
  tickClock->Pause(t);
  dcb.rtsControl = kControlEnable;
  device.WriteSettings(dcb);
  device.SetBufferSizes(kPortBufferSize, kPortBufferSize);
  return 1;
}

std::int32_t ProbeCradle(SerialDevice& device, std::uint32_t rate) {
  LineSettings& dcb = port.dcb;
  dcb.baudRate = rate;
  dcb.rtsControl = kControlDisable;
  device.WriteSettings(dcb);
  const std::uint32_t t = CradleWait(rate);
  tickClock->Pause(t);
  std::uint8_t reply[kReplySize + 1] = {};
  // No answer leaves RTS low: the next probe or the end of the run sees to it.
  if (!SendAndReply(device, &kProbeByte, 1, t, reply)) return 0;
  const bool answered = reply[0] == kProbeByte;
  dcb.rtsControl = kControlEnable;
  device.WriteSettings(dcb);
  tickClock->Pause(t);
  return answered ? 1 : 0;
}

std::int32_t PortIsListed(const std::string& name) {
  const RegistryKey enumKey(registry->OpenKey("SYSTEM\\CurrentControlSet\\Services\\serenum\\Enum"));
  if (!enumKey.valid()) return 0;
  std::uint32_t count = 0;
  if (!registry->ReadDword(enumKey.get(), "Count", count) || count == 0) return 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string instance, portName;
    if (!registry->ReadString(enumKey.get(), std::to_string(i), 255, instance)) continue;
    // Closed before the enumerator's key, at the end of each turn or on the way out.
    const RegistryKey deviceKey(
        registry->OpenKey("SYSTEM\\CurrentControlSet\\Enum\\" + instance + "\\Device Parameters"));
    if (!deviceKey.valid()) continue;
    if (registry->ReadString(deviceKey.get(), "PortName", 255, portName) && portName == name) return 1;
  }
  return 0;
}

std::int32_t SendAndReply(SerialDevice& device, const std::uint8_t* bytes, std::uint32_t length, std::uint32_t wait,
                          std::uint8_t* reply) {
  device.Purge(kPurgeTxClear);
  // A write or read still running at its deadline is no error: the write
  // counts as done, the read as empty.
  if (device.Write(bytes, length, wait).status == Transfer::Failed) return 0;
  if (!reply) return 1;
  tickClock->Pause(wait);
  std::uint8_t received[kReplySize];
  const Transfer read = device.Read(received, kReplySize, wait);
  if (read.status == Transfer::Failed || read.bytes == 0) return 0;
  std::uint32_t first = 0;
  while (first < read.bytes && received[first] == 0) ++first;
  std::memcpy(reply, received + first, read.bytes - first);
  reply[read.bytes - first] = 0;
  return 1;
}

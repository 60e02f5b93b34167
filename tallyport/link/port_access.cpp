#include "port_access.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "clock.h"
#include "errors.h"
#include "traced_device.h"
#include "registry.h"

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

std::int32_t OpenPort(PortState& port, const CollectorSettings& settings, LinkDisplay* display,
                      const std::string& traceDirectory) {
  char name[32];
  std::snprintf(name, sizeof name, "\\\\.\\COM%d", static_cast<int>(settings.comPort));
  tickClock->Pause(100);
  port.device = TraceLine(serialPorts->Open(name), name + 4, traceDirectory);
  if (!port.device) return PortIsListed(name + 4) ? errors::kOpenPort : errors::kPortAbsent;
  if (!port.device->CreateEvents()) return errors::kOpenPort;
  if (settings.interfaceType == InterfaceType::CradleIr) {
    if (display) display->ShowIrInitDialog(true);
    port.setUp = std::make_unique<CradleSetUp>(*port.device, port.dcb, settings.baudIndex);
    return kLinkPending;
  }
  return ConfigurePort(*port.device, port.dcb, settings.interfaceType, settings.baudIndex) == 1 ? 1 : errors::kOpenPort;
}

std::int32_t ContinueOpenPort(PortState& port, LinkDisplay* display, std::uint32_t& wait) {
  const std::int32_t found = port.setUp ? port.setUp->Step(wait) : errors::kConfigureIr;
  if (found == kLinkPending) return kLinkPending;
  port.setUp.reset();
  if (display) display->ShowIrInitDialog(false);
  return found;
}

std::int32_t ConfigurePort(SerialDevice& device, LineSettings& dcb, InterfaceType interfaceType,
                           std::uint8_t baudIndex) {
  dcb = LineSettings{};
  if (interfaceType == InterfaceType::ModemTapi && !device.IsCharacterDevice()) return errors::kCreateConnection;
  device.ReadSettings(dcb);
  device.SetTimeouts(TimeoutsFor(interfaceType));
  device.ReadSettings(dcb);
  if (interfaceType != InterfaceType::ModemTapi) {
    if (const std::uint32_t rate = RateOfBaudIndex(baudIndex)) dcb.baudRate = rate;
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

CradleSetUp::CradleSetUp(SerialDevice& device, LineSettings& dcb, std::uint8_t baudIndex)
    : CradleSetUp(device, dcb, baudIndex, std::vector<std::uint32_t>(std::begin(kProbeOrder), std::end(kProbeOrder))) {}

CradleSetUp::CradleSetUp(SerialDevice& device, LineSettings& dcb, std::uint8_t baudIndex,
                         std::vector<std::uint32_t> rates)
    : device_(device), dcb_(dcb), baudIndex_(baudIndex), rates_(std::move(rates)) {}

// The cradle's IR transceiver takes command bytes while RTS is low and
// passes data while RTS is high. A probe: RTS low at the rate, t, the probe
// byte, t, the answer; after an answer RTS high again and t more. The
// commands go out at the rate it answered at, each followed by t.
std::int32_t CradleSetUp::Step(std::uint32_t& wait) {
  LineSettings& dcb = dcb_;
  for (;;) {
    const std::uint32_t t = CradleWait(dcb.baudRate);
    switch (phase_) {
      case Phase::Configure:
        device_.ReadSettings(dcb);
        device_.SetTimeouts(TimeoutsFor(InterfaceType::CradleIr));
        dcb.dtrControl = kControlEnable;
        dcb.rtsControl = kControlEnable;
        dcb.outxCtsFlow = false;
        dcb.outX = false;
        dcb.baudRate = 38400;
        dcb.byteSize = 8;
        dcb.parity = kNoParity;
        dcb.stopBits = kOneStopBit;
        device_.WriteSettings(dcb);
        phase_ = Phase::NextRate;
        continue;
      case Phase::NextRate:
        if (next_ == rates_.size()) return errors::kConfigureIr;
        dcb.baudRate = rates_[next_++];
        dcb.rtsControl = kControlDisable;
        device_.WriteSettings(dcb);
        phase_ = Phase::Probe;
        wait = CradleWait(dcb.baudRate);
        return kLinkPending;
      case Phase::Probe:
        // No answer leaves RTS low: the next probe or the end of the run sees to it.
        if (!SendCommand(device_, &kProbeByte, 1, t)) {
          phase_ = Phase::NextRate;
          continue;
        }
        phase_ = Phase::Answer;
        wait = t;
        return kLinkPending;
      case Phase::Answer: {
        std::uint8_t reply[kReplySize + 1] = {};
        if (!ReadReply(device_, t, reply)) {
          phase_ = Phase::NextRate;
          continue;
        }
        dcb.rtsControl = kControlEnable;
        device_.WriteSettings(dcb);
        phase_ = reply[0] == kProbeByte ? Phase::SetRate : Phase::NextRate;
        wait = t;
        return kLinkPending;
      }
      case Phase::SetRate:
        commandWait_ = t;
        dcb.rtsControl = kControlDisable;
        device_.WriteSettings(dcb);
        SendCommand(device_, &kSetRateByte, 1, commandWait_);
        phase_ = Phase::SetCode;
        wait = commandWait_;
        return kLinkPending;
      case Phase::SetCode: {
        // The code goes out at the current rate; the new rate is written with RTS.
        // An index out of range keeps the cradle at the rate it answered at.
        std::uint8_t code = 0;
        for (const RateAndCode& r : kBaudIndexRates)
          if (r.rate == dcb.baudRate) code = r.code;
        if (baudIndex_ < 5) {
          code = kBaudIndexRates[baudIndex_].code;
          dcb.baudRate = kBaudIndexRates[baudIndex_].rate;
        }
        SendCommand(device_, &code, 1, commandWait_);
        phase_ = Phase::Quit;
        wait = commandWait_;
        return kLinkPending;
      }
      case Phase::Quit:
        SendCommand(device_, &kQuitByte, 1, commandWait_);
        phase_ = Phase::Finish;
        wait = commandWait_;
        return kLinkPending;
      case Phase::Finish:
        dcb.rtsControl = kControlEnable;
        device_.WriteSettings(dcb);
        device_.SetBufferSizes(kPortBufferSize, kPortBufferSize);
        return 1;
    }
  }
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

std::int32_t SendCommand(SerialDevice& device, const std::uint8_t* bytes, std::uint32_t length, std::uint32_t wait) {
  device.Purge(kPurgeTxClear);
  // A write still running at its deadline is no error: it counts as done.
  return device.Write(bytes, length, wait).status == Transfer::Failed ? 0 : 1;
}

std::int32_t ReadReply(SerialDevice& device, std::uint32_t wait, std::uint8_t* reply) {
  std::uint8_t received[kReplySize];
  // A read still running at its deadline is no error: what it has counts.
  const Transfer read = device.Read(received, kReplySize, wait);
  if (read.status == Transfer::Failed || read.bytes == 0) return 0;
  std::uint32_t first = 0;
  while (first < read.bytes && received[first] == 0) ++first;
  std::memcpy(reply, received + first, read.bytes - first);
  reply[read.bytes - first] = 0;
  return 1;
}

#include "hayes_modem.h"

#include <cstring>
#include <string>
#include <string_view>

#include "clock.h"
#include "errors.h"

namespace {

constexpr std::uint32_t kCommandWaitMs = 1000;
constexpr std::uint32_t kConnectReadSize = 20;
constexpr std::uint32_t kConnectReadMs = 200;
constexpr std::string_view kConnect = "CONNECT";

// `carried` keeps the end of the previous read, short of a whole "CONNECT".
// With reads of 20 bytes a RING or two before it can cut the result in two;
// searching the tail with the next read finds it all the same.
bool ConnectArrived(std::string& carried, const std::uint8_t* bytes, std::uint32_t count) {
  carried.append(reinterpret_cast<const char*>(bytes), count);
  if (carried.find(kConnect) != std::string::npos) {
    carried.clear();
    return true;
  }
  if (carried.size() >= kConnect.size()) carried.erase(0, carried.size() - (kConnect.size() - 1));
  return false;
}

bool CommandAnsweredOk(PortState& port, const char* command) {
  std::uint8_t reply[kReplySize + 1] = {};
  return port.device &&
         SendAndReply(*port.device, reinterpret_cast<const std::uint8_t*>(command),
                      static_cast<std::uint32_t>(std::strlen(command)), kCommandWaitMs, reply) &&
         std::strstr(reinterpret_cast<const char*>(reply), "OK");
}

}  // namespace

std::int32_t PrepareModem(PortState& port) {
  port.carried.clear();
  if (!CommandAnsweredOk(port, "ATH0\r") || !CommandAnsweredOk(port, "ATE0S0=1X3\r")) return errors::kConfigureDevice;
  return 1;
}

ConnectPoll PollForConnect(PortState& port) {
  tickClock->Pause(10);
  if (!port.device) return ConnectPoll::Stopped;
  std::uint8_t buffer[kReplySize + 1] = {};
  const Transfer read = port.device->Read(buffer, kConnectReadSize, kConnectReadMs);
  if (read.status == Transfer::Failed) return ConnectPoll::Stopped;
  // Anything else the modem says (RING and the like) is dropped.
  return ConnectArrived(port.carried, buffer, read.bytes) ? ConnectPoll::Connected : ConnectPoll::Waiting;
}

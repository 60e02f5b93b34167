#include "hayes_modem.h"

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "clock.h"
#include "errors.h"

namespace {

constexpr std::uint32_t kCommandWaitMs = 1000;
constexpr std::uint32_t kConnectReadSize = 20;
constexpr std::uint32_t kConnectReadMs = 200;
constexpr std::string_view kConnect = "CONNECT";
constexpr std::size_t kLongestConnectLine = 80;

// `carried` keeps the end of the previous read, short of a whole "CONNECT"
// line. With reads of 20 bytes a RING or two before it can cut the result
// in two; searching the tail with the next read finds it all the same. The
// call counts once the line has ended, so that its rest (" 9600\r\n") is not
// left on the line for the exchange to take for the terminal's.
bool ConnectArrived(std::string& carried, const std::uint8_t* bytes, std::uint32_t count) {
  carried.append(reinterpret_cast<const char*>(bytes), count);
  const std::size_t connect = carried.find(kConnect);
  if (connect == std::string::npos) {
    if (carried.size() >= kConnect.size()) carried.erase(0, carried.size() - (kConnect.size() - 1));
    return false;
  }
  carried.erase(0, connect);
  // A line that does not end within what any modem says after CONNECT is
  // taken as it is.
  if (carried.find_first_of("\r\n", kConnect.size()) != std::string::npos || carried.size() > kLongestConnectLine) {
    carried.clear();
    return true;
  }
  return false;
}

}  // namespace

ModemSetUp::ModemSetUp(PortState& port) : port_(port) { port_.carried.clear(); }

// Each command has a second before its answer is read, which must hold "OK".
std::int32_t ModemSetUp::Step(std::uint32_t& wait) {
  static constexpr const char* kCommands[] = {"ATH0\r", "ATE0S0=1X3\r"};
  if (!port_.device) return errors::kConfigureDevice;
  if (answerDue_) {
    answerDue_ = false;
    std::uint8_t reply[kReplySize + 1] = {};
    if (!ReadReply(*port_.device, kCommandWaitMs, reply) || !std::strstr(reinterpret_cast<const char*>(reply), "OK"))
      return errors::kConfigureDevice;
    if (++next_ == std::size(kCommands)) return 1;
  }
  const char* command = kCommands[next_];
  if (!SendCommand(*port_.device, reinterpret_cast<const std::uint8_t*>(command),
                   static_cast<std::uint32_t>(std::strlen(command)), kCommandWaitMs))
    return errors::kConfigureDevice;
  answerDue_ = true;
  wait = kCommandWaitMs;
  return kLinkPending;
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

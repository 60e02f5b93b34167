#include "modem_links.h"

#include "errors.h"

std::int32_t OpenTapiLine() { return errors::kInitializeLine; }
std::int32_t PrepareModem() { return errors::kConfigureDevice; }
void ShutdownTapi() {}
ConnectPoll PollForConnect() { return ConnectPoll::Stopped; }
void HandleCallConnected() {}

/*
 * Answers the modem steps without touching a modem: preparation returns errors::kConfigureDevice,
 * and polling reports Stopped.
 */
#include "modem_links.h"

#include "errors.h"

std::int32_t PrepareModem() { return errors::kConfigureDevice; }
ConnectPoll PollForConnect() { return ConnectPoll::Stopped; }
void HandleCallConnected() {}

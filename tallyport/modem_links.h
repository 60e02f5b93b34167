#pragma once
// The modem steps of a collection run: a Hayes modem on a COM port
// (ModemCom) and a TAPI modem line (ModemTapi). The run calls them at these
// points; until the modem links are built they report that the link cannot
// be set up.

#include <cstdint>

// ModemTapi, in place of OpenPort: 1, or -301 when no line can be opened.
std::int32_t OpenTapiLine();
// ModemCom, after the "Wait for call..." display: 1, or -302.
std::int32_t PrepareModem();
// ModemTapi, from CloseCollection once the receiver has stopped.
void ShutdownTapi();

// ModemCom, on every AnimationTimer tick: has the modem reported CONNECT?
enum class ConnectPoll { Waiting, Connected, Stopped };
ConnectPoll PollForConnect();

// ModemTapi: the line's call is connected (the CallConnected message).
void HandleCallConnected();

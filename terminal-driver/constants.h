#pragma once
// The link's control characters and the result codes of paiement: returned
// by the driver's operations, passed with OnError, and written by the window
// as the first line of the result file.

#include <cstdint>

constexpr std::uint8_t A_STX = 2;
constexpr std::uint8_t A_ETX = 3;
constexpr std::uint8_t A_EOT = 4;
constexpr std::uint8_t A_ENQ = 5;
constexpr std::uint8_t A_ACK = 6;
constexpr std::uint8_t A_NAK = 21;

constexpr std::int32_t ERROR_OK = 0;
constexpr std::int32_t ERROR_MONTANT = 1;       // amount that does not fit the frame
constexpr std::int32_t ERROR_MODE = 2;          // payment mode refused
constexpr std::int32_t ERROR_TRANSMISSION = 3;  // transaction type refused (window)
constexpr std::int32_t ERROR_DEVISE = 4;        // currency refused (window)
constexpr std::int32_t ERROR_TO_ENQ = 5;        // kept for the till's codes; the ENQ time-out reports ERROR_TO_TRAME
constexpr std::int32_t ERROR_NAK_ENQ = 6;       // the peer did not accept our ENQ
constexpr std::int32_t ERROR_TO_TRAME = 7;      // link time-out
constexpr std::int32_t ERROR_NAK_LRC = 8;       // frame refused or invalid
constexpr std::int32_t ERROR_CONNECT = 9;       // serial port not available
constexpr std::int32_t ERROR_DISCONNECT = 10;   // abort failed

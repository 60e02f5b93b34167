#pragma once
// Error codes of the collector. Operations return 1 for success, 0 for a plain
// failure that is not reported, or one of these negative codes; only the code
// that owns the user interface reports them (ReportError).

#include <cstdint>

namespace errors {
constexpr std::int32_t kInvalidValue = -1;
constexpr std::int32_t kCreateFile = -101;
constexpr std::int32_t kOpenFile = -102;
constexpr std::int32_t kWriteFile = -103;
constexpr std::int32_t kInvalidPath = -104;
constexpr std::int32_t kInvalidDirectory = -105;
constexpr std::int32_t kCreateDirectoryQuestion = -106;
// A typed record whose typing the end of the run cut short: its first keys
// reached the window, the rest did not. Its text holds the record's number
// in the run (ReportCutRecord).
constexpr std::int32_t kRecordCut = -107;
// The foreground window belongs to an elevated program, which takes no
// keys from us: the record was not typed.
constexpr std::int32_t kTypingRefused = -108;
// No text, never reported: the run was stopped before the record's first key.
constexpr std::int32_t kRecordNotTyped = -109;
// Another window than the one the run's first record was typed into (or one
// of ours) has come to the front: the record was not typed. Its text holds
// the record's number in the run (ReportCutRecord).
constexpr std::int32_t kFocusMoved = -110;
// The output opened is no file on a disk (a device such as NUL, a pipe):
// records written there would be acknowledged and stored nowhere.
constexpr std::int32_t kNotDiskFile = -111;
constexpr std::int32_t kOpenPort = -201;
constexpr std::int32_t kConfigureIr = -202;
constexpr std::int32_t kStartReceiver = -203;
constexpr std::int32_t kWritePort = -204;
// -205 and -208 are never produced: they stay because the table of codes and
// texts that shops and their scripts read has always listed them.
constexpr std::int32_t kOpenPortUnused = -205;
constexpr std::int32_t kCreateConnection = -206;
constexpr std::int32_t kTimeOut = -207;
constexpr std::int32_t kNoIncomingCall = -208;
constexpr std::int32_t kPortAbsent = -209;
constexpr std::int32_t kReadPort = -210;
// A record the terminal forgot before we had it whole (an ACK of ours that
// the line doubled): the run went on with the records after it. Its text
// holds the record's number in the run (ReportSkippedRecord).
constexpr std::int32_t kRecordSkipped = -211;
constexpr std::int32_t kInitializeLine = -301;
constexpr std::int32_t kConfigureDevice = -302;
constexpr std::int32_t kDeviceId = -351;
constexpr std::int32_t kAnswerCall = -352;
}  // namespace errors

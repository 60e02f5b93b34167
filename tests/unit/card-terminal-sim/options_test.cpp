// The simulator's command line.

#include <gtest/gtest.h>

#include "options.h"

namespace {

// The device is the only argument, so every other value compared here comes from the parser's own
// defaults.
TEST(SimulatorOptions, DefaultsAreTheTerminalsUsualLine) {
  const auto parsed = ParseOptions({"COM3"});
  // A parse that succeeds leaves the error text empty. ASSERT ends the test on a refused line, so
  // the options of a failed parse are not compared.
  ASSERT_EQ(parsed.error, "");
  const TerminalOptions& o = parsed.options;
  EXPECT_EQ(o.device, "COM3");
  EXPECT_EQ(o.line.baudRate, 1200);
  EXPECT_EQ(o.line.dataBits, 7);
  EXPECT_EQ(o.line.parity, TParityBits::prEven);
  EXPECT_EQ(o.line.stopBits, TStopBits::sbOneStopBit);
  EXPECT_EQ(o.status, '0');
  // The flags are joined with ||, so one that is wrongly on fails the check, but the message does
  // not say which.
  EXPECT_FALSE(o.refuseEnq || o.refuseFrame || o.badLrcOnce || o.silent || o.once || o.createPty);
}

// An option with a value is read as --name=value or as --name followed by the value. The list
// mixes the two forms, and --pty takes the place of a device name.
TEST(SimulatorOptions, EveryOptionInBothSpellings) {
  const auto parsed =
      ParseOptions({"--pty", "--baud=9600", "--data-bits", "8", "--parity=none", "--stop-bits", "1.5", "--status", "2",
                    "--response=REFUSEE", "--delay", "250", "--refuse-enq", "--refuse-frame", "--bad-lrc-once",
                    "--silent", "--chunk=7", "--chunk-pause", "15", "--byte-delay=8", "--once", "--verbose",
                    "--damage-once", "--repeat-response", "--die-mid-response", "--hangup-at", "wait"});
  ASSERT_EQ(parsed.error, "");
  const TerminalOptions& o = parsed.options;
  EXPECT_TRUE(o.createPty);
  EXPECT_EQ(o.line.baudRate, 9600);
  EXPECT_EQ(o.line.dataBits, 8);
  EXPECT_EQ(o.line.parity, TParityBits::prNone);
  EXPECT_EQ(o.line.stopBits, TStopBits::sbOne5StopBits);
  // The status is kept as a character, so "2" arrives as '2' and not as the number 2.
  EXPECT_EQ(o.status, '2');
  EXPECT_EQ(o.response, "REFUSEE");
  EXPECT_EQ(o.delayMs, 250u);
  EXPECT_TRUE(o.refuseEnq && o.refuseFrame && o.badLrcOnce && o.silent && o.once && o.verbose);
  EXPECT_EQ(o.chunkSize, 7u);
  EXPECT_EQ(o.chunkPauseMs, 15u);
  EXPECT_EQ(o.byteDelayMs, 8u);
  EXPECT_TRUE(o.damageOnce && o.repeatResponse && o.dieMidResponse);
  EXPECT_EQ(o.hangupAt, HangupAt::wait);
  // This flag needs a command line of its own because --no-eot together with --repeat-response is
  // refused, as BadCommandLines checks.
  EXPECT_TRUE(ParseOptions({"COM1", "--no-eot"}).options.noEot);
}

// Each state goes through HangupName and back through the parser, which ties the printed names to
// the accepted ones. The state never is left out of the loop because the word is refused as a
// value; it is reached only by omitting the option.
TEST(SimulatorOptions, HangupStates) {
  for (const HangupAt at : {HangupAt::enq, HangupAt::request, HangupAt::wait, HangupAt::response, HangupAt::after}) {
    const auto parsed = ParseOptions({"COM1", std::string("--hangup-at=") + HangupName(at)});
    EXPECT_EQ(parsed.error, "") << HangupName(at);
    EXPECT_EQ(parsed.options.hangupAt, at) << HangupName(at);
  }
  EXPECT_EQ(ParseOptions({"COM1"}).options.hangupAt, HangupAt::never);
}

TEST(SimulatorOptions, ResponseEscapes) {
  // The given text holds real backslashes, so "\\r" in the source reaches the parser as two
  // characters. The expected text is a std::string built with a length of 4 in the last row,
  // because that value starts with a NUL and would otherwise end up empty.
  const struct {
    const char* given;
    std::string text;
  } cases[] = {
      {"PAIEMENT ACCEPTE", "PAIEMENT ACCEPTE"},
      {"OK\\r\\nerreur=0", "OK\r\nerreur=0"},
      {"A\\tB\\\\C", "A\tB\\C"},
      {"\\x00\\x1f\\x7E\\xff", std::string("\0\x1f~\xff", 4)},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseOptions({"COM1", "--response", c.given});
    EXPECT_EQ(parsed.error, "") << c.given;
    EXPECT_EQ(parsed.options.response, c.text) << c.given;
    std::string back;
    // The round trip compares bytes and not spellings, since one byte can be written in several
    // ways: \x7E and ~ both mean the same character.
    EXPECT_TRUE(Unescape(Escape(c.text), back));
    EXPECT_EQ(back, c.text) << "the log's form reads back";
  }
}

// From the fourth row on each line starts with a valid device, so a missing device cannot be the
// reason for the refusal. The rows before it cover no device, two devices, and a device next to
// --pty.
TEST(SimulatorOptions, BadCommandLines) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"COM1", "COM2"},
      {"--pty", "COM1"},
      {"COM1", "--status", "02"},
      {"COM1", "--status"},
      {"COM1", "--parity", "sometimes"},
      {"COM1", "--data-bits", "9"},
      {"COM1", "--stop-bits", "3"},
      {"COM1", "--baud", "0"},
      {"COM1", "--delay", "-5"},
      {"COM1", "--chunk", "0"},
      {"COM1", "--once=yes"},
      {"COM1", "--what"},
      {"COM1", "--hangup-at"},
      {"COM1", "--hangup-at", "never"},
      {"COM1", "--hangup-at", "ENQ"},
      {"COM1", "--no-eot", "--repeat-response"},
      {"COM1", "--no-eot=1"},
      {"COM1", "--response", "trailing\\"},
      {"COM1", "--response", "\\q"},
      {"COM1", "--response", "\\x4"},
      {"COM1", "--response", "\\xg0"},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    // Any error text passes; the wording is left free. The joined arguments only serve to show
    // which row failed.
    EXPECT_NE(ParseOptions(args).error, "") << line;
  }
}

// The list is kept by hand: an option added to the parser is checked here only once its name is
// added too.
TEST(SimulatorOptions, HelpDocumentsEveryOption) {
  // Help is accepted without a device, although an empty command line is an error.
  EXPECT_TRUE(ParseOptions({"--help"}).help);
  EXPECT_TRUE(ParseOptions({"-h"}).help);
  const std::string help = HelpText("card_terminal_sim");
  for (const char* option : {"DEVICE", "--pty", "--baud", "--data-bits", "--parity", "--stop-bits", "--status",
                             "--response", "--delay", "--refuse-enq", "--refuse-frame", "--bad-lrc-once",
                             "--bad-lrc-always", "--silent",
                             "--chunk", "--chunk-pause", "--byte-delay", "--once", "--verbose", "--help", "--damage-once",
                             "--no-eot", "--repeat-response", "--die-mid-response", "--hangup-at", "enq", "request",
                             "wait", "response", "after", "\\r", "\\xHH"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

// A support technician on Windows reads how to serve a COM port, a port from
// COM10 on included, and that --pty is not there for him.
TEST(SimulatorOptions, HelpShowsTheWindowsUse) {
  const std::string help = HelpText("card_terminal_sim");
  // After C++ escaping the second text reads \\.\COM12, the device path form Windows needs for
  // ports from COM10 on.
  for (const char* text : {"card_terminal_sim.exe COM4 ", "card_terminal_sim.exe \\\\.\\COM12 ",
                           "it does not exist on Windows", "null-modem cable"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
}

}  // namespace

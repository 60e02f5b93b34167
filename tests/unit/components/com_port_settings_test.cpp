// LoadSettings / StoreSettings of TComPort on real files in a temp folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "com_port.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder, the path of an ini file that does not exist yet, and a port set
// to known values. Tests write the file and load it into the port, or store the port and compare
// the file's bytes. The starting values matter because a key absent from the file must leave them
// alone.
class ComPortSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("com-port-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder name can come up again, after an interrupted run or when a test calls SetUp
    // itself, so old content is removed before the folder is made.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "paiement.ini").string();
    port_ = new TComPort(&root_);
    // The component's name is also the ini section's name: Load and the expected texts rely on
    // [ComPort1].
    port_->SetName("ComPort1");
    // The window's design values.
    port_->SetBaudRate(TBaudRate::br1200);
    port_->SetDataBits(TDataBits::dbSeven);
    port_->Parity().Bits = TParityBits::prEven;
    port_->Parity().Check = true;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary that closes at the end of the statement, so the text is in the file
  // before a load reads it.
  void WriteIni(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string ReadIni() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Loads a [ComPort1] section holding these lines.
  void Load(const std::string& lines) {
    // The file is replaced as a whole but the port is not, so settings from an earlier Load on the
    // same port remain unless the new lines change them.
    WriteIni("[ComPort1]\r\n" + lines);
    // ASSERT returns from this helper only; the calling test goes on after a failure.
    ASSERT_TRUE(port_->LoadSettings(TStoreType::stIniFile, path_));
  }

  fs::path dir_;
  std::string path_;
  TComponent root_{nullptr};
  TComPort* port_ = nullptr;
};

// The seven lines are the section header and six keys. A standard rate writes no CustomBaudRate
// line.
TEST_F(ComPortSettings, AMissingFileIsCreatedWithTheSevenLinesInOrder) {
  ASSERT_TRUE(port_->StoreSettings(TStoreType::stIniFile, path_));
  EXPECT_EQ(ReadIni(),
            "[ComPort1]\r\nPort=COM1\r\nBaudRate=1200\r\nStopBits=1\r\nDataBits=7\r\nParity=Even\r\nFlowControl=None\r\n");
}

TEST_F(ComPortSettings, ValuesReadAreTakenAndTheRestKeepTheDesignValues) {
  const std::string text = "[ComPort1]\r\nBaudRate=19200\r\nParity=none\r\n";
  WriteIni(text);
  // The write time is compared as well as the text, because rewriting the same bytes would leave
  // the text equal.
  const auto before = fs::last_write_time(path_);
  ASSERT_TRUE(port_->LoadSettings(TStoreType::stIniFile, path_));
  const SerialSettings s = port_->LineSettings();
  EXPECT_EQ(s.baudRate, 19200);
  EXPECT_EQ(s.parity, TParityBits::prNone);
  EXPECT_EQ(port_->Port(), "COM1");
  EXPECT_EQ(s.dataBits, 7);
  EXPECT_EQ(s.stopBits, TStopBits::sbOneStopBit);
  EXPECT_TRUE(s.parityCheck);  // not a stored setting
  EXPECT_EQ(ReadIni(), text);  // an existing file is never rewritten
  EXPECT_EQ(fs::last_write_time(path_), before);
}

// An absent key and an unusable value end differently. Without a BaudRate line the port keeps
// 1200, but BaudRate=fast gives 9600; likewise DataBits=9 gives 8 and Parity=x gives none, where
// absent keys keep 7 and even. CustomBaudRate counts only when BaudRate is Custom, so beside
// 115200 its 31250 is ignored.
TEST_F(ComPortSettings, EachKeyWithItsFallback) {
  const struct {
    const char* lines;
    std::int32_t baud;
    int dataBits;
    TStopBits stopBits;
    TParityBits parity;
  } cases[] = {
      {"BaudRate=fast\r\n", 9600, 7, TStopBits::sbOneStopBit, TParityBits::prEven},
      {"BaudRate=Custom\r\nCustomBaudRate=31250\r\n", 31250, 7, TStopBits::sbOneStopBit, TParityBits::prEven},
      {"BaudRate=custom\r\n", 9600, 7, TStopBits::sbOneStopBit, TParityBits::prEven},
      {"BaudRate=Custom\r\nCustomBaudRate=2147483647\r\n", 2147483647, 7, TStopBits::sbOneStopBit,
       TParityBits::prEven},
      // Too large for 32 bits: refused, where Windows' strtol gave its largest value.
      {"BaudRate=Custom\r\nCustomBaudRate=99999999999\r\n", 9600, 7, TStopBits::sbOneStopBit, TParityBits::prEven},
      {"BaudRate=Custom\r\nCustomBaudRate=-31250\r\n", 9600, 7, TStopBits::sbOneStopBit, TParityBits::prEven},
      {"BaudRate=115200\r\nCustomBaudRate=31250\r\n", 115200, 7, TStopBits::sbOneStopBit, TParityBits::prEven},
      {"StopBits=1.5\r\nDataBits=5\r\nParity=MARK\r\n", 1200, 5, TStopBits::sbOne5StopBits, TParityBits::prMark},
      {"StopBits=3\r\nDataBits=9\r\nParity=x\r\n", 1200, 8, TStopBits::sbOneStopBit, TParityBits::prNone},
      {"stopbits = 2\r\ndatabits=6\r\nparity=odd\r\n", 1200, 6, TStopBits::sbTwoStopBits, TParityBits::prOdd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    // Called by hand to start each row with a fresh port; otherwise the values of the row before
    // would stand in for the design values.
    SetUp();
    Load(c.lines);
    const SerialSettings s = port_->LineSettings();
    EXPECT_EQ(s.baudRate, c.baud);
    EXPECT_EQ(s.dataBits, c.dataBits);
    EXPECT_EQ(s.stopBits, c.stopBits);
    EXPECT_EQ(s.parity, c.parity);
  }
}

// The four loads work on one port in sequence, and their order matters: the unknown word in the
// third must leave the software setting of the second in place, and None must then clear it.
TEST_F(ComPortSettings, FlowControl) {
  Load("FlowControl=hardware\r\n");
  // Hardware flow control takes both directions: the RTS handshake and the watch on CTS.
  EXPECT_EQ(port_->FlowControl().ControlRTS, TRTSFlowControl::rtsHandshake);
  EXPECT_TRUE(port_->FlowControl().OutCTSFlow);
  Load("FlowControl=Software\r\n");
  EXPECT_EQ(port_->FlowControl().FlowControl(), TFlowControl::fcSoftware);
  EXPECT_TRUE(port_->LineSettings().xonXoffIn && port_->LineSettings().xonXoffOut);
  Load("FlowControl=sometimes\r\n");  // Custom: the switches stay as they are
  EXPECT_EQ(port_->FlowControl().FlowControl(), TFlowControl::fcSoftware);
  Load("FlowControl=None\r\n");
  EXPECT_EQ(port_->FlowControl().FlowControl(), TFlowControl::fcNone);
}

// Bare LF line ends, a comment line, and blanks around key and value are all accepted, so "  PORT
// = COM12 " gives COM12. The 300 under [Other] would show if sections were mixed up.
TEST_F(ComPortSettings, SectionAndKeysMatchWithoutCaseAndOtherSectionsAreIgnored) {
  WriteIni("[Other]\nBaudRate=300\n\n[comport1]\n; a comment\n  PORT = COM12 \nbaudrate=2400\n");
  ASSERT_TRUE(port_->LoadSettings(TStoreType::stIniFile, path_));
  EXPECT_EQ(port_->Port(), "COM12");
  EXPECT_EQ(port_->LineSettings().baudRate, 2400);
}

// A failed load neither creates the file nor changes the port. Storing fails for the registry and
// for a path whose folder does not exist.
TEST_F(ComPortSettings, NothingIsReadFromAMissingFileOrOtherStores) {
  EXPECT_FALSE(port_->LoadSettings(TStoreType::stIniFile, path_));
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_FALSE(port_->StoreSettings(TStoreType::stRegistry, path_));
  EXPECT_FALSE(port_->StoreSettings(TStoreType::stIniFile, (dir_ / "no-such-folder" / "paiement.ini").string()));
  EXPECT_EQ(port_->LineSettings().baudRate, 1200);
}

// Keys already in the section are updated where they stand, so COM3 becomes the port's COM1 ahead
// of Extra, which is kept. Missing keys follow at the section's end in their usual order.
TEST_F(ComPortSettings, StoringIntoAnExistingFileUpdatesOnlyTheSection) {
  WriteIni("[Other]\r\nKey=1\r\n\r\n[ComPort1]\r\nPort=COM3\r\nExtra=yes\r\n");
  // The custom kind and its number are set separately, and both must reach the file, as
  // BaudRate=Custom and CustomBaudRate=31250.
  port_->SetBaudRate(TBaudRate::brCustom);
  port_->SetCustomBaudRate(31250);
  ASSERT_TRUE(port_->StoreSettings(TStoreType::stIniFile, path_));
  EXPECT_EQ(ReadIni(),
            "[Other]\r\nKey=1\r\n\r\n[ComPort1]\r\nPort=COM1\r\nExtra=yes\r\nBaudRate=Custom\r\nCustomBaudRate=31250\r\n"
            "StopBits=1\r\nDataBits=7\r\nParity=Even\r\nFlowControl=None\r\n");
}

// With only spParity selected the store still reports success, yet no text is written, not even
// the section header or a Parity line.
TEST_F(ComPortSettings, OnlyTheBasicGroupIsStored) {
  port_->SetStoredProps({TStoredProp::spParity});
  ASSERT_TRUE(port_->StoreSettings(TStoreType::stIniFile, path_));
  EXPECT_EQ(ReadIni(), "");
}

}  // namespace

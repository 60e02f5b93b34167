// LoadSettings / StoreSettings of TComPort: the basic settings as one INI
// section named after the component. Value texts are matched without regard
// to case; a text that is none of a key's values gives that key's fallback,
// and a missing key leaves the setting as it was.

#include <cctype>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "com_port.h"
#include "ini_file.h"

namespace {

template <typename T>
using Names = std::span<const std::pair<T, const char*>>;

// Each table serves both directions: StoreSettings writes the text and LoadSettings looks it up.
// After a text is changed here, files that hold the old one load as the key's fallback.
constexpr std::pair<TBaudRate, const char*> kBaudRates[] = {
    {TBaudRate::brCustom, "Custom"}, {TBaudRate::br110, "110"},       {TBaudRate::br300, "300"},
    {TBaudRate::br600, "600"},       {TBaudRate::br1200, "1200"},     {TBaudRate::br2400, "2400"},
    {TBaudRate::br4800, "4800"},     {TBaudRate::br9600, "9600"},     {TBaudRate::br14400, "14400"},
    {TBaudRate::br19200, "19200"},   {TBaudRate::br38400, "38400"},   {TBaudRate::br56000, "56000"},
    {TBaudRate::br57600, "57600"},   {TBaudRate::br115200, "115200"}, {TBaudRate::br128000, "128000"},
    {TBaudRate::br256000, "256000"}};
constexpr std::pair<TStopBits, const char*> kStopBits[] = {
    {TStopBits::sbOneStopBit, "1"}, {TStopBits::sbOne5StopBits, "1.5"}, {TStopBits::sbTwoStopBits, "2"}};
constexpr std::pair<TDataBits, const char*> kDataBits[] = {
    {TDataBits::dbFive, "5"}, {TDataBits::dbSix, "6"}, {TDataBits::dbSeven, "7"}, {TDataBits::dbEight, "8"}};
constexpr std::pair<TParityBits, const char*> kParities[] = {{TParityBits::prNone, "None"}, {TParityBits::prOdd, "Odd"},
                                      {TParityBits::prEven, "Even"}, {TParityBits::prMark, "Mark"},
                                      {TParityBits::prSpace, "Space"}};
constexpr std::pair<TFlowControl, const char*> kFlowControls[] = {{TFlowControl::fcHardware, "Hardware"},
                                           {TFlowControl::fcSoftware, "Software"},
                                           {TFlowControl::fcNone, "None"},
                                           {TFlowControl::fcCustom, "Custom"}};

// An array is not deduced as a span, so callers name T themselves, as in NameOf<TBaudRate>.
template <typename T>
const char* NameOf(Names<T> names, T value) {
  for (const auto& [v, name] : names)
    if (v == value) return name;
  return "";
}

// Searches in table order and takes the first entry whose text matches, so the texts of one table
// must differ in more than case.
template <typename T>
T ValueOf(Names<T> names, const std::string& text, T fallback) {
  for (const auto& [v, name] : names)
    if (SameText(text, name)) return v;
  return fallback;
}

// A positive decimal number that fits 32 bits, white space and a sign before
// it allowed; anything else, or a number too large, gives nothing.
std::optional<std::int32_t> ParseInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Compared with i after the loop to tell that no digit was read, as after a lone sign.
  const std::size_t firstDigit = i;
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so value is at most 2147483647 before the next multiplication and
    // cannot overflow 64 bits. For "2147483648" it is 214748364 after nine digits and 2147483648
    // after the tenth, which is refused.
    if (value > 0x7fffffff) return std::nullopt;
  }
  // The whole text must be used up: "12x" stops at i = 2 of 3 and gives nothing, and a trailing
  // space is refused in the same way. " +9600" gives 9600.
  if (i == firstDigit || i != text.size() || negative || value == 0) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

bool StoresBasic(const TStoredProps& props) { return props.count(TStoredProp::spBasic) != 0; }

}  // namespace

bool TComPort::LoadSettings(TStoreType storeType, const std::string& storeTo) {
  if (storeType != TStoreType::stIniFile) return false;
  std::string text;
  if (!ReadTextFile(storeTo, text)) return false;
  // Tested after the read, so an unreadable file fails even when the basic settings are not
  // stored. With a readable one that case succeeds and changes nothing.
  if (!StoresBasic(storedProps_)) return true;
  const IniText ini(text);
  const std::string& section = Name();
  if (const auto v = ini.Read(section, "Port")) port_ = *v;
  if (const auto v = ini.Read(section, "BaudRate")) {
    baudRate_ = ValueOf<TBaudRate>(kBaudRates, *v, TBaudRate::br9600);
    if (baudRate_ == TBaudRate::brCustom) {
      const auto custom = ini.Read(section, "CustomBaudRate");
      // Unlike the other keys, a missing CustomBaudRate does not keep the old rate: with
      // BaudRate=Custom, a missing number or an unusable one such as 0 gives 9600. For the other
      // rates the key is not read and customBaudRate_ stays as it was.
      customBaudRate_ = custom ? ParseInteger(*custom).value_or(9600) : 9600;
    }
  }
  if (const auto v = ini.Read(section, "StopBits")) stopBits_ = ValueOf<TStopBits>(kStopBits, *v, TStopBits::sbOneStopBit);
  if (const auto v = ini.Read(section, "DataBits")) dataBits_ = ValueOf<TDataBits>(kDataBits, *v, TDataBits::dbEight);
  if (const auto v = ini.Read(section, "Parity")) parity_.Bits = ValueOf<TParityBits>(kParities, *v, TParityBits::prNone);
  if (const auto v = ini.Read(section, "FlowControl"))
    flowControl_.SetFlowControl(ValueOf<TFlowControl>(kFlowControls, *v, TFlowControl::fcCustom));
  return true;
}

bool TComPort::StoreSettings(TStoreType storeType, const std::string& storeTo) const {
  if (storeType != TStoreType::stIniFile) return false;
  std::string text;
  ReadTextFile(storeTo, text);  // a missing file starts empty
  IniText ini(text);
  // Without spBasic no key is written, yet the text still goes back to the file below, and that
  // write alone decides the result.
  if (StoresBasic(storedProps_)) {
    const std::string& section = Name();
    ini.Write(section, "Port", port_);
    ini.Write(section, "BaudRate", NameOf<TBaudRate>(kBaudRates, baudRate_));
    // Written only for a custom rate. LoadSettings reads the number only when BaudRate is Custom,
    // so one left in the file from earlier has no effect.
    if (baudRate_ == TBaudRate::brCustom) ini.Write(section, "CustomBaudRate", std::to_string(customBaudRate_));
    ini.Write(section, "StopBits", NameOf<TStopBits>(kStopBits, stopBits_));
    ini.Write(section, "DataBits", NameOf<TDataBits>(kDataBits, dataBits_));
    ini.Write(section, "Parity", NameOf<TParityBits>(kParities, parity_.Bits));
    ini.Write(section, "FlowControl", NameOf<TFlowControl>(kFlowControls, flowControl_.FlowControl()));
  }
  return WriteTextFile(storeTo, ini.Text());
}

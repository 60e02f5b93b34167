#pragma once
// A telephony provider played from a script, and a user who answers the
// device choice dialog. Each records what it was asked, so a test compares
// one vector; each is in place until it is destroyed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_choice_dialog.h"
#include "telephony.h"

namespace testsupport {

class FakeTelephony : public Telephony {
 public:
  // The handles the provider gives out.
  static constexpr std::uint32_t kApp = 0x51;
  static constexpr std::uint32_t kLine = 0x61;

  // A line device and how it answers.
  struct Device {
    std::string name;
    std::uint32_t mediaModes = kLineMediaModeDataModem;
    bool negotiates = true;
    std::uint32_t version = 0x20001;  // what negotiation agrees on
    int readableQueries = -1;         // capability queries answered before the device fails them; -1 all
    // A buffer too small for the whole answer: true, the size needed is
    // named; false, only LINEERR_STRUCTURETOOSMALL comes back.
    bool namesNeededSize = true;
  };
  static Device DataModem(std::string name) { return {std::move(name)}; }
  static Device VoiceOnly(std::string name) { return {std::move(name), 0x4}; }

  FakeTelephony();

  std::vector<Device> devices;
  std::int32_t initializeResult = 0;
  bool writesDeviceCount = true;  // some implementations leave the count as it was
  std::int32_t openResult = 0;
  std::int32_t answerResult = 0x1001;  // a request ID: the answer goes ahead
  std::int32_t configDialogResult = 0;
  // The connected modem's serial device, handed over by lineGetIDA; none:
  // the answer holds no handle.
  std::function<std::unique_ptr<SerialDevice>()> modemDevice;
  std::int32_t getIdResult = 0;
  std::uint32_t deviceIdSize = 40;  // what the whole device-ID answer takes
  // A provider hard to satisfy: the next this many capability and device-ID
  // answers each ask for 100 bytes more than the buffer offered.
  int shortAnswers = 0;

  // Every request, as "lineOpenA 3 version 0x20001" and the like.
  std::vector<std::string> requests;
  // The sizes offered to each capability and device-ID query, in turn.
  std::vector<std::uint32_t> capsSizesOffered;
  std::vector<std::uint32_t> deviceIdSizesOffered;

  // The size a device's whole capabilities take: the 2.2 structure, its name
  // and a zero byte.
  std::uint32_t CapsSize(std::uint32_t device) const;

  // Calls the line callback as the service does, with the instance of the
  // line last opened.
  void Deliver(std::uint32_t message, std::uintptr_t param1, std::uintptr_t param2 = 0);

  std::int32_t Initialize(std::uint32_t& lineApp, LineMessageHandler handler, const char* appName,
                          std::uint32_t& deviceCount, std::uint32_t& apiVersion) override;
  std::int32_t NegotiateApiVersion(std::uint32_t lineApp, std::uint32_t device, std::uint32_t lowest,
                                   std::uint32_t highest, std::uint32_t& apiVersion) override;
  std::int32_t GetDevCaps(std::uint32_t lineApp, std::uint32_t device, std::uint32_t apiVersion,
                          RequestBuffer& buffer, LineCapabilities& caps) override;
  std::int32_t Open(std::uint32_t lineApp, std::uint32_t device, std::uint32_t& line, std::uint32_t apiVersion,
                    std::uint32_t privileges, std::uint32_t mediaModes, std::uint32_t addressId,
                    std::uintptr_t instance) override;
  std::int32_t Answer(std::uint32_t call) override;
  std::int32_t GetCommDevice(std::uint32_t line, std::uint32_t address, std::uint32_t call, std::uint32_t select,
                             RequestBuffer& buffer, TapiAnswer& answer,
                             std::unique_ptr<SerialDevice>& device) override;
  void Drop(std::uint32_t call) override;
  void Close(std::uint32_t line) override;
  void Shutdown(std::uint32_t lineApp) override;
  std::int32_t ConfigDialog(std::uint32_t device, const char* deviceClass) override;

 private:
  LineMessageHandler handler_ = nullptr;
  std::uintptr_t instance_ = 0;
  ScopedReplacement<Telephony> installed_;
};

// Plays the user of "Choose the active device": picks an entry and presses
// "&OK", or closes the dialog when `pick` holds nothing.
class FakeDeviceChoiceDialog : public DeviceChoiceDialogs, private DeviceChoiceWindow {
 public:
  FakeDeviceChoiceDialog() : installed_(deviceChoiceDialog, *this) {}
  int Run(WindowHandle owner, const std::vector<std::string>& lines, int chosen) override;

  std::optional<int> pick;
  std::vector<WindowHandle> owners;  // one per showing
  std::vector<std::string> items;    // the list as last shown
  int selectedAtOpening = -1;

 private:
  void ClearList() override { items.clear(); }
  void AddItem(const std::string& text) override { items.push_back(text); }
  void Select(int index) override { selection_ = index; }
  int Selection() override { return selection_; }
  void End(int result) override { result_ = result; }

  int selection_ = -1;
  int result_ = 0;
  ScopedReplacement<DeviceChoiceDialogs> installed_;
};

}  // namespace testsupport

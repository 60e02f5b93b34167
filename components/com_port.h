#pragma once
// TComPort: the serial port component of paiement. Settings as properties
// (they apply when the port is next opened), open and close, write, read, and
// the received-characters event OnRxChar(Sender, Count), raised on the event
// loop of the thread that opened the port, only when bytes are waiting, with
// their number (at most 1024 at a time). A handler reads exactly Count bytes;
// it may close the port, even from inside the event: the line's reader thread
// never waits for this thread, so closing cannot deadlock.
//
// Failures are results, never exceptions: Open returns false, Write returns
// the bytes accepted (0 when closed). When the device goes away while the port
// is open (reads fail for good, or a write fails) OnLost is raised once, on
// the same loop as OnRxChar and after the bytes received before; the port
// stays open until Close. LoadSettings/StoreSettings read and
// write the basic settings as an INI section named after the component.
// With a line trace set, the port writes into it each open (name and
// settings), every chunk sent and received, a lost device and the close.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "component.h"
#include "line_trace.h"
#include "serial_line.h"

enum class TBaudRate {
  brCustom, br110, br300, br600, br1200, br2400, br4800, br9600, br14400,
  br19200, br38400, br56000, br57600, br115200, br128000, br256000
};
enum class TDataBits { dbFive, dbSix, dbSeven, dbEight };
enum class TFlowControl { fcHardware, fcSoftware, fcNone, fcCustom };
enum class TStoreType { stRegistry, stIniFile };
// Groups of settings the store operations handle; this port stores spBasic
// (port, rates, data and stop bits, parity bits, flow control) and no other.
enum class TStoredProp { spBasic, spFlowControl, spBuffer, spTimeouts, spParity, spOthers };
using TStoredProps = std::set<TStoredProp>;

struct TComParity {
  TParityBits Bits = TParityBits::prNone;
  bool Check = false;
};

// The individual flow-control switches, and the summary the INI file holds.
struct TComFlowControl {
  TRTSFlowControl ControlRTS = TRTSFlowControl::rtsDisable;
  bool OutCTSFlow = false;
  bool XonXoffIn = false;
  bool XonXoffOut = false;

  // fcCustom when the switches are none of the three named combinations.
  TFlowControl FlowControl() const;
  // fcCustom leaves the switches as they are.
  void SetFlowControl(TFlowControl value);
};

using TRxCharEvent = TEvent<TObject* /*Sender*/, std::int32_t /*Count*/>;

class TComPort : public TComponent {
 public:
  explicit TComPort(TComponent* AOwner);
  ~TComPort() override;

  const std::string& Port() const { return port_; }
  void SetPort(const std::string& value) { port_ = value; }
  TBaudRate BaudRate() const { return baudRate_; }
  void SetBaudRate(TBaudRate value) { baudRate_ = value; }
  std::int32_t CustomBaudRate() const { return customBaudRate_; }
  void SetCustomBaudRate(std::int32_t value) { customBaudRate_ = value; }
  TDataBits DataBits() const { return dataBits_; }
  void SetDataBits(TDataBits value) { dataBits_ = value; }
  TStopBits StopBits() const { return stopBits_; }
  void SetStopBits(TStopBits value) { stopBits_ = value; }
  TComParity& Parity() { return parity_; }
  const TComParity& Parity() const { return parity_; }
  TComFlowControl& FlowControl() { return flowControl_; }
  const TComFlowControl& FlowControl() const { return flowControl_; }
  const TStoredProps& StoredProps() const { return storedProps_; }
  void SetStoredProps(const TStoredProps& value) { storedProps_ = value; }
  // The settings the line is opened with, rates resolved to bits per second.
  SerialSettings LineSettings() const;

  // Opens the port with the current settings; true when it is open (opening
  // an open port does nothing).
  bool Open();
  void Close();
  bool Connected() const { return line_ != nullptr; }

  // Queues `count` bytes for sending; returns how many were accepted.
  std::int32_t Write(const void* buffer, std::int32_t count);
  // Takes up to `count` received bytes; returns how many.
  std::int32_t Read(void* buffer, std::int32_t count);
  // Received bytes waiting to be read.
  std::int32_t InputCount() const;

  const TRxCharEvent& OnRxChar() const { return onRxChar_; }
  void SetOnRxChar(TRxCharEvent handler) { onRxChar_ = std::move(handler); }
  const TNotifyEvent& OnLost() const { return onLost_; }
  void SetOnLost(TNotifyEvent handler) { onLost_ = std::move(handler); }

  // stIniFile only; false when the file cannot be read or written.
  // LoadSettings never writes; StoreSettings creates the file or updates the
  // section in place, keeping the rest of the file.
  bool LoadSettings(TStoreType storeType, const std::string& storeTo);
  bool StoreSettings(TStoreType storeType, const std::string& storeTo) const;

  // Replaces how the port reaches its device (tests, the simulator); the
  // platform's COM ports or ttys by default.
  void SetLineOpener(SerialLineOpener opener) { opener_ = std::move(opener); }
  // Takes effect at the next Open; null: no trace (the default).
  void SetTrace(std::shared_ptr<LineTrace> trace) { trace_ = std::move(trace); }

 private:
  struct Inbox;
  static void PostDelivery(const std::shared_ptr<Inbox>& inbox, std::weak_ptr<Inbox> weak);
  void DeliverReceived(const std::shared_ptr<Inbox>& inbox);

  std::string port_ = "COM1";
  TBaudRate baudRate_ = TBaudRate::br9600;
  std::int32_t customBaudRate_ = 9600;
  TDataBits dataBits_ = TDataBits::dbEight;
  TStopBits stopBits_ = TStopBits::sbOneStopBit;
  TComParity parity_;
  TComFlowControl flowControl_;
  TStoredProps storedProps_ = {TStoredProp::spBasic};
  TRxCharEvent onRxChar_;
  TNotifyEvent onLost_;
  SerialLineOpener opener_;
  std::shared_ptr<LineTrace> trace_;
  std::shared_ptr<LineTrace> openTrace_;  // the trace of the line that is open
  std::shared_ptr<Inbox> inbox_;
  std::unique_ptr<SerialLine> line_;
};

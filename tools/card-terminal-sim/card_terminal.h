#pragma once
// The card payment terminal of the simulator: the driver's own terminal role
// (TLecteurCB, Caisse false) behind a fault layer.
//
//   till <-> device port <-> fault layer <-> in-process wire <-> link port <-> TLecteurCB
//
// The fault layer logs every byte, refuses ENQs or request frames, spoils the
// first response frame (its LRC or a data byte) and sends it again on the
// till's NAK, stays silent, drops or replaces the EOT that follows the till's
// ACK, dies or hangs up part-way, and paces what is sent (pieces, slow bytes)
// with a timer, never by sleeping, so it runs on virtual time in tests as on
// the real loop.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "com_port.h"
#include "lecteur_cb.h"
#include "memory_serial_line.h"
#include "options.h"
#include "timer.h"

class CardTerminal : public TComponent {
 public:
  using Log = std::function<void(const std::string& line)>;

  CardTerminal(TComponent* AOwner, const TerminalOptions& options, Log log);
  ~CardTerminal() override;

  // Opens the device (through `opener`, or the platform's ports when empty)
  // and waits for the till; false when the device cannot be opened.
  bool Start(SerialLineOpener opener = {});
  // Closes the device; the terminal then does nothing more.
  void Stop();

  // Raised at the end of each transaction, once its last byte is sent: true
  // when the till acknowledged the response, false when it failed.
  std::function<void(bool)> onTransactionEnd;
  // Raised once the line is closed by --hangup-at, after the device port:
  // the owner of the line closes its side (the pseudo-terminal) here. The
  // terminal does nothing more afterwards.
  std::function<void()> onHangup;
  // Whether the till acknowledged the response of the latest transaction.
  bool ResponseAcknowledged() const { return acknowledged_; }

 private:
  using Bytes = std::vector<std::uint8_t>;
  struct Piece {
    std::uint32_t delayMs;
    Bytes bytes;
  };

  void DeviceRxChar(TObject* Sender, std::int32_t Count);
  void DriverWrote(const std::uint8_t* data, std::size_t count);
  void DriverEndTransaction(TObject* Sender);
  void DriverError(TObject* Sender, std::int32_t Erreur, const std::string& MsgErreur);
  void DriverEtape(TObject* Sender, const std::string& EtapeTxt);
  void DelayTimer(TObject* Sender);
  void PacerTimer(TObject* Sender);
  void RepeatTimer(TObject* Sender);

  bool WaitingForEnq() const;
  void SpoilRequestLrc(Bytes& chunk);
  void Send(const Bytes& bytes);
  void SendResponseFrame(Bytes frame);
  void AfterEot();
  void AnswerToTheCopy(std::uint8_t b, const char* why);
  void Pump();
  void Finish(bool ok);
  void Hangup(const std::string& where);

  TerminalOptions options_;
  Log log_;
  MemoryWire wire_;
  TComPort* device_;
  TComPort* link_;
  TLecteurCB* driver_;
  TTimer* delay_;
  TTimer* pacer_;
  TTimer* repeat_;
  std::deque<Piece> outbox_;
  int requestByte_ = -1;      // with --refuse-frame: index in the request frame of the next byte, -1 outside one
  bool spoiled_ = false;      // the response frame just sent is damaged
  bool spoiledOnce_ = false;
  Bytes goodFrame_;           // the latest response frame as the driver wrote it
  bool responseAcked_ = false;  // the till's ACK of the response just arrived: the driver's EOT follows
  bool acknowledged_ = false;
  bool repeatPending_ = false;  // the copy of the response is out, the till's answer awaited
  std::optional<bool> heldEnd_;  // the end of the transaction, kept until the copy is answered
  bool dead_ = false;         // --die-mid-response or --hangup-at happened: nothing more in or out
  std::string hangupWhenSent_;  // where, when the line goes once the outbox is empty
  bool dieWhenSent_ = false;
  std::optional<bool> endPending_;
};

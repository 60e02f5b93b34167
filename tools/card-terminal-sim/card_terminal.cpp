/*
 * Plays the terminal's side of a card payment by running the driver in that role and altering the
 * bytes between it and the serial device. Bytes from the till enter at DeviceRxChar, which drops
 * them, answers them itself or delivers them to the driver; what the driver writes returns through
 * DriverWrote and joins the outbox that Pump empties. The end of a transaction takes the same way
 * out: Finish notes the result and Pump reports it once the outbox is empty, so it cannot overtake
 * the last bytes. Once dead_ is set it stays set, and the object serves no further transaction.
 */
#include "card_terminal.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr int kRequestLength = 29;
constexpr std::uint32_t kCopyAnswerMs = 2500;     // the till's own time-out
constexpr std::size_t kDefaultFirstPiece = 10;    // --die-mid-response without --chunk

std::string Hex(const std::uint8_t* data, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += DECTOHEX(data[i]);
  }
  return text;
}

}  // namespace

CardTerminal::CardTerminal(TComponent* AOwner, const TerminalOptions& options, Log log)
    : TComponent(AOwner), options_(options), log_(std::move(log)) {
  device_ = new TComPort(this);
  link_ = new TComPort(this);
  driver_ = new TLecteurCB(this, '.');
  delay_ = new TTimer(this);
  pacer_ = new TTimer(this);
  repeat_ = new TTimer(this);

  link_->SetLineOpener(wire_.Opener());
  wire_.onWrite = [this](const std::uint8_t* data, std::size_t count) { DriverWrote(data, count); };
  driver_->SETCOMPORT(link_);
  driver_->SetCaisse(false);
  driver_->SetOnEndTransaction(TNotifyEvent(this, &CardTerminal::DriverEndTransaction));
  driver_->SetOnError(TDoErrorEvent(this, &CardTerminal::DriverError));
  driver_->SetOnEtape(TDoEtape(this, &CardTerminal::DriverEtape));
  device_->SetOnRxChar(TRxCharEvent(this, &CardTerminal::DeviceRxChar));
  delay_->SetEnabled(false);
  delay_->SetOnTimer(TNotifyEvent(this, &CardTerminal::DelayTimer));
  pacer_->SetEnabled(false);
  pacer_->SetOnTimer(TNotifyEvent(this, &CardTerminal::PacerTimer));
  repeat_->SetEnabled(false);
  repeat_->SetInterval(kCopyAnswerMs);
  repeat_->SetOnTimer(TNotifyEvent(this, &CardTerminal::RepeatTimer));
}

// Destroys the children here because members go before the base class does: link_ is opened on
// wire_, whose callback leads back into this object, so both must still exist while the ports and
// the driver are taken down.
CardTerminal::~CardTerminal() { DestroyComponents(); }

bool CardTerminal::Start(SerialLineOpener opener) {
  device_->SetPort(options_.device);
  const SerialSettings& s = options_.line;
  device_->SetBaudRate(TBaudRate::brCustom);
  device_->SetCustomBaudRate(s.baudRate);
  // The enumeration starts at five data bits, so 8 becomes 3.
  device_->SetDataBits(static_cast<TDataBits>(s.dataBits - 5));
  device_->SetStopBits(s.stopBits);
  device_->Parity().Bits = s.parity;
  if (opener) device_->SetLineOpener(std::move(opener));
  if (!device_->Open()) {
    log_("cannot open " + options_.device);
    return false;
  }
  driver_->CONNECT();
  driver_->START();
  log_("waiting for the till on " + options_.device);
  return true;
}

// May be called from onTransactionEnd, which Pump raises as its last act. Bytes still queued are
// dropped.
void CardTerminal::Stop() {
  delay_->SetEnabled(false);
  pacer_->SetEnabled(false);
  repeat_->SetEnabled(false);
  outbox_.clear();
  device_->Close();
}

// State numbers mean different things in each direction, so Maitre is tested with them: state 2 is
// the till's request frame when it is false and the wait for the till's ACK when it is true.
bool CardTerminal::WaitingForEnq() const { return !driver_->Maitre() && driver_->EtatTransmission() == 1; }

void CardTerminal::DeviceRxChar(TObject*, std::int32_t Count) {
  Bytes chunk(static_cast<std::size_t>(Count));
  chunk.resize(static_cast<std::size_t>(device_->Read(chunk.data(), Count)));
  if (chunk.empty()) return;
  log_("rx " + Hex(chunk.data(), chunk.size()));
  if (options_.silent || dead_) return;

  // The driver has already had its ACK, so the till's answer to the copy is kept from it.
  if (repeatPending_) {
    AnswerToTheCopy(chunk[0], nullptr);
    return;
  }
  if (chunk[0] == A_ENQ && WaitingForEnq()) {
    acknowledged_ = false;
    if (options_.hangupAt == HangupAt::enq) {
      Hangup("after the till's ENQ");
      return;
    }
    if (options_.refuseEnq) {
      log_("ENQ refused");
      Send({A_NAK});
      Finish(false);
      return;
    }
  }
  if (options_.hangupAt == HangupAt::request && chunk[0] == A_STX && !driver_->Maitre() &&
      driver_->EtatTransmission() == 2) {
    Hangup("in the till's request frame");
    return;
  }
  // The NAK of a frame spoiled here is not passed on, so the driver goes on waiting for its ACK as
  // if the first frame were still under way. Any other answer falls through to it. The flag is
  // cleared first because SendResponseFrame may set it again.
  if (spoiled_) {
    spoiled_ = false;
    if (chunk[0] == A_NAK && options_.badLrcAlways) {
      log_("the till refused the frame with the wrong LRC: sending it again, wrong again");
      SendResponseFrame(goodFrame_);
      return;
    }
    if (chunk[0] == A_NAK) {
      log_(options_.damageOnce ? "the till refused the damaged frame: sending the right one again"
                               : "the till refused the frame with the wrong LRC: sending it again");
      Send(goodFrame_);
      return;
    }
  }
  // The till's ACK of the response: the driver answers it with the EOT that
  // --no-eot, --repeat-response and --hangup-at after act upon.
  if (chunk[0] == A_ACK && driver_->Maitre() && driver_->EtatTransmission() == 2) responseAcked_ = acknowledged_ = true;
  if (options_.refuseFrame) SpoilRequestLrc(chunk);
  // Comes last because the driver's EOT comes back through DriverWrote, which needs responseAcked_
  // to be set by then.
  wire_.Deliver(chunk);
}

// Flips the request frame's LRC on its way to the driver, whose own check
// then refuses the frame with NAK.
void CardTerminal::SpoilRequestLrc(Bytes& chunk) {
  // The count runs on across chunks: with a request read as 20 and 9 bytes, the second chunk
  // starts at index 20 and its last byte, index 28, is the LRC that gets flipped. STX starts the
  // count only outside a frame, so the same value at the head of a later chunk does not restart
  // it.
  if (requestByte_ < 0 && chunk[0] == A_STX && !driver_->Maitre() && driver_->EtatTransmission() == 2) requestByte_ = 0;
  if (requestByte_ < 0) return;
  for (auto& byte : chunk) {
    if (requestByte_ == kRequestLength - 1) byte ^= 0xFF;
    if (++requestByte_ == kRequestLength) {
      requestByte_ = -1;
      log_("request frame refused");
      break;
    }
  }
}

void CardTerminal::DriverWrote(const std::uint8_t* data, std::size_t count) {
  if (dead_) return;
  // Only a response is longer than one byte and starts with STX. An EOT is diverted only after the
  // till's ACK of the response; other writes pass unchanged.
  if (count > 1 && data[0] == A_STX) {
    SendResponseFrame(Bytes(data, data + count));
  } else if (count == 1 && data[0] == A_EOT && responseAcked_) {
    responseAcked_ = false;
    AfterEot();
  } else {
    Send(Bytes(data, data + count));
  }
}

void CardTerminal::SendResponseFrame(Bytes frame) {
  // Keeps the undamaged frame for the resend after a NAK and for the repeated copy; the changes
  // below touch only the local one. spoiledOnce_ is not reset, so the one-time faults hit a single
  // response in the object's life.
  goodFrame_ = frame;
  if ((options_.badLrcOnce || options_.damageOnce) && !spoiledOnce_) {
    spoiledOnce_ = spoiled_ = true;
    if (options_.damageOnce) {
      // Status '0' (30 in hexadecimal) goes out as '1' (31) while the LRC stays as reckoned for
      // '0'.
      frame[3] ^= 0x01;  // the status: one bit, so the LRC tells
      log_(std::string("sending the response frame with its status byte damaged: '") + static_cast<char>(goodFrame_[3]) +
           "' sent as '" + static_cast<char>(frame[3]) + "'");
    }
    if (options_.badLrcOnce) {
      frame.back() ^= 0xFF;
      log_("sending the response frame with a wrong LRC");
    }
  } else if (options_.badLrcAlways) {
    spoiled_ = true;
    frame.back() ^= 0xFF;
    log_("sending the response frame with a wrong LRC");
  }
  if (options_.dieMidResponse || options_.hangupAt == HangupAt::response) {
    const std::size_t piece = std::min(frame.size(), options_.chunkSize > 0 ? options_.chunkSize : kDefaultFirstPiece);
    log_("sending only " + std::to_string(piece) + " of the " + std::to_string(frame.size()) +
         " bytes of the response frame");
    frame.resize(piece);
    // Set before Send, whose Pump may empty the outbox at once and must then find the flag.
    if (options_.dieMidResponse) dieWhenSent_ = true;
    else hangupWhenSent_ = "in the response frame";
  }
  Send(frame);
}

// The EOT the driver sends once the till has acknowledged the response.
void CardTerminal::AfterEot() {
  if (options_.noEot) {
    log_("EOT dropped: the till's ACK of the response gets no EOT");
    return;
  }
  if (options_.repeatResponse) {
    log_("sending the accepted response frame again instead of EOT");
    Send(goodFrame_);
    // From here DeviceRxChar takes the till's next bytes as the answer to the copy, and
    // DriverEndTransaction holds its result in heldEnd_.
    repeatPending_ = true;
    repeat_->SetEnabled(true);
    return;
  }
  Send({A_EOT});
  // Noted after Send, so the hang-up waits for a later Pump, such as the one Finish runs, and does
  // not cut in while the driver is still writing its EOT.
  if (options_.hangupAt == HangupAt::after) hangupWhenSent_ = "after the response was acknowledged";
}

// The till's answer to the copy of the response (`why` when none came), then
// the EOT that ends the transaction.
void CardTerminal::AnswerToTheCopy(std::uint8_t b, const char* why) {
  repeatPending_ = false;
  repeat_->SetEnabled(false);
  if (why != nullptr) log_(why);
  else if (b == A_ACK) log_("the till acknowledged the copy of the response too: both copies acknowledged");
  else if (b == A_NAK) log_("the till refused the copy of the response (NAK)");
  else log_("the till answered the copy of the response with " + DECTOHEX(b));
  Send({A_EOT});
  if (options_.hangupAt == HangupAt::after) hangupWhenSent_ = "after the response was acknowledged";
  // The answer to the copy does not change the result. If the driver has not reported its end yet,
  // there is nothing held, and DriverEndTransaction finishes by itself.
  if (heldEnd_) {
    const bool ok = *heldEnd_;
    heldEnd_.reset();
    Finish(ok);
  }
}

void CardTerminal::RepeatTimer(TObject*) {
  AnswerToTheCopy(0, "the till did not answer the copy of the response within 2500 ms");
}

// Queues bytes for the device: a frame in pieces with --chunk, every byte
// after its own pause with --byte-delay.
void CardTerminal::Send(const Bytes& bytes) {
  const bool frame = bytes.size() > 1 && bytes[0] == A_STX;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // With pieces of 10, a 28-byte frame leaves as 10, 10 and 8 bytes, the last two after
    // chunkPauseMs. With a byte delay each byte is a piece of its own, and bytes 10 and 20 wait
    // for both pauses together. Single control bytes are not cut but still get the byte delay.
    const bool cut = frame && options_.chunkSize > 0 && i > 0 && i % options_.chunkSize == 0;
    const std::uint32_t pause = options_.byteDelayMs + (cut ? options_.chunkPauseMs : 0);
    if (i == 0 || cut || pause > 0) outbox_.push_back(Piece{pause, {}});
    outbox_.back().bytes.push_back(bytes[i]);
  }
  Pump();
}

void CardTerminal::Pump() {
  while (!outbox_.empty() && !pacer_->Enabled()) {
    Piece& next = outbox_.front();
    if (next.delayMs > 0) {
      pacer_->SetInterval(next.delayMs);
      pacer_->SetEnabled(true);
      return;
    }
    // Taken off the queue before the write, so a Pump entered meanwhile cannot send the piece
    // twice.
    const Bytes bytes = std::move(next.bytes);
    outbox_.pop_front();
    device_->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    log_("tx " + Hex(bytes.data(), bytes.size()));
  }
  if (outbox_.empty() && dieWhenSent_) {
    dieWhenSent_ = false;
    dead_ = true;
    delay_->SetEnabled(false);
    log_("died in the middle of the response: silent from now on");
  }
  if (outbox_.empty() && !hangupWhenSent_.empty()) Hangup(std::exchange(hangupWhenSent_, {}));
  if (outbox_.empty() && endPending_) {
    // Cleared before the callback, so a Pump run from it does not report the same end again.
    const bool ok = *endPending_;
    endPending_.reset();
    if (onTransactionEnd) onTransactionEnd(ok);
  }
}

void CardTerminal::PacerTimer(TObject*) {
  pacer_->SetEnabled(false);
  // Marks the pause as served; otherwise Pump would start the pacer again for the same piece
  // without end.
  if (!outbox_.empty()) outbox_.front().delayMs = 0;
  Pump();
}

void CardTerminal::DriverEndTransaction(TObject*) {
  if (driver_->Transaction() == 1 && !driver_->Maitre()) {
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.2f", driver_->Montant());
    log_(std::string("request: till ") + std::to_string(driver_->NumCaisse()) + ", amount " + amount + ", currency " +
         std::to_string(driver_->Devise()) + ", mode " + driver_->Mode() + ", type " + driver_->TypePaye() +
         (driver_->QueryRep() ? ", extended response" : ", short response"));
    // A delay of 0 becomes 1 ms, so the response still leaves from DelayTimer and not from inside
    // the driver's callback.
    delay_->SetInterval(options_.delayMs > 0 ? options_.delayMs : 1);
    delay_->SetEnabled(true);
  } else if (driver_->Transaction() == 2) {
    log_("response acknowledged by the till");
    driver_->START();
    if (repeatPending_) heldEnd_ = true;
    else Finish(true);
  }
}

void CardTerminal::DelayTimer(TObject*) {
  delay_->SetEnabled(false);
  if (options_.hangupAt == HangupAt::wait) {
    Hangup("in the cardholder's wait");
    return;
  }
  driver_->SetStat(options_.status);
  driver_->SetReponse(options_.response);
  log_(std::string("response: status ") + options_.status +
       (driver_->QueryRep() ? ", text \"" + Escape(options_.response) + "\"" : ", short form"));
  driver_->SENDRESPONSE();
}

void CardTerminal::DriverError(TObject*, std::int32_t Erreur, const std::string& MsgErreur) {
  if (dead_) return;
  log_("transaction failed: error " + std::to_string(Erreur) + " (" + MsgErreur + ")");
  delay_->SetEnabled(false);
  driver_->START();  // back to waiting for an ENQ
  Finish(false);
}

void CardTerminal::DriverEtape(TObject*, const std::string& EtapeTxt) {
  if (options_.verbose) log_("  " + EtapeTxt);
}

// Reported once the last byte of the transaction has left.
void CardTerminal::Finish(bool ok) {
  // Pump is called because the outbox may already be empty, and then nothing else would report the
  // end.
  endPending_ = ok;
  Pump();
}

// The line goes as an unplugged adapter would take it: the device port, then
// (through onHangup) the pseudo-terminal behind it.
void CardTerminal::Hangup(const std::string& where) {
  log_("hanging up the line " + where);
  // Stop closes only the device; dead_ is what discards anything the driver writes afterwards.
  dead_ = true;
  Stop();
  if (onHangup) onHangup();
}

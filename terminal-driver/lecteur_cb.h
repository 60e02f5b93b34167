#pragma once
// TLecteurCB: the card terminal driver. It runs one transaction at a time over
// a TComPort it does not own, in the till role (Caisse true: sends the request
// frame, then receives the response) or the terminal role (Caisse false:
// receives the request, sends the response on SENDRESPONSE). It is a passive
// state machine: it reacts to the port's received characters and to its own
// 2500 ms time-out timer, both on the event loop's thread, and reports through
// OnEtape (progress), OnError (result code and text) and OnEndTransaction.
// Handlers may close the port and the window from inside these events.
//
// A till uses it this way: SETCOMPORT(port); set NumCaisse, Montant,
// QueryRep, Mode, TypePaye, Devise, Privee and Caisse; CONNECT; START; then
// read Transaction, Stat and Reponse in OnEndTransaction (Transaction 2 once
// the response is acknowledged).

#include <cstdint>
#include <string>

#include "com_port.h"
#include "component.h"
#include "constants.h"
#include "devise_table.h"
#include "timer.h"

using TDoErrorEvent = TEvent<TObject* /*Sender*/, std::int32_t /*Erreur*/, const std::string& /*MsgErreur*/>;
using TDoEtape = TEvent<TObject* /*Sender*/, const std::string& /*EtapeTxt*/>;

class TLecteurCB : public TComponent {
 public:
  // VIRGULE is the decimal separator of the user's number formatting, or the
  // one given (headless code and tests).
  explicit TLecteurCB(TComponent* AOwner);
  TLecteurCB(TComponent* AOwner, char virgule);
  ~TLecteurCB() override;

  TComPort* Comport() const { return COMPORT1; }
  // Binds the port's received characters to this driver and gives the port
  // the terminal's line settings (COM1, 1200 bits/s, 7 data bits, even parity
  // checked, 1 stop bit); the caller may change them afterwards.
  void SETCOMPORT(TComPort* VALUE);

  bool Caisse() const { return FCAISSE; }
  void SetCaisse(bool value) { FCAISSE = value; }
  std::int32_t Transaction() const { return FTRANSACTION; }
  std::int32_t NumCaisse() const { return FNUMCAISSE; }
  void SetNumCaisse(std::int32_t value) { FNUMCAISSE = value; }
  double Montant() const { return FMONTANT; }
  void SetMontant(double value) { FMONTANT = value; }
  std::int32_t Devise() const { return FDEVISE; }
  void SetDevise(std::int32_t value) { FDEVISE = value; }
  const std::string& Privee() const { return FPRIVEE; }
  void SetPrivee(const std::string& value) { FPRIVEE = value; }
  const std::string& Reponse() const { return FREPONSE; }
  void SetReponse(const std::string& value) { FREPONSE = value; }
  bool QueryRep() const { return FQUERYREP; }
  void SetQueryRep(bool value) { FQUERYREP = value; }
  char Mode() const { return FMODE; }
  void SetMode(char value) { FMODE = value; }
  char TypePaye() const { return FTYPE; }
  void SetTypePaye(char value) { FTYPE = value; }
  char Stat() const { return FSTAT; }
  void SetStat(char value) { FSTAT = value; }

  const TDoErrorEvent& OnError() const { return FERROREVENT; }
  void SetOnError(TDoErrorEvent handler) { FERROREVENT = std::move(handler); }
  const TNotifyEvent& OnEndTransaction() const { return FONENDTRANSACTION; }
  void SetOnEndTransaction(TNotifyEvent handler) { FONENDTRANSACTION = std::move(handler); }
  const TDoEtape& OnEtape() const { return FONETAPE; }
  void SetOnEtape(TDoEtape handler) { FONETAPE = std::move(handler); }

  // Opens the port; ERROR_CONNECT (with OnError when opening fails) or ERROR_OK.
  std::int32_t CONNECT();
  // The amount as the request frame carries it, with a decimal comma ("12,50").
  std::string MONTANT_TRAME() const { return REELTOSTR(FMONTANT); }
  // Begins a transaction in the current role; ERROR_CONNECT when the port is
  // not open, ERROR_MONTANT when the till's amount does not fit the frame.
  std::int32_t START();
  void CLOSE();
  // Aborts: EOT, port closed, timer stopped; ERROR_DISCONNECT on a failure.
  std::int32_t CANCEL();
  // Terminal role: sends the response frame built from the properties.
  void SENDRESPONSE();

  static std::int32_t GETDEVISENUM(std::int32_t TYPE_RECHERCHE, const std::string& DEV);
  static std::string GETDEVISELIBELLE(std::int32_t CODEDEVISENUM);
  static std::string GETDEVISECODETXT(std::int32_t CODEDEVISENUM);

  // The values of EtatTransmission: where the link stands in an exchange. The
  // sending side (Maitre) and the receiving side each read 1 and 2 in their
  // own way; the receiving side's values follow the order of an exchange, and
  // between exchanges the link rests in 1, waiting for ENQ.
  static constexpr std::int32_t ETAT_INACTIF = 0;            // never connected: received bytes are ignored
  static constexpr std::int32_t ETAT_ATTENTE_ENQ = 1;        // receiving: waiting for the peer's ENQ
  static constexpr std::int32_t ETAT_ATTENTE_ACK_ENQ = 1;    // sending: our ENQ waits for its answer
  static constexpr std::int32_t ETAT_ATTENTE_STX = 2;        // receiving: ENQ acknowledged, waiting for STX
  static constexpr std::int32_t ETAT_ATTENTE_ACK_TRAME = 2;  // sending: our frame waits for its answer
  static constexpr std::int32_t ETAT_RECEPTION_TRAME = 3;    // receiving: gathering the frame
  static constexpr std::int32_t ETAT_ATTENTE_EOT = 4;        // receiving: frame acknowledged, waiting for EOT

  // Link state, read-only, for tools that watch the driver and for tests.
  std::int32_t EtatTransmission() const { return ETAT_TRANSMISSION; }
  bool Maitre() const { return FMAITRE; }
  bool TimeoutArme() const { return TIMER_TO->Enabled(); }
  std::int32_t NbOctetRecevoir() const { return NB_OCTET_RECEVOIR; }
  // A transaction has started and its outcome is not known yet: no frame
  // from the peer accepted, no error that ended it, no CANCEL. A refused
  // frame that the peer may send again keeps it running.
  bool EnCours() const { return FEN_COURS && FTRANSACTION < 2; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  static constexpr std::int32_t TAILLE_BUFFERRX = 65536;
  static constexpr std::int32_t TAILLE_TRAME = 101;
  static constexpr std::uint32_t DELAI_TO = 2500;  // ms

  // Frames.
  void CREATETRAME();
  std::int32_t CHECKTRAME();
  bool FORME_EXACTE(std::int32_t longueur);
  std::string REELTOSTR(double R) const;

  bool FCHECKTRANSACTION() const { return FTRANSACTION == 2; }

  // Link state machine.
  void COMPORT1RXCHAR(TObject* Sender, std::int32_t COUNT);
  void COMPORT1PERTE(TObject* Sender);
  void TIMER_TOTIMER(TObject* Sender);
  void COTE_EMETTEUR(std::uint8_t b);
  void COTE_RECEPTEUR(std::uint8_t b, std::int32_t COUNT);
  void RANGE_OCTETS(std::int32_t COUNT);
  void TRAME_COMPLETE(const char* ACQUITTEMENT);
  void COPIE_TRAME(std::int32_t COUNT);
  void FIN_SANS_EOT(const std::string& raison);

  void ENVOI_OCTET(std::uint8_t X);
  void ARME_TIMER();
  void STOP_TIMER();
  void ETAPE(const std::string& texte);
  // Raises OnError. Every error ends the transaction but the refusal of an
  // incoming frame, which the peer may send again (`finie` false).
  void ERREUR(std::int32_t code, const std::string& texte, bool finie = true);
  void FIN_TRANSACTION();

  bool FCAISSE = false;
  bool FMAITRE = false;
  std::int32_t FTRANSACTION = 0;
  std::int32_t FNUMCAISSE = 0;
  double FMONTANT = 0;
  std::int32_t FDEVISE = 0;
  std::string FPRIVEE;
  std::string FREPONSE;
  bool FQUERYREP = false;
  char FMODE = 0;
  char FTYPE = 0;
  char FSTAT = 0;
  std::int32_t ETAT_TRANSMISSION = ETAT_INACTIF;
  std::uint8_t BUFFERRX[TAILLE_BUFFERRX] = {};
  std::int32_t BUFFERRX_COUNT = 0;
  std::uint8_t TRAME_TX[TAILLE_TRAME] = {};
  std::uint8_t TRAME_RX[TAILLE_TRAME] = {};
  // The frame last accepted, to tell its repetition (the peer missed our ACK)
  // from a new frame while waiting for EOT.
  std::uint8_t TRAME_ACCEPTEE[TAILLE_TRAME] = {};
  bool FEN_COURS = false;
  std::int32_t NB_OCTET_RECEVOIR = 0;
  std::int32_t NB_OCTET_EMETTRE = 0;
  char VIRGULE;
  TTimer* TIMER_TO;
  TComPort* COMPORT1 = nullptr;
  TDoErrorEvent FERROREVENT;
  TNotifyEvent FONENDTRANSACTION;
  TDoEtape FONETAPE;
};

// The request frame holds at most eight digits of cents, and no sign: an
// amount fits when it is not negative and is at most 999999.99 once rounded
// to the cent; NaN and infinity never fit. START refuses the till's amount
// otherwise, and so does a till's window before it starts.
bool MontantTientDansLaTrame(double montant);

// Hexadecimal text of a byte value, in an even number of digits: 6 gives 06.
std::string DECTOHEX(std::int32_t NB);

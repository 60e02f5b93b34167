// TLecteurCB: construction, the port it drives, and the operations the
// window calls. Frames are in trame.cpp, the link state machine in
// link_state_machine.cpp.

#include <cmath>

#include "lecteur_cb.h"
#include "number_format.h"
#include "trame_format.h"

// Drives one exchange at a time over a borrowed port. SETCOMPORT routes the port's bytes to this
// object, CONNECT opens it, and START then either sends ENQ as the till or waits for one as the
// terminal, which answers later through SENDRESPONSE. ETAT_TRANSMISSION and FMAITRE together hold
// the link's position, shared with the receive and timer handlers, and results leave through the
// events.
TLecteurCB::TLecteurCB(TComponent* AOwner) : TLecteurCB(AOwner, PlatformDecimalSeparator()) {}

TLecteurCB::TLecteurCB(TComponent* AOwner, char virgule)
    : TComponent(AOwner), VIRGULE(virgule), TIMER_TO(new TTimer(this)) {
  TIMER_TO->SetEnabled(false);
  TIMER_TO->SetOnTimer(TNotifyEvent(this, &TLecteurCB::TIMER_TOTIMER));
}

TLecteurCB::~TLecteurCB() {
  SETCOMPORT(nullptr);  // a port that outlives the driver must not call back into it
  DestroyComponents();
}

void TLecteurCB::SETCOMPORT(TComPort* VALUE) {
  // Setting the same port again changes nothing, so line settings the caller adjusted afterwards
  // survive.
  if (VALUE == COMPORT1) return;
  if (COMPORT1 != nullptr) {
    // Handlers are cleared only while they still point here; one that another object has since
    // installed stays.
    if (COMPORT1->OnRxChar().Data() == this) COMPORT1->SetOnRxChar({});
    if (COMPORT1->OnLost().Data() == this) COMPORT1->SetOnLost({});
    COMPORT1->RemoveFreeNotification(this);
  }
  COMPORT1 = VALUE;
  if (VALUE == nullptr) return;
  VALUE->FreeNotification(this);
  VALUE->SetOnRxChar(TRxCharEvent(this, &TLecteurCB::COMPORT1RXCHAR));
  VALUE->SetOnLost(TNotifyEvent(this, &TLecteurCB::COMPORT1PERTE));
  VALUE->SetBaudRate(TBaudRate::br1200);
  VALUE->SetDataBits(TDataBits::dbSeven);
  VALUE->SetStopBits(TStopBits::sbOneStopBit);
  VALUE->SetPort("COM1");
  VALUE->Parity().Bits = TParityBits::prEven;
  VALUE->Parity().Check = true;
}

void TLecteurCB::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // A port destroyed before the driver is forgotten here, so later calls find null instead of a
  // dangling pointer.
  if (Operation == TOperation::opRemove && AComponent == COMPORT1) COMPORT1 = nullptr;
}

std::int32_t TLecteurCB::CONNECT() {
  ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
  if (COMPORT1 == nullptr || !COMPORT1->Open()) {
    ERREUR(ERROR_CONNECT, "Impossible de se connecter au port COM");
    return ERROR_CONNECT;
  }
  const std::int32_t result = COMPORT1->Connected() ? ERROR_OK : ERROR_CONNECT;
  ETAPE("Connection debut");
  return result;
}

void TLecteurCB::CLOSE() {
  if (COMPORT1 != nullptr && COMPORT1->Connected()) COMPORT1->Close();
  ETAPE("Connection Fini");
}

bool MontantTientDansLaTrame(double montant) {
  // The sign is tested before rounding, so -0.001 is refused. 999999.994 rounds to 99999999 cents
  // and fits, while 999999.996 rounds to 100000000 and does not.
  return montant >= 0 && std::nearbyint(montant * 100.0) <= 99999999.0;  // false for NaN too
}

std::int32_t TLecteurCB::START() {
  if (COMPORT1 == nullptr || !COMPORT1->Connected()) return ERROR_CONNECT;
  if (FCAISSE && !MontantTientDansLaTrame(FMONTANT)) {
    ERREUR(ERROR_MONTANT, "Erreur de montant");
    return ERROR_MONTANT;
  }
  // EnCours needs a value below 2, so the 2 of an earlier success must go.
  FTRANSACTION = 0;
  FEN_COURS = true;
  if (FCAISSE) {
    ETAT_TRANSMISSION = ETAT_ATTENTE_ACK_ENQ;
    NB_OCTET_RECEVOIR = FQUERYREP ? LG_REPONSE_TEXTE : LG_REPONSE;
    ETAPE("Debut transaction maitre (octet à recevoir=" + std::to_string(NB_OCTET_RECEVOIR) + ")");
    FMAITRE = true;
    CREATETRAME();
    ENVOI_OCTET(A_ENQ);
    ARME_TIMER();
  } else {
    ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
    NB_OCTET_RECEVOIR = LG_REQUETE;
    ETAPE("Debut transaction en mode esclave.");
    FMAITRE = false;
  }
  return ERROR_OK;
}

std::int32_t TLecteurCB::CANCEL() {
  ETAPE("Annulation de la transaction");
  if (COMPORT1 == nullptr) return ERROR_DISCONNECT;
  if (COMPORT1->Connected()) {
    BUFFERRX[0] = A_EOT;
    if (COMPORT1->Write(BUFFERRX, 1) != 1) return ERROR_DISCONNECT;
    COMPORT1->Close();
  }
  STOP_TIMER();
  ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
  FTRANSACTION = 0;
  FEN_COURS = false;
  return ERROR_OK;
}

void TLecteurCB::SENDRESPONSE() {
  if (FCAISSE) return;
  CREATETRAME();
  ETAT_TRANSMISSION = ETAT_ATTENTE_ACK_ENQ;
  // The terminal becomes the sending side here. Waiting for ENQ and waiting for its answer are
  // both state 1, so only FMAITRE tells them apart.
  FMAITRE = true;
  FEN_COURS = true;
  ENVOI_OCTET(A_ENQ);
  ARME_TIMER();
}

void TLecteurCB::ENVOI_OCTET(std::uint8_t X) {
  // This overwrites the first byte of BUFFERRX, so a received byte held there must be read before
  // the call.
  BUFFERRX[0] = X;
  if (COMPORT1 != nullptr) COMPORT1->Write(BUFFERRX, 1);
}

void TLecteurCB::ARME_TIMER() {
  TIMER_TO->SetInterval(DELAI_TO);
  TIMER_TO->SetEnabled(true);
}

void TLecteurCB::STOP_TIMER() { TIMER_TO->SetEnabled(false); }

void TLecteurCB::ETAPE(const std::string& texte) { FONETAPE(this, texte); }

void TLecteurCB::ERREUR(std::int32_t code, const std::string& texte, bool finie) {
  // Cleared before the event, so the handler sees EnCours false and a START made inside it is not
  // undone afterwards.
  if (finie) FEN_COURS = false;
  FERROREVENT(this, code, texte);
}

void TLecteurCB::FIN_TRANSACTION() { FONENDTRANSACTION(this); }

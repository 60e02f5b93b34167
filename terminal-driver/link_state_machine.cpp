// The link state machine: what the driver does with each chunk of received
// bytes (COMPORT1RXCHAR), when its time-out runs out (TIMER_TOTIMER) and when
// the port's device is gone (COMPORT1PERTE).
//
// Only the first byte of a chunk is compared with the control characters;
// the rest of a chunk matters only while a frame is being gathered.
//
//   sending side (we sent ENQ):  ETAT_ATTENTE_ACK_ENQ -> ETAT_ATTENTE_ACK_TRAME
//                                -> ETAT_ATTENTE_ENQ, receiving side
//   receiving side (peer sends): ETAT_ATTENTE_ENQ -> ETAT_ATTENTE_STX
//                                -> ETAT_RECEPTION_TRAME -> ETAT_ATTENTE_EOT -> ETAT_ATTENTE_ENQ
//
// A frame is acknowledged the same way whether it came whole in the chunk
// that starts with STX or in several chunks: ACK, Transaction + 1,
// ETAT_ATTENTE_EOT with the time-out armed, and OnEndTransaction when the
// peer's EOT arrives.
//
// Every wait inside an exchange is timed, a frame's gathering included; a
// chunk that does not move the exchange on leaves the time-out running, so
// noise cannot hold the link open. The one wait without limit is the
// cardholder's, between the till's two exchanges.
//
// Once the till has acknowledged the response, the outcome is known and
// stands: an EOT that never comes ends the transaction as the EOT would,
// and the same frame sent again (the terminal missed our ACK) is
// acknowledged again and changes nothing.

#include <algorithm>
#include <cstring>

#include "lecteur_cb.h"

void TLecteurCB::COMPORT1RXCHAR(TObject* /*Sender*/, std::int32_t COUNT) {
  if (COMPORT1 == nullptr || COUNT <= 0) return;
  COUNT = std::min(COUNT, TAILLE_BUFFERRX);
  COMPORT1->Read(BUFFERRX, COUNT);

  std::string texte = "Reception d'octet :";
  for (std::int32_t i = 0; i < COUNT; ++i) texte += DECTOHEX(BUFFERRX[i]) + " ";
  ETAPE(texte + " - nb_octet recu=" + std::to_string(COUNT));

  const std::uint8_t b = BUFFERRX[0];
  if (ETAT_TRANSMISSION == ETAT_INACTIF) return;
  if (FMAITRE)
    COTE_EMETTEUR(b);
  else
    COTE_RECEPTEUR(b, COUNT);
}

void TLecteurCB::COTE_EMETTEUR(std::uint8_t b) {
  STOP_TIMER();
  if (ETAT_TRANSMISSION == ETAT_ATTENTE_ACK_ENQ) {
    ETAPE("Attente réponse au ENQ envoyé (mode maitre)");
    if (b == A_ACK) {
      ETAPE("Envoi des données");
      if (COMPORT1 != nullptr) COMPORT1->Write(TRAME_TX, NB_OCTET_EMETTRE);
      ARME_TIMER();
      ETAT_TRANSMISSION = ETAT_ATTENTE_ACK_TRAME;
    } else {
      ENVOI_OCTET(A_EOT);
      ERREUR(ERROR_NAK_ENQ, "Erreur d'hote occupé");
    }
  } else if (ETAT_TRANSMISSION == ETAT_ATTENTE_ACK_TRAME) {
    ETAPE("etape N°2 (mode maitre)");
    ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
    if (b == A_ACK) {
      ENVOI_OCTET(A_EOT);
      FMAITRE = false;
      BUFFERRX_COUNT = 0;
      ++FTRANSACTION;
      FIN_TRANSACTION();
    } else {
      ENVOI_OCTET(A_EOT);
      ERREUR(ERROR_NAK_LRC, "Erreur de validité de transmission");
    }
  }
}

void TLecteurCB::COTE_RECEPTEUR(std::uint8_t b, std::int32_t COUNT) {
  switch (ETAT_TRANSMISSION) {
    case ETAT_ATTENTE_ENQ:
      ETAPE("Attente ENQ (mode esclave)");
      if (b == A_EOT) BUFFERRX_COUNT = 0;
      STOP_TIMER();
      if (b == A_ENQ) {
        ARME_TIMER();
        ENVOI_OCTET(A_ACK);
        BUFFERRX_COUNT = 0;
        ETAT_TRANSMISSION = ETAT_ATTENTE_STX;
        // At the terminal the till's ENQ begins a new payment, even when the
        // last request got no response: its end must not count as the second.
        if (!FCAISSE) FTRANSACTION = 0;
      }
      break;
    case ETAT_ATTENTE_STX:
      ETAPE("Attente STX (mode esclave)");
      if (b == A_EOT) {
        STOP_TIMER();
        BUFFERRX_COUNT = 0;
        ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
      } else if (b == A_ENQ) {
        STOP_TIMER();
        ENVOI_OCTET(A_NAK);
        ARME_TIMER();
        BUFFERRX_COUNT = 0;
      } else if (b == A_STX) {
        STOP_TIMER();
        BUFFERRX_COUNT = 0;
        RANGE_OCTETS(COUNT);
        ETAT_TRANSMISSION = ETAT_RECEPTION_TRAME;
        // "Aquitement" is spelt as the log has always shown it: support
        // searches logs for these lines and tests pin them.
        if (BUFFERRX_COUNT >= NB_OCTET_RECEVOIR) TRAME_COMPLETE("Aquitement des données étape 2");
        ARME_TIMER();
      }
      break;
    case ETAT_RECEPTION_TRAME:
      ETAPE("Attente de donnée (mode esclave etat 3) nb_octet à recevoir=" + std::to_string(NB_OCTET_RECEVOIR));
      STOP_TIMER();
      if (BUFFERRX_COUNT < NB_OCTET_RECEVOIR) {
        RANGE_OCTETS(COUNT);
        if (BUFFERRX_COUNT >= NB_OCTET_RECEVOIR) TRAME_COMPLETE("Aquitement des données (etape 3)");
        ARME_TIMER();
      }
      break;
    case ETAT_ATTENTE_EOT:
      ETAPE("Cloture (mode esclave)");
      if (b == A_EOT) {
        STOP_TIMER();
        BUFFERRX_COUNT = 0;
        ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
        FIN_TRANSACTION();
      } else if (b == A_STX || BUFFERRX_COUNT > 0) {
        COPIE_TRAME(COUNT);
      }
      break;
    default:
      break;
  }
}

// Appends the chunk to the incoming frame. TRAME_RX ends at index 100: bytes
// beyond it are counted but dropped.
void TLecteurCB::RANGE_OCTETS(std::int32_t COUNT) {
  if (BUFFERRX_COUNT < TAILLE_TRAME) {
    const std::int32_t copie = std::min(COUNT, TAILLE_TRAME - BUFFERRX_COUNT);
    std::memcpy(&TRAME_RX[BUFFERRX_COUNT], BUFFERRX, static_cast<std::size_t>(copie));
  }
  BUFFERRX_COUNT += COUNT;
}

// A whole frame is in TRAME_RX: acknowledge it, or refuse it and wait for the
// peer to send it again (gathered from index 0, since CHECKTRAME resets the count).
void TLecteurCB::TRAME_COMPLETE(const char* ACQUITTEMENT) {
  if (CHECKTRAME() != 0) {
    ENVOI_OCTET(A_NAK);
    ERREUR(ERROR_NAK_LRC, "Erreur de validité de transmission", false);
    return;
  }
  std::memcpy(TRAME_ACCEPTEE, TRAME_RX, sizeof TRAME_ACCEPTEE);
  ETAPE(ACQUITTEMENT);
  ENVOI_OCTET(A_ACK);
  ++FTRANSACTION;
  ETAT_TRANSMISSION = ETAT_ATTENTE_EOT;
}

// ETAT_ATTENTE_EOT: a chunk of a frame that came after ours was acknowledged. The
// frame accepted, whole and byte for byte, is acknowledged again; anything
// else is ignored, and the time-out keeps running either way until EOT.
void TLecteurCB::COPIE_TRAME(std::int32_t COUNT) {
  if (BUFFERRX_COUNT == 0) ETAPE("Trame reçue après l'acquittement");
  RANGE_OCTETS(COUNT);
  if (BUFFERRX_COUNT < NB_OCTET_RECEVOIR) return;
  const bool meme = BUFFERRX_COUNT == NB_OCTET_RECEVOIR &&
                    std::memcmp(TRAME_RX, TRAME_ACCEPTEE, static_cast<std::size_t>(NB_OCTET_RECEVOIR)) == 0;
  BUFFERRX_COUNT = 0;
  if (!meme) return;
  ETAPE("Trame déjà acquittée : nouvel acquittement");
  STOP_TIMER();
  ENVOI_OCTET(A_ACK);
  ARME_TIMER();
}

// The till's outcome is known once the response is acknowledged: the
// transaction ends as the terminal's EOT would have ended it.
void TLecteurCB::FIN_SANS_EOT(const std::string& raison) {
  STOP_TIMER();
  ETAPE(raison);
  BUFFERRX_COUNT = 0;
  ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
  FIN_TRANSACTION();
}

void TLecteurCB::TIMER_TOTIMER(TObject* /*Sender*/) {
  STOP_TIMER();
  ETAPE("Entrée Timer TO");
  if (FCAISSE) {
    if (!FMAITRE && ETAT_TRANSMISSION == ETAT_ATTENTE_EOT) {
      FIN_SANS_EOT("EOT du terminal non reçu, réponse acquittée");
    } else if (ETAT_TRANSMISSION != ETAT_INACTIF) {
      ENVOI_OCTET(A_EOT);
      ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
      ERREUR(ERROR_TO_TRAME, "Erreur de Time out (mode maitre, etat>1)");
    }
    return;
  }
  if (FMAITRE) {
    // Our response went unanswered: give up as the till does, and be ready
    // for the till's next ENQ, which would otherwise be taken for its answer.
    ENVOI_OCTET(A_EOT);
    FMAITRE = false;
    ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
    ERREUR(ERROR_TO_TRAME, "Erreur de Time out (mode esclave, envoi de la réponse)");
    return;
  }
  if (ETAT_TRANSMISSION <= ETAT_ATTENTE_STX) {
    ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
  } else if (ETAT_TRANSMISSION == ETAT_RECEPTION_TRAME) {
    ENVOI_OCTET(A_NAK);
    ETAT_TRANSMISSION = ETAT_ATTENTE_STX;
    ERREUR(ERROR_TO_TRAME, "Erreur de Time out(mode esclave,etat 3)");
  } else if (ETAT_TRANSMISSION == ETAT_ATTENTE_EOT) {
    ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
    ERREUR(ERROR_TO_TRAME, "Erreur de Time out (mode esclave,etat 4)");
    FIN_TRANSACTION();
  }
}

// The port's device is gone (reads or writes fail: an adapter unplugged). A
// transaction under way ends with ERROR_DISCONNECT, but an acknowledged
// response stands. The port is closed, so the next CONNECT opens the device
// afresh once it is back.
void TLecteurCB::COMPORT1PERTE(TObject* /*Sender*/) {
  ETAPE("Liaison série perdue");
  STOP_TIMER();
  if (COMPORT1 != nullptr && COMPORT1->Connected()) COMPORT1->Close();
  if (FCAISSE && !FMAITRE && ETAT_TRANSMISSION == ETAT_ATTENTE_EOT && FTRANSACTION >= 2) {
    FIN_SANS_EOT("EOT du terminal non reçu, réponse acquittée");
    return;
  }
  if (!EnCours()) return;
  ETAT_TRANSMISSION = ETAT_ATTENTE_ENQ;
  ERREUR(ERROR_DISCONNECT, "Liaison série perdue");
}

// The two frames: CREATETRAME builds ours, CHECKTRAME checks the peer's. Their
// layout is in trame_format.h.
//
// Numbers are right-justified; a number wider than its field keeps its last
// digits, and no field ever holds a sign. Texts are right-justified with
// blanks and cut to their width. The LRC is the exclusive or of every byte
// after STX up to and including ETX.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "lecteur_cb.h"
#include "number_format.h"
#include "trame_format.h"

namespace {

std::uint8_t LRC(const std::uint8_t* trame, std::int32_t etx) {
  std::uint8_t lrc = 0;
  for (std::int32_t i = 1; i <= etx; ++i) lrc ^= trame[i];
  return lrc;
}

// Digits right-justified in `width` bytes, `fill` in front; a longer text
// keeps its last `width` digits.
void PutDigits(std::uint8_t* field, std::int32_t width, const std::string& digits, char fill) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::string kept = digits.size() > w ? digits.substr(digits.size() - w) : digits;
  const std::size_t pad = w - kept.size();
  for (std::size_t i = 0; i < pad; ++i) field[i] = static_cast<std::uint8_t>(fill);
  for (std::size_t i = 0; i < kept.size(); ++i) field[pad + i] = static_cast<std::uint8_t>(kept[i]);
}

void PutNumber(std::uint8_t* field, std::int32_t width, std::int32_t value) {
  PutDigits(field, width, std::to_string(std::abs(static_cast<std::int64_t>(value))), '0');
}

void PutText(std::uint8_t* field, std::int32_t width, const std::string& text) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::string kept = text.substr(0, w);
  const std::size_t pad = w - kept.size();
  for (std::size_t i = 0; i < pad; ++i) field[i] = ' ';
  for (std::size_t i = 0; i < kept.size(); ++i) field[pad + i] = static_cast<std::uint8_t>(kept[i]);
}

// The amount in cents as digits only: REELTOSTR's text without its decimal
// separator (and without a sign, which no field may hold).
std::string Centimes(const std::string& montant) {
  std::string digits = montant;
  auto separator = digits.find('.');
  if (separator == std::string::npos) separator = digits.find(',');
  if (separator != std::string::npos) digits.erase(separator, 1);
  if (!digits.empty() && digits[0] == '-') digits.erase(0, 1);
  return digits;
}

}  // namespace

std::string TLecteurCB::REELTOSTR(double R) const {
  if (R > 10000000.0) R = 10000000.0;
  if (R < -10000000.0) R = -10000000.0;
  const double centimes = std::nearbyint(R * 100.0);  // ties to even in the default rounding mode
  if (!std::isfinite(centimes)) return "";  // not a number
  std::string texte = FloatToStr(centimes / 100.0, VIRGULE);
  const auto virgule = texte.find(VIRGULE);
  if (virgule == std::string::npos) return texte + ",00";
  texte[virgule] = ',';
  texte.resize(virgule + 3, '0');
  return texte;
}

void TLecteurCB::CREATETRAME() {
  std::fill(std::begin(TRAME_TX), std::end(TRAME_TX), 0);
  TRAME_TX[0] = A_STX;
  PutNumber(&TRAME_TX[POS_CAISSE], LG_CAISSE, FNUMCAISSE);
  const std::string centimes = Centimes(REELTOSTR(FMONTANT));
  if (FCAISSE) {
    PutDigits(&TRAME_TX[REQ_MONTANT], LG_MONTANT, centimes, '0');
    TRAME_TX[REQ_REPONSE_VOULUE] = FQUERYREP ? '1' : '0';
    TRAME_TX[REQ_MODE] = static_cast<std::uint8_t>(FMODE);
    TRAME_TX[REQ_TYPE] = static_cast<std::uint8_t>(FTYPE);
    PutNumber(&TRAME_TX[REQ_DEVISE], LG_DEVISE, FDEVISE);
    PutText(&TRAME_TX[REQ_PRIVEE], LG_PRIVEE, FPRIVEE);
    NB_OCTET_EMETTRE = LG_REQUETE;
  } else {
    TRAME_TX[REP_STATUT] = static_cast<std::uint8_t>(FSTAT);
    PutDigits(&TRAME_TX[REP_MONTANT], LG_MONTANT, centimes, ' ');
    TRAME_TX[REP_MODE] = static_cast<std::uint8_t>(FMODE);
    std::int32_t devise = REP_TEXTE;
    if (FQUERYREP) {
      NB_OCTET_EMETTRE = LG_REPONSE_TEXTE;
      PutText(&TRAME_TX[REP_TEXTE], LG_TEXTE, FREPONSE);
      devise = REP_TEXTE + LG_TEXTE;
    } else {
      NB_OCTET_EMETTRE = LG_REPONSE;
    }
    PutNumber(&TRAME_TX[devise], LG_DEVISE, FDEVISE);
    PutText(&TRAME_TX[devise + LG_DEVISE], LG_PRIVEE, FPRIVEE);
  }
  TRAME_TX[POS_ETX(NB_OCTET_EMETTRE)] = A_ETX;
  TRAME_TX[POS_LRC(NB_OCTET_EMETTRE)] = LRC(TRAME_TX, POS_ETX(NB_OCTET_EMETTRE));
}

// A byte lost and another doubled on the line shift a frame without changing
// its length, and its check byte then holds by chance one time in 128 or so:
// the frame must have exactly its length, STX first and ETX in its place.
// Resets the count of gathered bytes, whatever the outcome.
bool TLecteurCB::FORME_EXACTE(std::int32_t longueur) {
  const bool exacte = BUFFERRX_COUNT == longueur && TRAME_RX[0] == A_STX && TRAME_RX[POS_ETX(longueur)] == A_ETX;
  BUFFERRX_COUNT = 0;
  return exacte;
}

std::int32_t TLecteurCB::CHECKTRAME() {
  if (FCAISSE) {
    ETAPE("Controle de la trame recu en mode caisse.");
    // The form is the one we asked for.
    const std::int32_t longueur = FQUERYREP ? LG_REPONSE_TEXTE : LG_REPONSE;
    if (!FORME_EXACTE(longueur)) return 1;
    if (LRC(TRAME_RX, POS_ETX(longueur)) != TRAME_RX[POS_LRC(longueur)]) return 1;
    FSTAT = static_cast<char>(TRAME_RX[REP_STATUT]);
    FREPONSE.clear();
    if (FQUERYREP) FREPONSE.assign(reinterpret_cast<const char*>(&TRAME_RX[REP_TEXTE]), LG_TEXTE);
    return 0;
  }
  ETAPE("Controle trame recu en mode TPE");
  if (!FORME_EXACTE(LG_REQUETE)) return 1;
  if (LRC(TRAME_RX, POS_ETX(LG_REQUETE)) != TRAME_RX[POS_LRC(LG_REQUETE)]) return 1;
  ETAPE("LRC OK");
  auto chiffre = [](std::uint8_t c) { return c >= '0' ? c - '0' : 0; };
  FNUMCAISSE = 10 * chiffre(TRAME_RX[POS_CAISSE]) + chiffre(TRAME_RX[POS_CAISSE + 1]);
  std::int64_t centimes = 0;
  for (int i = REQ_MONTANT; i < REQ_MONTANT + LG_MONTANT; ++i)
    if (TRAME_RX[i] >= '0' && TRAME_RX[i] <= '9') centimes = centimes * 10 + (TRAME_RX[i] - '0');
  FMONTANT = static_cast<double>(centimes) / 100.0;
  FQUERYREP = TRAME_RX[REQ_REPONSE_VOULUE] == '1';
  FMODE = static_cast<char>(TRAME_RX[REQ_MODE]);
  FTYPE = static_cast<char>(TRAME_RX[REQ_TYPE]);
  const std::uint8_t* devise = &TRAME_RX[REQ_DEVISE];
  FDEVISE = 100 * (devise[0] - '0') + 10 * (devise[1] - '0') + (devise[2] - '0');
  FPRIVEE.assign(reinterpret_cast<const char*>(&TRAME_RX[REQ_PRIVEE]), LG_PRIVEE);
  return 0;
}

std::string DECTOHEX(std::int32_t NB) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(NB));
  std::string hex = digits;
  return hex.size() % 2 == 1 ? "0" + hex : hex;
}

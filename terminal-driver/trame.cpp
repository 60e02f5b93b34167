// The two frames: CREATETRAME builds ours, CHECKTRAME checks the peer's.
//
//   request (till to terminal), 29 bytes:
//     STX | till 2 | amount in cents 8, "0"-filled | reply wanted 1 | mode 1 |
//     type 1 | currency 3 | private data 10 | ETX | LRC
//   response (terminal to till), 28 bytes, or 83 with the response text:
//     STX | till 2 | status 1 | amount in cents 8, blank-filled | mode 1 |
//     [response text 55] | currency 3 | private data 10 | ETX | LRC
//
// Numbers are right-justified; a number wider than its field keeps its last
// digits, and no field ever holds a sign. Texts are right-justified with
// blanks and cut to their width. The LRC is the exclusive or of every byte
// after STX up to and including ETX.

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "lecteur_cb.h"
#include "number_format.h"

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
  for (int i = 0; i <= 84; ++i) TRAME_TX[i] = 0;
  TRAME_TX[0] = A_STX;
  PutNumber(&TRAME_TX[1], 2, FNUMCAISSE);
  const std::string centimes = Centimes(REELTOSTR(FMONTANT));
  if (FCAISSE) {
    PutDigits(&TRAME_TX[3], 8, centimes, '0');
    TRAME_TX[11] = FQUERYREP ? '1' : '0';
    TRAME_TX[12] = static_cast<std::uint8_t>(FMODE);
    TRAME_TX[13] = static_cast<std::uint8_t>(FTYPE);
    PutNumber(&TRAME_TX[14], 3, FDEVISE);
    PutText(&TRAME_TX[17], 10, FPRIVEE);
    NB_OCTET_EMETTRE = 29;
  } else {
    TRAME_TX[3] = static_cast<std::uint8_t>(FSTAT);
    PutDigits(&TRAME_TX[4], 8, centimes, ' ');
    TRAME_TX[12] = static_cast<std::uint8_t>(FMODE);
    std::int32_t suite = 13;
    if (FQUERYREP) {
      NB_OCTET_EMETTRE = 83;
      PutText(&TRAME_TX[13], 55, FREPONSE);
      suite = 68;
    } else {
      NB_OCTET_EMETTRE = 28;
    }
    PutNumber(&TRAME_TX[suite], 3, FDEVISE);
    PutText(&TRAME_TX[suite + 3], 10, FPRIVEE);
  }
  TRAME_TX[NB_OCTET_EMETTRE - 2] = A_ETX;
  TRAME_TX[NB_OCTET_EMETTRE - 1] = LRC(TRAME_TX, NB_OCTET_EMETTRE - 2);
}

// A byte lost and another doubled on the line shift a frame without changing
// its length, and its check byte then holds by chance one time in 128 or so:
// the frame must have exactly its length, STX first and ETX in its place.
// Resets the count of gathered bytes, whatever the outcome.
bool TLecteurCB::FORME_EXACTE(std::int32_t etx) {
  const bool exacte = BUFFERRX_COUNT == etx + 2 && TRAME_RX[0] == A_STX && TRAME_RX[etx] == A_ETX;
  BUFFERRX_COUNT = 0;
  return exacte;
}

std::int32_t TLecteurCB::CHECKTRAME() {
  if (FCAISSE) {
    ETAPE("Controle de la trame recu en mode caisse.");
    // The form is the one we asked for.
    const std::int32_t etx = FQUERYREP ? 81 : 26;
    if (!FORME_EXACTE(etx)) return 1;
    if (LRC(TRAME_RX, etx) != TRAME_RX[etx + 1]) return 1;
    FSTAT = static_cast<char>(TRAME_RX[3]);
    FREPONSE.clear();
    if (FQUERYREP) FREPONSE.assign(reinterpret_cast<const char*>(&TRAME_RX[13]), 55);
    return 0;
  }
  ETAPE("Controle trame recu en mode TPE");
  if (!FORME_EXACTE(27)) return 1;
  if (LRC(TRAME_RX, 27) != TRAME_RX[28]) return 1;
  ETAPE("LRC OK");
  auto chiffre = [](std::uint8_t c) { return c >= '0' ? c - '0' : 0; };
  FNUMCAISSE = 10 * chiffre(TRAME_RX[1]) + chiffre(TRAME_RX[2]);
  std::int64_t centimes = 0;
  for (int i = 3; i <= 10; ++i)
    if (TRAME_RX[i] >= '0' && TRAME_RX[i] <= '9') centimes = centimes * 10 + (TRAME_RX[i] - '0');
  FMONTANT = static_cast<double>(centimes) / 100.0;
  FQUERYREP = TRAME_RX[11] == '1';
  FMODE = static_cast<char>(TRAME_RX[12]);
  FTYPE = static_cast<char>(TRAME_RX[13]);
  FDEVISE = 100 * (TRAME_RX[14] - '0') + 10 * (TRAME_RX[15] - '0') + (TRAME_RX[16] - '0');
  FPRIVEE.assign(reinterpret_cast<const char*>(&TRAME_RX[17]), 10);
  return 0;
}

std::string DECTOHEX(std::int32_t NB) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(NB));
  std::string hex = digits;
  return hex.size() % 2 == 1 ? "0" + hex : hex;
}

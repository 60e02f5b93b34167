// Card numbers masked: in a text (the terminal's, a log line) and in the
// stream of bytes the terminal sent, whole or piece by piece, as the line
// trace sees it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "line_trace.h"
#include "masque_carte.h"
#include "till_request.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A made-up card number that passes the Luhn check (and whose neighbours in
// a frame, the mode before and the currency after, make no other number
// that does).
const std::string kCarte = "4970101234000028";
const std::string kCarteMasquee = "497010******0028";

TEST(MasqueCarte, ATable) {
  const struct {
    std::string texte, masque;
  } cases[] = {
      {kCarte, kCarteMasquee},
      {"CARTE " + kCarte + " OK", "CARTE " + kCarteMasquee + " OK"},
      // Printed in groups: single blanks or hyphens between digits.
      {"CARTE 4970 1012 3400 0028 OK", "CARTE 4970 10** **** 0028 OK"},
      {"4970-1012-3400-0028", "4970-10**-****-0028"},
      // Touching letters, it is still a card number.
      {"CB" + kCarte + "X", "CB" + kCarteMasquee + "X"},
      // 13, 15 and 19 digits.
      {"4222222222222", "422222***2222"},
      {"AMEX 378282246310005", "AMEX 378282*****0005"},
      {"4000000000000000006", "400000*********0006"},
      // No card number: the Luhn check fails, too few or too many digits,
      // two separators in a row.
      {"4970101234567890", "4970101234567890"},
      {"411111111111", "411111111111"},
      {kCarte + "978", kCarte + "978"},
      {"4970 1012  3400 0028", "4970 1012  3400 0028"},
      // Amounts, dates, times, telephone numbers stay.
      {"MONTANT 1 250,00 EUR", "MONTANT 1 250,00 EUR"},
      {"LE 16/12/2026 A 14:03:22", "LE 16/12/2026 A 14:03:22"},
      {"16-12-2026 14:03 AUTO 123456", "16-12-2026 14:03 AUTO 123456"},
      {"TEL 01 23 45 67 89", "TEL 01 23 45 67 89"},
      // Track data: everything after "=" that is a track character, and
      // the card number before it, Luhn check or not.
      {kCarte + "=25121010000012345678", kCarteMasquee + "=********************"},
      {";" + kCarte + "=25121010000012345678?", ";" + kCarteMasquee + "=*********************"},
      {"4970101234567890=2512101 OK", "497010******7890=******* OK"},
      {"12=34", "12=**"},
      // An "=" with no digit on both sides is no track.
      {"montant=1250", "montant=1250"},
      {"facture=", "facture="},
      {"Montant bouton=12,5", "Montant bouton=12,5"},
      // 8-bit text around the number.
      {"R\xE9" "f " + kCarte, "R\xE9" "f " + kCarteMasquee},
  };
  for (const auto& c : cases) EXPECT_EQ(MasqueCarte(c.texte), c.masque) << c.texte;
}

std::string Texte(const Bytes& octets) { return std::string(octets.begin(), octets.end()); }

// The terminal's extended response as it comes on the line: the response
// text is followed by the currency's digits, and follows the mode's.
std::string ReponseEtendue(const std::string& texte) {
  std::string fields = std::string("05") + "0" + "    1250" + "1" + std::string(55 - texte.size(), ' ') + texte;
  return Texte(Frame(fields + "978" + "          "));
}

TEST(MasqueFlux, ACardNumberTouchingTheNextFieldsDigitsIsFound) {
  const struct {
    std::string what, texte, masque;
  } cases[] = {
      {"at the end of the text", "CARTE " + kCarte, "CARTE " + kCarteMasquee},
      {"filling the text from its start", kCarte + std::string(55 - 16 - 3, 'X') + "OK.",
       kCarteMasquee + std::string(55 - 16 - 3, 'X') + "OK."},
      {"in groups at the end", "CARTE 4970 1012 3400 0028", "CARTE 4970 10** **** 0028"},
      {"track data at the end", ";" + kCarte + "=2512101000001234?", ";" + kCarteMasquee + "=*****************"},
      {"no card number", "PAIEMENT ACCEPTE 12,50 EUR", "PAIEMENT ACCEPTE 12,50 EUR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string flux = ReponseEtendue(c.texte);
    std::string attendu = ReponseEtendue(c.masque);
    if (c.texte.find('=') != std::string::npos) attendu.replace(68, 3, "***");  // the currency follows the track
    attendu.back() = flux.back();  // the LRC as sent
    EXPECT_EQ(MasqueFlux(flux, true), flux.size());
    EXPECT_EQ(flux, attendu);
  }
}

TEST(MasqueFlux, TheFieldsOfFramesWithoutACardNumberStay) {
  const std::string courte = Texte(Frame(std::string("05") + "0" + "    1250" + "1" + "978" + "          "));
  for (const std::string& flux :
       {courte, ReponseEtendue("PAIEMENT ACCEPTE"), ReponseEtendue("AUTO 123456 LE 16/12/2026")}) {
    std::string masque = flux;
    MasqueFlux(masque, true);
    EXPECT_EQ(masque, flux);
  }
}

TEST(MasqueFlux, BytesAreSettledOnceAByteEndsWhatCameBefore) {
  const struct {
    std::string flux;
    std::size_t regles;
  } cases[] = {
      {"\x02" "AB\x03", 4},
      {"\x02" "AB 4970", 3},  // a blank may still join two groups
      {"\x02" "AB" + kCarte + "=25", 3},
      {"4970", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    std::string flux = c.flux;
    EXPECT_EQ(MasqueFlux(flux, false), c.regles) << c.flux;
    flux = c.flux;
    EXPECT_EQ(MasqueFlux(flux, true), c.flux.size()) << c.flux;
  }
}

struct Dossier {
  Dossier() {
    std::string pattern = (std::filesystem::temp_directory_path() / "masque-trace.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temp folder");
    chemin = pattern;
  }
  ~Dossier() { std::filesystem::remove_all(chemin); }
  std::string Lire(const std::string& nom) const {
    std::ifstream in(chemin + "/" + nom, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string chemin;
};

// The trace of a response that carries a card number, cut in chunks of every
// size: each chunk keeps its line, and the lines together give the masked
// response, in hex and in text; the acknowledgement sent meanwhile stays in
// its place.
TEST(MasqueFlux, TheLineTraceMasksACardNumberOverSeveralChunks) {
  const std::string reponse = ReponseEtendue("CARTE " + kCarte);
  std::string masquee = reponse;
  MasqueFlux(masquee, true);
  ASSERT_NE(masquee, reponse);
  const std::regex ligne(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (rx|tx)((?: [0-9A-F]{2})+)  (.*))");
  for (std::size_t taille = 1; taille <= 20; ++taille) {
    SCOPED_TRACE(taille);
    Dossier dossier;
    {
      LineTrace trace(dossier.chemin + "/paiement-trace.txt", TraceFileStart::Create, "paiement", MasqueFlux);
      for (std::size_t i = 0; i < reponse.size(); i += taille) {
        const std::string morceau = reponse.substr(i, taille);
        trace.Chunk(false, reinterpret_cast<const std::uint8_t*>(morceau.data()), morceau.size());
        if (i == 0) trace.Chunk(true, &A_ACK, 1);
      }
      trace.Event("port closed");
    }
    std::istringstream lignes(dossier.Lire("paiement-trace.txt"));
    std::string texte, recus, hex, directions;
    std::size_t morceaux = 0;
    while (std::getline(lignes, texte)) {
      if (!texte.empty() && texte.back() == '\r') texte.pop_back();
      std::smatch m;
      if (!std::regex_match(texte, m, ligne)) continue;
      directions += m[1] == "rx" ? 'r' : 't';
      if (m[1] == "tx") continue;
      ++morceaux;
      hex += m[2];
      recus += m[3];
    }
    EXPECT_EQ(directions, "rt" + std::string(morceaux - 1, 'r'));
    EXPECT_EQ(morceaux, (reponse.size() + taille - 1) / taille);
    std::string hexAttendu, texteAttendu;
    for (unsigned char c : masquee) {
      char octet[4];
      std::snprintf(octet, sizeof octet, " %02X", c);
      hexAttendu += octet;
      texteAttendu += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.';
    }
    EXPECT_EQ(hex, hexAttendu);
    EXPECT_EQ(recus, texteAttendu);
  }
}

}  // namespace

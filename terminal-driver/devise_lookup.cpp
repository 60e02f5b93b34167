// The currency look-ups of TLecteurCB. Each scans every row and keeps the
// last one that matches, so for a code held by two rows the later row wins.

#include "lecteur_cb.h"

std::int32_t TLecteurCB::GETDEVISENUM(std::int32_t TYPE_RECHERCHE, const std::string& DEV) {
  if (TYPE_RECHERCHE != 0 && TYPE_RECHERCHE != 1) return -1;
  // Only the argument is put in upper case, and only a-z: a row whose text
  // has lower-case letters ("Kwa", most labels) can never match.
  std::string cherche = DEV;
  for (char& c : cherche)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const auto& colonne = TYPE_RECHERCHE == 0 ? DEVISE_TEXTE : DEVISE_LIBELLE;
  std::int32_t trouve = -1;
  for (int i = 0; i < NB_DEVISE; ++i)
    if (colonne[i] == cherche) trouve = i;
  return trouve < 0 ? -1 : DEVISE_CHIFFRE[trouve];
}

namespace {

int DerniereLigne(std::int32_t code) {
  int trouve = -1;
  for (int i = 0; i < NB_DEVISE; ++i)
    if (DEVISE_CHIFFRE[i] == code) trouve = i;
  return trouve;
}

}  // namespace

std::string TLecteurCB::GETDEVISELIBELLE(std::int32_t CODEDEVISENUM) {
  const int ligne = DerniereLigne(CODEDEVISENUM);
  return ligne < 0 ? std::string() : std::string(DEVISE_LIBELLE[ligne]);
}

std::string TLecteurCB::GETDEVISECODETXT(std::int32_t CODEDEVISENUM) {
  const int ligne = DerniereLigne(CODEDEVISENUM);
  return ligne < 0 ? std::string() : std::string(DEVISE_TEXTE[ligne]);
}

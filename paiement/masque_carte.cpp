#include "masque_carte.h"

#include <algorithm>
#include <vector>

namespace {

bool Chiffre(char c) { return c >= '0' && c <= '9'; }
bool Separateur(char c) { return c == ' ' || c == '-'; }
// The characters of track data: digits and the field separators ":;<=>?".
bool CaracterePiste(char c) { return c >= '0' && c <= '?'; }

// `chiffres` are the positions of the digits, [debut, debut + n) of them.
bool Luhn(const std::string& texte, const std::vector<std::size_t>& chiffres, std::size_t debut, std::size_t n) {
  int somme = 0;
  for (std::size_t k = 0; k < n; ++k) {
    int d = texte[chiffres[debut + n - 1 - k]] - '0';
    if (k % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    somme += d;
  }
  return somme % 10 == 0;
}

// Keeps the first 6 and last 4 of the n digits from `debut`.
void Cacher(std::string& texte, const std::vector<std::size_t>& chiffres, std::size_t debut, std::size_t n) {
  for (std::size_t k = 6; k + 4 < n; ++k) texte[chiffres[debut + k]] = '*';
}

constexpr std::size_t kCarteMin = 13;
constexpr std::size_t kCarteMax = 19;

void Masquer(std::string& texte, bool bords) {
  std::size_t i = 0;
  while (i < texte.size()) {
    if (!Chiffre(texte[i])) {
      ++i;
      continue;
    }
    // One run: digits, with at most one separator between two of them.
    std::vector<std::size_t> chiffres{i};
    std::size_t fin = i + 1;
    for (;;) {
      if (fin < texte.size() && Chiffre(texte[fin])) {
        chiffres.push_back(fin++);
      } else if (fin + 1 < texte.size() && Separateur(texte[fin]) && Chiffre(texte[fin + 1])) {
        chiffres.push_back(fin + 1);
        fin += 2;
      } else {
        break;
      }
    }
    const std::size_t n = chiffres.size();
    if (n >= kCarteMin && n <= kCarteMax && Luhn(texte, chiffres, 0, n)) {
      Cacher(texte, chiffres, 0, n);
    } else if (bords && n > kCarteMin) {
      for (std::size_t k = std::min(kCarteMax, n - 1); k >= kCarteMin; --k)
        if (Luhn(texte, chiffres, 0, k)) {
          Cacher(texte, chiffres, 0, k);
          break;
        }
      for (std::size_t k = std::min(kCarteMax, n - 1); k >= kCarteMin; --k)
        if (Luhn(texte, chiffres, n - k, k)) {
          Cacher(texte, chiffres, n - k, k);
          break;
        }
    }
    i = fin;
    if (fin + 1 < texte.size() && texte[fin] == '=' && Chiffre(texte[fin + 1])) {
      // Track data: the card number is the digits that touch the "=".
      std::size_t contigus = 1;
      while (contigus < n && chiffres[n - 1 - contigus] + contigus == chiffres[n - 1]) ++contigus;
      if (contigus >= kCarteMin) Cacher(texte, chiffres, n - contigus, contigus);
      for (i = fin + 1; i < texte.size() && CaracterePiste(texte[i]); ++i) texte[i] = '*';
    }
  }
}

}  // namespace

std::string MasqueCarte(std::string texte) {
  Masquer(texte, false);
  return texte;
}

std::size_t MasqueFlux(std::string& flux, bool fin) {
  // Every card number and track is made of digits, separators and track
  // characters: the last byte that is none of them ends whatever came before.
  std::size_t regle = flux.size();
  if (!fin)
    while (regle > 0 && (CaracterePiste(flux[regle - 1]) || Separateur(flux[regle - 1]))) --regle;
  Masquer(flux, true);
  return regle;
}

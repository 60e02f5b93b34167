// The masking of card numbers over what a terminal may send. Properties: a
// text keeps its length and only its digits and track characters become
// "*"; the stream masks at least what the text does; and a stream given in
// pieces (sizes drawn from the first byte of the input) comes out exactly as
// the whole stream, which is what lets the line trace write each piece on
// its own line.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "masque_carte.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  unsigned tirage = data[0];
  const std::string texte(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string masque = MasqueCarte(texte);
  FUZZ_CHECK(masque.size() == texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i)
    FUZZ_CHECK(masque[i] == texte[i] || (masque[i] == '*' && texte[i] >= '0' && texte[i] <= '?'));

  std::string entier = texte;
  FUZZ_CHECK(MasqueFlux(entier, true) == texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i) FUZZ_CHECK(masque[i] != '*' || entier[i] == '*');

  std::string ouvert, regle;
  for (std::size_t debut = 0; debut < texte.size();) {
    tirage = tirage * 1103515245u + 12345u;
    const std::size_t morceau = 1 + (tirage >> 16) % 24;
    ouvert += texte.substr(debut, morceau);
    debut += morceau;
    std::string copie = ouvert;
    const std::size_t n = MasqueFlux(copie, false);
    FUZZ_CHECK(n <= ouvert.size());
    regle += copie.substr(0, n);
    ouvert.erase(0, n);
  }
  MasqueFlux(ouvert, true);
  FUZZ_CHECK(regle + ouvert == entier);
  return 0;
}

#pragma once
// The layout of the two frames (private to the driver): where each field
// starts, counted from STX at 0, and how wide it is.
//
//   request (till to terminal), 29 bytes:
//     STX | till 2 | amount in cents 8, "0"-filled | reply wanted 1 | mode 1 |
//     type 1 | currency 3 | private data 10 | ETX | LRC
//   response (terminal to till), 28 bytes, or 83 with the response text:
//     STX | till 2 | status 1 | amount in cents 8, blank-filled | mode 1 |
//     [response text 55] | currency 3 | private data 10 | ETX | LRC
//
// A frame of n bytes has its ETX at n - 2 and its LRC at n - 1.

#include <cstdint>

constexpr std::int32_t LG_CAISSE = 2;
constexpr std::int32_t LG_MONTANT = 8;
constexpr std::int32_t LG_DEVISE = 3;
constexpr std::int32_t LG_PRIVEE = 10;
constexpr std::int32_t LG_TEXTE = 55;

// Both frames begin with STX and the till number.
constexpr std::int32_t POS_CAISSE = 1;

constexpr std::int32_t REQ_MONTANT = POS_CAISSE + LG_CAISSE;
constexpr std::int32_t REQ_REPONSE_VOULUE = REQ_MONTANT + LG_MONTANT;
constexpr std::int32_t REQ_MODE = REQ_REPONSE_VOULUE + 1;
constexpr std::int32_t REQ_TYPE = REQ_MODE + 1;
constexpr std::int32_t REQ_DEVISE = REQ_TYPE + 1;
constexpr std::int32_t REQ_PRIVEE = REQ_DEVISE + LG_DEVISE;
constexpr std::int32_t LG_REQUETE = REQ_PRIVEE + LG_PRIVEE + 2;

constexpr std::int32_t REP_STATUT = POS_CAISSE + LG_CAISSE;
constexpr std::int32_t REP_MONTANT = REP_STATUT + 1;
constexpr std::int32_t REP_MODE = REP_MONTANT + LG_MONTANT;
// The response text when asked for; the currency there without it.
constexpr std::int32_t REP_TEXTE = REP_MODE + 1;
constexpr std::int32_t LG_REPONSE = REP_TEXTE + LG_DEVISE + LG_PRIVEE + 2;
constexpr std::int32_t LG_REPONSE_TEXTE = LG_REPONSE + LG_TEXTE;

constexpr std::int32_t POS_ETX(std::int32_t longueur) { return longueur - 2; }
constexpr std::int32_t POS_LRC(std::int32_t longueur) { return longueur - 1; }

static_assert(LG_REQUETE == 29 && LG_REPONSE == 28 && LG_REPONSE_TEXTE == 83, "the frames' lengths on the line");

#pragma once
// The currency table: row i is item i of the window's currency list. Three
// parallel columns, read by row index: ISO 4217 numeric code, alphabetic code
// (always three characters), French label (Windows-1252). The look-ups are
// TLecteurCB's GETDEVISE… operations.

#include <array>
#include <cstdint>
#include <string_view>

constexpr int NB_DEVISE = 185;

extern const std::array<std::int32_t, NB_DEVISE> DEVISE_CHIFFRE;
extern const std::array<std::string_view, NB_DEVISE> DEVISE_TEXTE;
extern const std::array<std::string_view, NB_DEVISE> DEVISE_LIBELLE;

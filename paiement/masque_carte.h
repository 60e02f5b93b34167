#pragma once
// Card numbers are never written in the clear, in no file of paiement: the
// terminal's text may carry the card number, or the card's track data,
// depending on the terminal's set-up.
//
// A card number is a run of 13 to 19 digits that passes the Luhn check: it
// keeps its first 6 and last 4 digits, the others become "*". Its digits may
// be grouped by single blanks or hyphens, the way card numbers are printed
// ("4970 1012 3400 0028", "4970-1012-3400-0028"); any other character, or
// two separators in a row, ends the run, so amounts ("1 250,00"), dates
// ("16/12/2026", "16.12.26") and times stay as they are. Letters end a run
// too, and a run that touches them is still one ("CB4970101234000028").
//
// Track data, "digits=digits" (the card number, "=", then expiry date,
// service code and the card's own data, all track characters "0"…"9" and
// ":;<=>?"): everything after the "=" that is a track character is masked,
// and the digits just before it keep only their first 6 and last 4 when
// there are 13 or more, whether they pass the check or not.
//
// Masking keeps the length: fixed-width lines and fields keep their layout.

#include <cstddef>
#include <string>

std::string MasqueCarte(std::string texte);

// The same over the bytes the terminal sent, one stream given piece by piece
// (for the line trace and the received bytes in the log). There the fields
// of a frame follow one another with no separator, so a card number at the
// edge of the text may touch the digits of the next field: a run that is not
// a card number as a whole also has its first and its last 13 to 19 digits
// checked, the longest passing of each kept as the card number.
//
// Masks `flux` in place and returns how many of its first bytes are settled:
// no byte that comes later can change them, and what follows them is masked
// the same with or without them. With `fin` (no more bytes will come) all of
// them are.
std::size_t MasqueFlux(std::string& flux, bool fin);

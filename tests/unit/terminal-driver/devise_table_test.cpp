// The currency table and its look-ups.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "lecteur_cb.h"

namespace {

// Checks the currency table, held as three parallel arrays indexed by row (numeric code, letter
// code, label), and the static look-ups of TLecteurCB that search it. The table tests come first
// because the look-up results depend on them: which rows share a numeric code, and which labels
// hold no lower-case letter. All tests read the same constant data and change nothing, so they can
// run in any order.
TEST(DeviseTable, RowsThatTheWindowAndTheTillRelyOn) {
  const struct {
    int row;
    std::int32_t chiffre;
    const char *texte, *libelle;
  } rows[] = {
      {0, 840, "USD", " Dollar des États-Unis"}, {12, 990, "CLF", "CHILI"},     {34, 504, "MAD", "Dirham marocain"},
      {35, 504, "MAD", "Dirham marocain"},       {52, 840, "USD", "Dollar des États-Unis"},
      {64, 978, "EUR", "Euro"},                  {68, 952, "XOF", "Franc CFA - BCEAO"},
      {69, 950, "XAF", "Franc CFA - BCEAO"},     {85, 454, "MWK", "Kwacha"},  {86, 894, "Kwa", "Kwacha"},
      {91, 949, "TRY", "Monaie Turc"},           {95, 946, "RON", "Roumanie"}, {111, 795, "TMM", "Manat"},
      {112, 944, "AZN", "Manat"},                {151, 946, "RON", "ROUMANIE"},
      {163, 800, "UGX", "Shilling ougandais"},   {171, 800, "UGX", "Uganda Shilling"},
      {172, 990, "CLF", "Unité d'investissement"}, {184, 985, "PLN", "Zloty"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_EQ(DEVISE_CHIFFRE[r.row], r.chiffre);
    EXPECT_EQ(DEVISE_TEXTE[r.row], r.texte);
    EXPECT_EQ(DEVISE_LIBELLE[r.row], r.libelle);
  }
}

// Row 0 alone may begin with a blank, and it does: " Dollar des États-Unis". The other rows are
// held to no blank at either end.
TEST(DeviseTable, LabelsAreFrenchNamesWithoutSurroundingBlanks) {
  ASSERT_EQ(NB_DEVISE, 185);
  std::set<int> withoutLowerCase;
  for (int i = 0; i < NB_DEVISE; ++i) {
    SCOPED_TRACE(i);
    const auto label = DEVISE_LIBELLE[i];
    // Stops the test on an empty label, since front() and back() below are undefined on one.
    ASSERT_FALSE(label.empty());
    EXPECT_NE(label.back(), ' ');
    if (i != 0) {
      EXPECT_NE(label.front(), ' ');
    }
    // Looks for unaccented letters only, so a label counts as lower-case-free when it has no plain
    // a to z, as with CHILI (12) and ROUMANIE (151).
    if (label.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string_view::npos) withoutLowerCase.insert(i);
    // Windows-1252 text: no UTF-8 sequence left by the sources.
    EXPECT_EQ(label.find('\xC3'), std::string_view::npos);
  }
  EXPECT_EQ(withoutLowerCase, (std::set<int>{12, 151}));
}

TEST(DeviseTable, FiveCodesAreHeldByTwoRows) {
  std::map<std::int32_t, std::vector<int>> rowsByCode;
  for (int i = 0; i < NB_DEVISE; ++i) rowsByCode[DEVISE_CHIFFRE[i]].push_back(i);
  std::map<std::int32_t, std::vector<int>> shared;
  for (const auto& [code, rows] : rowsByCode)
    if (rows.size() > 1) shared[code] = rows;
  // The whole map is compared, so a new duplicate fails as surely as a lost one. Row lists are
  // ascending because the rows are visited in order.
  EXPECT_EQ(shared, (std::map<std::int32_t, std::vector<int>>{
                        {504, {34, 35}}, {800, {163, 171}}, {840, {0, 52}}, {946, {95, 151}}, {990, {12, 172}}}));
}

// Type 0 searches letter codes, type 1 labels, other types give -1. The results fit an input
// raised to upper case and compared with the stored text as it stands: "Roumanie" becomes ROUMANIE
// and finds row 151, while "Euro" becomes EURO, which differs from the stored Euro.
TEST(DeviseLookup, NumericCodeByAlphabeticCodeOrLabel) {
  const struct {
    std::int32_t type;
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {0, "EUR", 978},  {0, "eur", 978},     {0, "Eur", 978},      {0, "usd", 840},     {0, "Kwa", -1},
      {0, "KWA", -1},   {0, "XYZ", -1},      {0, "", -1},          {1, "CHILI", 990},   {1, "chili", 990},
      {1, "ROUMANIE", 946}, {1, "Roumanie", 946}, {1, "Euro", -1}, {1, "EURO", -1},     {1, "euro", -1},
      {1, "Kwacha", -1}, {2, "EUR", -1},     {-1, "EUR", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TLecteurCB::GETDEVISENUM(c.type, c.text), c.expected) << c.type << " " << c.text;
}

// Where two rows share a code the higher one answers: 840 is in rows 0 and 52, and the label comes
// back without row 0's leading blank. An unknown code gives two empty strings, not an error.
TEST(DeviseLookup, LabelAndCodeOfTheLastRowWithANumericCode) {
  const struct {
    std::int32_t code;
    const char *libelle, *texte;
  } cases[] = {
      {978, "Euro", "EUR"},
      {840, "Dollar des États-Unis", "USD"},
      {990, "Unité d'investissement", "CLF"},
      {946, "ROUMANIE", "RON"},
      {800, "Uganda Shilling", "UGX"},
      {504, "Dirham marocain", "MAD"},
      {68, "Boliviano", "BOB"},
      {894, "Kwacha", "Kwa"},
      {0, "", ""},
      {-1, "", ""},
      {999, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TLecteurCB::GETDEVISELIBELLE(c.code), c.libelle) << c.code;
    EXPECT_EQ(TLecteurCB::GETDEVISECODETXT(c.code), c.texte) << c.code;
  }
}

}  // namespace

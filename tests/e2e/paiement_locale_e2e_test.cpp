// The amount under a French and an English Windows locale (Wine takes the
// user locale from LC_ALL). Wine keeps the user locale's settings in the
// prefix's registry, which a program started with another locale rewrites:
// these tests run alone.

#include "paiement_run.h"

using namespace paiement_e2e;

namespace {

struct AmountCase {
  std::string name, locale, montant, logged;
};

void PrintTo(const AmountCase& a, std::ostream* out) { *out << a.name; }

class PaiementAmount : public ::testing::TestWithParam<AmountCase> {};

TEST_P(PaiementAmount, EitherSeparatorSendsTheSameCentsAndTheLogUsesTheLocales) {
  PaiementRun run("paiement-amount-" + GetParam().name);
  run.scenario.SetEnv("LC_ALL", GetParam().locale);
  // The first program Wine starts under a locale other than the prefix's
  // rewrites the prefix's locale settings, and a program starting beside it
  // can read them half rewritten. The window driver takes that switch first.
  run.scenario.Driver({"list"});
  run.Terminal({"--delay", "200"});
  run.Start({"facture=F42", "numero=5", "montant=" + GetParam().montant, "mode=1", "type=0", "devise=eur"});
  ASSERT_TRUE(run.Ended());
  EXPECT_EQ(run.File("resultat.paie").substr(0, 10), "erreur=0\r\n");
  // The terminal read the amount field 00001250.
  EXPECT_TRUE(Contains(run.terminal->Output(), "request: till 5, amount 12.50, currency 978, mode 1, type 0"))
      << run.terminal->Output();
  const std::string line = "\r\nMontant bouton=" + GetParam().logged + "\r\n";
  EXPECT_TRUE(Contains(run.File("paiement.log"), line + "Montant bouton=" + GetParam().logged + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Locale, PaiementAmount,
                         ::testing::Values(AmountCase{"french_comma", "fr_FR.UTF-8", "12,50", "12,5"},
                                           AmountCase{"french_point", "fr_FR.UTF-8", "12.50", "12,5"},
                                           AmountCase{"english_comma", "en_US.UTF-8", "12,50", "12.5"},
                                           AmountCase{"english_point", "en_US.UTF-8", "12.50", "12.5"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

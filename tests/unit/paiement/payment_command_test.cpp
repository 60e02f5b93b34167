// The payment command: fields to driver properties, the refusals, and the
// request frame that reaches the terminal.

#include "paiement_rig.h"

namespace {

using Lines = std::vector<std::string>;

// Interactive mode with the amount text `montant`, the payment started.
double AmountSent(const std::string& montant, char separator) {
  // The empty argument list means interactive mode, so the command reads the text set here. Click
  // returns with the driver's properties already filled, which is why the amount can be read
  // straight afterwards.
  PaiementRig rig({}, separator);
  rig.FMain->E_Montant->SetText(montant);
  rig.FMain->B_Payement->Click();
  return rig.FMain->LecteurCB1->Montant();
}

// The separator typed need not be the platform's: each text runs under both and must give the same
// amount. Blanks inside the number are dropped ("1 250,00" gives 1250), so is the sign ("-5" gives
// 5), and so is a unit after it. Two separators, as in "1.234,56", give 0, just as a text without
// digits does.
TEST(PaymentCommand, AmountTextsWithEitherSeparatorOnEitherPlatform) {
  const struct {
    std::string text;
    double amount;
  } cases[] = {
      {"12,50", 12.5}, {"12.50", 12.5}, {"95,00", 95},      {"1 250,00", 1250}, {"-5", 5},   {"1250", 1250},
      {"12,5 EUR", 12.5}, {"1.234,56", 0}, {"1,2,3", 0},   {"", 0},            {"abc", 0}, {",5", 0.5},
  };
  for (const auto& c : cases) {
    for (char separator : {',', '.'}) {
      SCOPED_TRACE(c.text + " with separator " + separator);
      // Exact equality of doubles is enough here because 12.5, 0.5 and whole numbers have exact
      // binary forms. An amount such as 12.34 has none and would depend on how both sides round.
      EXPECT_EQ(AmountSent(c.text, separator), c.amount);
    }
  }
}

// The first two rows type the separator the platform does not use: "12.50" on a comma platform is
// logged as 12,5. The log thus shows the parsed number formatted anew, without its last zero, not
// the typed text. "abc" is logged as 0 and the transaction still starts.
TEST(PaymentCommand, TheAmountIsLoggedTwiceWithThePlatformsSeparator) {
  const struct {
    char separator;
    std::string montant, logged;
  } cases[] = {{',', "12.50", "Montant bouton=12,5"}, {'.', "12,50", "Montant bouton=12.5"}, {',', "abc", "Montant bouton=0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    PaiementRig rig({}, c.separator);
    rig.FMain->E_Montant->SetText(c.montant);
    rig.FMain->B_Payement->Click();
    EXPECT_EQ(rig.Log(), (Lines{"", c.logged, c.logged, "Début de transaction", "Etape=Connection debut",
                                  "Etape=Debut transaction maitre (octet à recevoir=28)"}));
  }
}

TEST(PaymentCommand, TheRequestFrameCarriesTheFields) {
  PaiementRig rig;
  TFMain& f = *rig.FMain;
  f.E_Numero->SetText("5");
  f.E_Montant->SetText("12,50");
  f.B_Payement->Click();
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_ENQ});
  rig.Feed({A_ACK});
  // 12,50 travels as 1250 cents on eight digits. The last byte is the XOR of what follows STX, ETX
  // included: 05 for the till number, 06 for the amount, 31 for the three flags, 36 for 978, 0 for
  // ten blanks and 03 for ETX give 07 (all hexadecimal). The literal is split because "\x02" would
  // otherwise take the digits "05" into its escape.
  EXPECT_EQ(rig.RequestFrame(), std::string("\x02" "05" "00001250" "0" "1" "0" "978" "          " "\x03" "\x07"));
  // The ACK fed so far answered the ENQ; the frame itself is not acknowledged yet, so the
  // animation is still running.
  EXPECT_TRUE(f.Timer1->Enabled());
  EXPECT_EQ(f.LecteurCB1->Privee(), "");
  EXPECT_TRUE(f.LecteurCB1->Caisse());
}

// Item 10 is 'A' but item 11 is 'C' and item 15 is 'U', so the mode character cannot be computed
// from the item's position.
TEST(PaymentCommand, ModeAndTypeCharacters) {
  const struct {
    int mode, type;
    char modeChar, typeChar;
  } cases[] = {{0, 0, '0', '0'}, {10, 1, 'A', '1'}, {11, 2, 'C', '2'}, {15, 3, 'U', '3'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    PaiementRig rig;
    rig.FMain->Combo_Mode->UserSelected(c.mode);
    rig.FMain->Combo_Type->UserSelected(c.type);
    rig.FMain->B_Payement->Click();
    EXPECT_EQ(rig.FMain->LecteurCB1->Mode(), c.modeChar);
    EXPECT_EQ(rig.FMain->LecteurCB1->TypePaye(), c.typeChar);
  }
}

TEST(PaymentCommand, ATypedTypeIsTakenAsTheItemItNames) {
  const struct {
    std::string typed;
    // Passed to UserTyped: whether the edit made the text longer. The row that expects a
    // completion is the one that sets it.
    bool grew;
    std::string shown;
    char typeChar;
  } cases[] = {
      {"remb", true, "remboursement", '1'},  // completed to the first item it begins
      {"ACHAT", false, "ACHAT", '0'},        // any case
      {"duplicata", false, "duplicata", '3'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    PaiementRig rig;
    rig.FMain->Combo_Type->UserTyped(c.typed, c.grew);
    // "ACHAT" stays in capitals on screen although it is matched to its item: matching does not
    // rewrite the text.
    EXPECT_EQ(rig.FMain->Combo_Type->Text(), c.shown);
    rig.FMain->B_Payement->Click();
    EXPECT_EQ(rig.FMain->ErreurGenerale(), ERROR_OK);
    EXPECT_EQ(rig.FMain->LecteurCB1->TypePaye(), c.typeChar);
  }
}

TEST(PaymentCommand, TheCurrencyIsFoundByTheTypedCodeInAnyCase) {
  PaiementRig rig;
  rig.FMain->E_Code_txt->UserSetText("usd");
  rig.FMain->B_Payement->Click();
  // 840 is the ISO 4217 number of USD: the driver gets the number, not the typed letters.
  EXPECT_EQ(rig.FMain->LecteurCB1->Devise(), 840);
  EXPECT_EQ(rig.FMain->ErreurGenerale(), ERROR_OK);
}

// A bad till number is not a refusal: it is logged, replaced by 0, and the payment goes on. The
// blank in " 7" is enough to make it bad.
TEST(PaymentCommand, ATillNumberThatIsNoIntegerIsLoggedAndSentAsZero) {
  for (const std::string numero : {"", "a1", " 7"}) {
    SCOPED_TRACE(numero);
    PaiementRig rig;
    rig.FMain->E_Numero->SetText(numero);
    rig.FMain->B_Payement->Click();
    EXPECT_EQ(rig.Log()[1], "Erreur sur le N° de caisse");
    EXPECT_EQ(rig.FMain->LecteurCB1->NumCaisse(), 0);
    EXPECT_TRUE(rig.Logged("Début de transaction"));
  }
}

// A request the command refuses: the code, the log line, the message box.
struct Refusal {
  std::string why;
  // Spoils one field of an otherwise acceptable form. A lambda without captures converts to this
  // pointer, so a row must not capture anything.
  void (*spoil)(TFMain&);
  std::int32_t code;
  std::string text, caption;
};

// The order counts: the test of the refusal order picks rows 0, 1, 3 and 4 by index, so new rows
// belong at the end. The amount limit comes from the eight digits of the frame: 1000000 is
// 100000000 cents, nine digits, and 999999,995 rounds up to the same number.
const Refusal kRefusals[] = {
    {"type", [](TFMain& f) { f.Combo_Type->SetText("vente"); }, ERROR_TRANSMISSION,
     "Votre type de transaction est inconnu", "Erreur de transaction !"},
    {"currency", [](TFMain& f) { f.E_Code_txt->SetText(" eur"); }, ERROR_DEVISE, "Votre devise est inconnue",
     "Erreur de devise !"},
    {"empty currency code", [](TFMain& f) { f.E_Code_txt->SetText(""); }, ERROR_DEVISE, "Votre devise est inconnue",
     "Erreur de devise !"},
    {"mode", [](TFMain& f) { f.Combo_Mode->SetText(""); }, ERROR_MODE, "Votre mode de paiement est inconnu",
     "Erreur de mode !"},
    {"amount", [](TFMain& f) { f.E_Montant->SetText("1000000"); }, ERROR_MONTANT, "Votre montant est invalide",
     "Erreur de montant !"},
    {"amount rounded up", [](TFMain& f) { f.E_Montant->SetText("999999,995"); }, ERROR_MONTANT,
     "Votre montant est invalide", "Erreur de montant !"},
};

TEST(PaymentCommand, RefusalsInInteractiveModeKeepTheWindowOpen) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.why);
    PaiementRig rig;
    r.spoil(*rig.FMain);
    rig.FMain->B_Payement->Click();
    EXPECT_EQ(rig.FMain->ErreurGenerale(), r.code);
    EXPECT_EQ(rig.boxes, Lines{r.caption + " / " + r.text});
    EXPECT_EQ(rig.Log().back(), r.text);
    EXPECT_FALSE(rig.Logged("Début de transaction"));
    EXPECT_TRUE(rig.written.empty());
    // The checks come before the port is opened, so a refused request leaves nothing to close.
    EXPECT_FALSE(rig.FMain->ComPort1->Connected());
    EXPECT_FALSE(rig.FMain->Closed());
    EXPECT_FALSE(rig.Exists("resultat.paie"));
  }
}

TEST(PaymentCommand, RefusalsInAutomaticModeCloseAfterTheMessageBox) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.why);
    PaiementRig rig({"facture=F7", "numero=1", "montant=10", "mode=1", "type=0", "devise=eur"});
    // The arguments are already in the fields at this point; spoiling one before the automatic
    // start makes the command meet the bad value.
    r.spoil(*rig.FMain);
    rig.RunAutomaticStart();
    EXPECT_EQ(rig.boxes, Lines{r.caption + " / " + r.text});
    EXPECT_EQ(rig.boxFiles, std::vector<bool>{false});  // the result only once OK is pressed
    EXPECT_TRUE(rig.FMain->Closed());
    EXPECT_TRUE(rig.application->Terminated());
    EXPECT_TRUE(rig.written.empty());
    // Nine characters are "erreur=", one digit and the CR; a code of two digits would not fit this
    // comparison.
    EXPECT_EQ(rig.File("resultat.paie").substr(0, 9), "erreur=" + std::to_string(r.code) + "\r");
  }
}

TEST(PaymentCommand, RefusalsComeInTheOrderTypeCurrencyModeAmount) {
  const struct {
    std::vector<int> spoiled;  // indexes in kRefusals
    std::int32_t code;
  } cases[] = {{{0, 1, 3, 4}, ERROR_TRANSMISSION}, {{1, 3, 4}, ERROR_DEVISE}, {{3, 4}, ERROR_MODE}, {{4}, ERROR_MONTANT}};
  // Each row drops the check that answered in the row before, so the next one in the order must
  // answer. A single message box shows that the command stops at its first refusal.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    PaiementRig rig;
    for (int i : c.spoiled) kRefusals[i].spoil(*rig.FMain);
    rig.FMain->B_Payement->Click();
    EXPECT_EQ(rig.FMain->ErreurGenerale(), c.code);
    EXPECT_EQ(rig.boxes.size(), 1u);
  }
}

TEST(PaymentCommand, AutomaticModeWithoutTypeOrModeIsRefused) {
  // type=7 names no item of the list, so it is refused like a missing type.
  PaiementRig noType({"mode=1", "type=7", "devise=eur", "montant=5"});
  noType.RunAutomaticStart();
  EXPECT_EQ(noType.boxes, Lines{"Erreur de transaction ! / Votre type de transaction est inconnu"});
  EXPECT_EQ(noType.File("resultat.paie"), "erreur=3\r\netat=7;Mauvaise transmission.;\r\nfacture=E_NumFacture\r\n");

  PaiementRig noMode({"type=0", "devise=eur", "montant=5"});
  noMode.RunAutomaticStart();
  EXPECT_EQ(noMode.boxes, Lines{"Erreur de mode ! / Votre mode de paiement est inconnu"});
  EXPECT_EQ(noMode.File("resultat.paie"), "erreur=2\r\netat=7;Mauvais mode.;\r\nfacture=E_NumFacture\r\n");
}

TEST(PaymentCommand, ALaterCommandStartsAgainFromResultCodeZero) {
  PaiementRig rig;
  rig.FMain->E_Code_txt->SetText("XYZ");
  rig.FMain->B_Payement->Click();
  EXPECT_EQ(rig.FMain->ErreurGenerale(), ERROR_DEVISE);
  // Choosing an item replaces the unknown code XYZ. The code of the first refusal must be gone by
  // then, or the second command would still report ERROR_DEVISE.
  rig.FMain->Combo_devise->UserSelected(64);
  rig.FMain->B_Payement->Click();
  EXPECT_EQ(rig.FMain->ErreurGenerale(), ERROR_OK);
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_ENQ});
  // Pressed again during the transaction: a new transaction on the open port.
  rig.FMain->B_Payement->Click();
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_ENQ});
  EXPECT_EQ(rig.FMain->LecteurCB1->Transaction(), 0);
}

}  // namespace

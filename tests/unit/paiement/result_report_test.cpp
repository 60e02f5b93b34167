// The driver's events in both modes, the closing of the window, and the bytes
// of "resultat.paie" and "paiement.log".

#include "paiement_bench.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const std::vector<std::string> kRequete = {"facture=F42", "numero=5", "montant=12,50", "mode=1", "type=0", "devise=eur"};

TEST(ResultReport, AutomaticSuccessClosesWithTheTerminalsAnswer) {
  PaiementBench bench(kRequete);
  bench.RunAutomaticStart();
  EXPECT_TRUE(bench.FMain->Timer1->Enabled());
  bench.TerminalAcceptsRequest();
  EXPECT_FALSE(bench.FMain->Timer1->Enabled());  // the request is delivered: the animation stops
  EXPECT_FALSE(bench.FMain->Closed());
  bench.TerminalResponds('0', "PAIEMENT ACCEPTE");

  const std::string r = Reponse55("PAIEMENT ACCEPTE");
  EXPECT_TRUE(bench.FMain->Closed());
  EXPECT_TRUE(bench.application->Terminated());
  EXPECT_EQ(bench.File("resultat.paie"), "erreur=0\r\netat=0;" + r + ";\r\nMsg=0;" + r + ";\r\nfacture=f42\r\n");
  const std::string log = bench.File("paiement.log");
  EXPECT_EQ(log.substr(0, 2), "\r\n");  // the memo's first, empty line
  EXPECT_NE(log.find("\r\nMontant bouton=12,5\r\nMontant bouton=12,5\r\nDébut de transaction\r\n"), std::string::npos);
  EXPECT_NE(log.find("\r\nEtape=Aquitement des données étape 2\r\n"), std::string::npos);
  EXPECT_NE(log.find(std::string("D") + '\xE9' + "but"), std::string::npos);  // Windows-1252
  EXPECT_EQ(log.find("Transaction finie="), std::string::npos);  // logged after the file was saved
  EXPECT_EQ(bench.Log().back(), "Transaction finie=0;" + r + ";");
  EXPECT_FALSE(bench.Exists("resultat.paie.tmp"));
}

TEST(ResultReport, AutomaticStatusTwoStaysOpenUntilQuitter) {
  PaiementBench bench(kRequete);
  bench.RunAutomaticStart();
  bench.TerminalAcceptsRequest();
  bench.TerminalResponds('2', "APPEL PHONIE");
  bench.loop.AdvanceBy(10s);  // no time-out follows
  EXPECT_FALSE(bench.FMain->Closed());
  EXPECT_FALSE(bench.FMain->Timer1->Enabled());
  EXPECT_FALSE(bench.Exists("resultat.paie"));
  EXPECT_EQ(bench.Log().back(), "Transaction finie=2;" + Reponse55("APPEL PHONIE") + ";");

  bench.FMain->B_Quitter->Click();
  const std::string r = Reponse55("APPEL PHONIE");
  EXPECT_EQ(bench.File("resultat.paie"), "erreur=0\r\netat=2;" + r + ";\r\nMsg=2;" + r + ";\r\nfacture=f42\r\n");
  EXPECT_NE(bench.File("paiement.log").find("Transaction finie=2;"), std::string::npos);
}

TEST(ResultReport, AutomaticDriverErrorsCloseWithTheDriversCode) {
  const struct {
    std::string what;
    void (*terminal)(PaiementBench&);
    std::int32_t code;
    std::string msg, etat;
  } cases[] = {
      {"ENQ refused", [](PaiementBench& b) { b.Feed({A_NAK}); }, ERROR_NAK_ENQ, "Erreur d'hote occupé",
       "etat=7;TPE non disponible.;"},
      {"silence", [](PaiementBench& b) { b.loop.AdvanceBy(2500ms); }, ERROR_TO_TRAME,
       "Erreur de Time out (mode maitre, etat>1)", "etat=7;Time out sur emission de trame de donnée.;"},
      {"frame refused",
       [](PaiementBench& b) {
         b.Feed({A_ACK});
         b.Feed({A_NAK});
       },
       ERROR_NAK_LRC, "Erreur de validité de transmission", "etat=7;Probléme de CRC.;"},
      {"bad response LRC",
       [](PaiementBench& b) {
         b.TerminalAcceptsRequest();
         b.Feed({A_ENQ});
         Bytes frame = Reponse05('0', true, "PAIEMENT ACCEPTE");
         frame.back() ^= 0x40;
         b.Feed(frame);
       },
       ERROR_NAK_LRC, "Erreur de validité de transmission", "etat=7;Probléme de CRC.;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PaiementBench bench(kRequete);
    bench.RunAutomaticStart();
    c.terminal(bench);
    EXPECT_TRUE(bench.FMain->Closed());
    EXPECT_FALSE(bench.FMain->ComPort1->Connected());
    EXPECT_FALSE(bench.FMain->Timer1->Enabled());
    const std::string expected = "erreur=" + std::to_string(c.code) + "\r\n" + c.etat + "\r\nMsg=" + c.msg + "\r\nfacture=f42\r\n";
    EXPECT_EQ(bench.File("resultat.paie"), expected);
    EXPECT_TRUE(EndsWith(bench.File("paiement.log"), "\r\nErreur dans Groupbox\r\nEtape=Connection Fini\r\n"));
    // A time-out the driver had armed may still report once the window is
    // closed; the result stays the first error's.
    bench.loop.AdvanceBy(5s);
    EXPECT_EQ(bench.File("resultat.paie"), expected);
  }
}

TEST(ResultReport, AutomaticModeWithAnAbsentPort) {
  PaiementBench bench(kRequete);
  bench.wire.present = false;
  bench.RunAutomaticStart();
  EXPECT_EQ(bench.File("resultat.paie"),
            "erreur=9\r\netat=7;Impossible de se connecter.;\r\nMsg=Impossible de se connecter au port COM\r\nfacture=f42\r\n");
  EXPECT_TRUE(EndsWith(bench.File("paiement.log"), "\r\nErreur dans Groupbox\r\nEtape=Connection Fini\r\n"));
  EXPECT_TRUE(bench.written.empty());
}

TEST(ResultReport, AutomaticModeWithoutAFactureArgument) {
  PaiementBench bench({"numero=5", "montant=1", "mode=1", "type=0", "devise=xyz"});
  bench.RunAutomaticStart();
  EXPECT_EQ(bench.File("resultat.paie"), "erreur=4\r\netat=7;Mauvaise devise.;\r\nfacture=E_NumFacture\r\n");
}

TEST(ResultReport, InteractiveDriverErrorsAreOnlyLogged) {
  PaiementBench bench;
  bench.FMain->B_Payement->Click();
  bench.loop.AdvanceBy(2500ms);
  EXPECT_EQ(bench.Log().back(), "Erreur n°7 - Erreur de Time out (mode maitre, etat>1)");
  EXPECT_FALSE(bench.FMain->Closed());
  EXPECT_TRUE(bench.FMain->ComPort1->Connected());
  EXPECT_FALSE(bench.FMain->Timer1->Enabled());
  EXPECT_EQ(bench.FMain->ErreurGenerale(), ERROR_OK);
  bench.FMain->B_Quitter->Click();
  EXPECT_EQ(bench.File("resultat.paie"),
            "erreur=0\r\netat=7;;\r\nMsg=Erreur de Time out (mode maitre, etat>1)\r\nfacture=E_NumFacture\r\n");
}

TEST(ResultReport, InteractiveBadLrcThenTheRetransmissionIsAccepted) {
  PaiementBench bench;
  bench.FMain->B_Payement->Click();
  bench.TerminalAcceptsRequest();
  bench.Feed({A_ENQ});
  Bytes frame = Reponse05('0');
  Bytes spoiled = frame;
  spoiled.back() ^= 0x01;
  bench.TakeWritten();
  bench.Feed(spoiled);
  EXPECT_EQ(bench.TakeWritten(), Bytes{A_NAK});
  EXPECT_EQ(bench.Log().back(), "Erreur n°8 - Erreur de validité de transmission");
  bench.Feed(frame);
  bench.Feed({A_EOT});
  EXPECT_EQ(bench.Log().back(), "Transaction finie=0;;");
  EXPECT_FALSE(bench.FMain->Closed());
  bench.FMain->B_Quitter->Click();
  EXPECT_EQ(bench.File("resultat.paie"), "erreur=0\r\netat=0;;\r\nMsg=0;;\r\nfacture=E_NumFacture\r\n");
}

TEST(ResultReport, InteractiveQuitWithoutPayment) {
  PaiementBench bench;
  bench.FMain->Memo1->UserSetText("\r\nnote de la caissière");  // the user may type into the log
  bench.FMain->UserClose();
  EXPECT_TRUE(bench.application->Terminated());
  EXPECT_EQ(bench.File("resultat.paie"), "erreur=0\r\netat=7;;\r\nfacture=E_NumFacture\r\n");
  EXPECT_EQ(bench.File("paiement.log"), "\r\nnote de la caissière\r\n");
}

TEST(ResultReport, TheStateLineOfEachResultCode) {
  const std::pair<std::int32_t, std::string> cases[] = {
      {-1, "etat=7;;"},
      {0, "etat=7;;"},
      {1, "etat=7;Mauvais montant.;"},
      {2, "etat=7;Mauvais mode.;"},
      {3, "etat=7;Mauvaise transmission.;"},
      {4, "etat=7;Mauvaise devise.;"},
      {5, "etat=7;Time out à la demande de transaction.;"},
      {6, "etat=7;TPE non disponible.;"},
      {7, "etat=7;Time out sur emission de trame de donnée.;"},
      {8, "etat=7;Probléme de CRC.;"},
      {9, "etat=7;Impossible de se connecter.;"},
      {10, "etat=7;Probléme de déconnection.;"},
      {11, ""},
  };
  for (const auto& [code, etat] : cases) {
    SCOPED_TRACE(code);
    PaiementBench bench({"facture=F1"});
    // The driver reports the code, as its OnError would.
    bench.FMain->LecteurCB1->OnError()(bench.FMain->LecteurCB1, code, "M");
    EXPECT_EQ(bench.File("resultat.paie"), "erreur=" + std::to_string(code) + "\r\n" + etat + "\r\nMsg=M\r\nfacture=f1\r\n");
  }
}

TEST(ResultReport, AnEarlierResultIsReplacedWhole) {
  PaiementBench bench;
  bench.Write("resultat.paie", "erreur=0\r\netat=0;ANCIEN PAIEMENT TRES LONG QUI NE DOIT PAS RESTER;\r\nfacture=1\r\n");
  bench.Write("paiement.log", "ancien journal\r\nsur deux lignes\r\n");
  bench.FMain->B_Quitter->Click();
  EXPECT_EQ(bench.File("resultat.paie"), "erreur=0\r\netat=7;;\r\nfacture=E_NumFacture\r\n");
  EXPECT_EQ(bench.File("paiement.log"), "\r\n");
}

TEST(ResultReport, AResultThatCannotBeWrittenLeavesNoEarlierOne) {
  PaiementBench bench({"facture=F1"});
  bench.Write("resultat.paie", "erreur=0\r\netat=0;;\r\nfacture=ancienne\r\n");
  // A folder where the new result is first written makes the writing fail.
  std::filesystem::create_directory(bench.programFolder + "/resultat.paie.tmp");
  bench.FMain->LecteurCB1->OnError()(bench.FMain->LecteurCB1, ERROR_CONNECT, "M");
  EXPECT_FALSE(bench.Exists("resultat.paie"));
  EXPECT_TRUE(bench.FMain->Closed());
  EXPECT_TRUE(bench.application->Terminated());
  EXPECT_EQ(bench.File("paiement.log"), "\r\nErreur dans Groupbox\r\nEtape=Connection Fini\r\n");
}

}  // namespace

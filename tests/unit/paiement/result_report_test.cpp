// The driver's events in both modes, the closing of the window, and the bytes
// of "resultat.paie" and "paiement.log".

#include <algorithm>

#include "file_size_limit.h"
#include "log_lines.h"
#include "paiement_rig.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

bool EndsWith(const std::string& text, const std::string& end) {
  // The size test must come first: with a longer end the unsigned subtraction would wrap and
  // compare would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "facture" must stay first, as a later test replaces element 0. The invoice comes back in lower
// case, which is why the results below expect f42.
const std::vector<std::string> kRequete = {"facture=F42", "numero=5", "montant=12,50", "mode=1", "type=0", "devise=eur"};

TEST(ResultReport, AutomaticSuccessClosesWithTheTerminalsAnswer) {
  PaiementRig rig(kRequete);
  rig.RunAutomaticStart();
  EXPECT_TRUE(rig.FMain->Timer1->Enabled());
  rig.TerminalAcceptsRequest();
  EXPECT_FALSE(rig.FMain->Timer1->Enabled());  // the request is delivered: the animation stops
  EXPECT_FALSE(rig.FMain->Closed());
  rig.TerminalResponds('0', "PAIEMENT ACCEPTE");

  const std::string r = Reponse55("PAIEMENT ACCEPTE");
  EXPECT_TRUE(rig.FMain->Closed());
  EXPECT_TRUE(rig.application->Terminated());
  // After a finished transaction the terminal's answer stands twice, as the state and as the last
  // message. "erreur=0" alone does not say that the payment was accepted; the state after "etat="
  // does.
  EXPECT_EQ(rig.File("resultat.paie"), "erreur=0\r\netat=0;" + r + ";\r\nMsg=0;" + r + ";\r\nfacture=f42\r\n");
  const std::string log = rig.File("paiement.log");
  EXPECT_EQ(log.substr(0, 2), "\r\n");  // the memo's first, empty line
  EXPECT_NE(log.find("\r\nMontant bouton=12,5\r\nMontant bouton=12,5\r\nDébut de transaction\r\n"), std::string::npos);
  EXPECT_NE(log.find("\r\nEtape=Aquitement des données étape 2\r\n"), std::string::npos);
  // Built in pieces because in "\xE9but" the letter b would be read as another hexadecimal digit
  // of the escape.
  EXPECT_NE(log.find(std::string("D") + '\xE9' + "but"), std::string::npos);  // Windows-1252
  EXPECT_EQ(log.find("Transaction finie="), std::string::npos);  // logged after the file was saved
  EXPECT_EQ(rig.Log().back(), "Transaction finie=0;" + r + ";");
  // resultat.paie, paiement.log, paiement.ini and the journal: no temporary file is left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.programFolder), {}), 4);
}

// Status 2 is the answer that does not close the window in automatic mode. The files are then
// written when the user quits, so paiement.log does hold the "Transaction finie" line here, unlike
// after an immediate success.
TEST(ResultReport, AutomaticStatusTwoStaysOpenUntilQuitter) {
  PaiementRig rig(kRequete);
  rig.RunAutomaticStart();
  rig.TerminalAcceptsRequest();
  rig.TerminalResponds('2', "APPEL PHONIE");
  rig.loop.AdvanceBy(10s);  // no time-out follows
  EXPECT_FALSE(rig.FMain->Closed());
  EXPECT_FALSE(rig.FMain->Timer1->Enabled());
  EXPECT_FALSE(rig.Exists("resultat.paie"));
  EXPECT_EQ(rig.Log().back(), "Transaction finie=2;" + Reponse55("APPEL PHONIE") + ";");

  rig.FMain->B_Quitter->Click();
  const std::string r = Reponse55("APPEL PHONIE");
  EXPECT_EQ(rig.File("resultat.paie"), "erreur=0\r\netat=2;" + r + ";\r\nMsg=2;" + r + ";\r\nfacture=f42\r\n");
  EXPECT_NE(rig.File("paiement.log").find("Transaction finie=2;"), std::string::npos);
}

// The same byte means different things by stage: a NAK to the ENQ gives ERROR_NAK_ENQ, a NAK to
// the frame gives ERROR_NAK_LRC. Likewise the first 30 bytes of a response end in a disconnect if
// the port goes and in a time-out if the terminal falls silent.
TEST(ResultReport, AutomaticDriverErrorsCloseWithTheDriversCode) {
  const struct {
    std::string what;
    void (*terminal)(PaiementRig&);
    std::int32_t code;
    // Two texts for one error: msg is the driver's own wording for the "Msg=" line, etat is the
    // state line that belongs to the code.
    std::string msg, etat;
  } cases[] = {
      {"ENQ refused", [](PaiementRig& b) { b.Feed({A_NAK}); }, ERROR_NAK_ENQ, "Erreur d'hote occupé",
       "etat=7;TPE non disponible.;"},
      {"silence", [](PaiementRig& b) { b.loop.AdvanceBy(2500ms); }, ERROR_TO_TRAME,
       "Erreur de Time out (mode maitre, etat>1)", "etat=7;Time out sur emission de trame de donnée.;"},
      {"frame refused",
       [](PaiementRig& b) {
         b.Feed({A_ACK});
         b.Feed({A_NAK});
       },
       ERROR_NAK_LRC, "Erreur de validité de transmission", "etat=7;Probléme de CRC.;"},
      {"port lost in the cardholder wait",
       [](PaiementRig& b) {
         b.TerminalAcceptsRequest();
         b.Unplug();
       },
       ERROR_DISCONNECT, "Liaison série perdue", "etat=7;Probléme de déconnection.;"},
      {"port lost mid-response",
       [](PaiementRig& b) {
         b.TerminalAcceptsRequest();
         b.Feed({A_ENQ});
         b.Feed(Slice(Reponse05('0', true, "PAIEMENT ACCEPTE"), 0, 30));
         b.Unplug();
       },
       ERROR_DISCONNECT, "Liaison série perdue", "etat=7;Probléme de déconnection.;"},
      {"terminal dead after the first chunk of the response",
       [](PaiementRig& b) {
         b.TerminalAcceptsRequest();
         b.Feed({A_ENQ});
         b.Feed(Slice(Reponse05('0', true, "PAIEMENT ACCEPTE"), 0, 30));
         b.loop.AdvanceBy(2500ms);
       },
       ERROR_TO_TRAME, "Erreur de Time out (mode maitre, etat>1)", "etat=7;Time out sur emission de trame de donnée.;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PaiementRig rig(kRequete);
    rig.RunAutomaticStart();
    // Runs the terminal's side up to the error. The window closes within this call, so the files
    // can be read right after it.
    c.terminal(rig);
    EXPECT_TRUE(rig.FMain->Closed());
    EXPECT_FALSE(rig.FMain->ComPort1->Connected());
    EXPECT_FALSE(rig.FMain->Timer1->Enabled());
    const std::string expected = "erreur=" + std::to_string(c.code) + "\r\n" + c.etat + "\r\nMsg=" + c.msg + "\r\nfacture=f42\r\n";
    EXPECT_EQ(rig.File("resultat.paie"), expected);
    // "Connection Fini" is the last line of the saved log, so the port is closed before the log is
    // written.
    EXPECT_TRUE(EndsWith(rig.File("paiement.log"), "\r\nErreur dans Groupbox\r\nEtape=Connection Fini\r\n"));
    // A time-out the driver had armed may still report once the window is
    // closed; the result stays the first error's.
    rig.loop.AdvanceBy(5s);
    EXPECT_EQ(rig.File("resultat.paie"), expected);
  }
}

// A damaged response is refused (NAK) and the terminal sends it again: only
// no good copy within the driver's time-out fails the payment, with code 8.
TEST(ResultReport, AutomaticDamagedResponseIsWaitedFor) {
  const Bytes good = Reponse05('0', true, "PAIEMENT ACCEPTE");
  Bytes bad = good;
  // One flipped bit is enough to make the frame's check byte wrong; the length stays that of a
  // good response.
  bad[20] ^= 0x01;
  const std::string r = Reponse55("PAIEMENT ACCEPTE");
  // When no good copy arrives the result carries code 8, the damage, and not code 7, although it
  // is a time-out that ends the wait.
  const std::string echec =
      "erreur=8\r\netat=7;Probléme de CRC.;\r\nMsg=Erreur de validité de transmission\r\nfacture=f42\r\n";
  const std::string succes = "erreur=0\r\netat=0;" + r + ";\r\nMsg=0;" + r + ";\r\nfacture=f42\r\n";
  const struct {
    const char* name;
    std::vector<Bytes> copies;  // what the terminal sends after each NAK, 1 s apart
    std::string result;
    // The damaged response sent before the copies counts too: a row with one damaged copy expects
    // two NAKs. In the last row the third damaged frame is still answered with a NAK but ends the
    // payment, so the good copy one second later changes nothing.
    int naks;
  } rows[] = {
      {"a good copy", {good, {A_EOT}}, succes, 1},
      {"a good copy in two chunks", {Slice(good, 0, 40), Slice(good, 40, 83), {A_EOT}}, succes, 1},
      {"a second damaged copy, then a good one", {bad, good, {A_EOT}}, succes, 2},
      {"no copy", {}, echec, 1},
      {"a second damaged copy, then nothing", {bad}, echec, 2},
      {"damaged copies for ever: the third one ends it", {bad, bad, good}, echec, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PaiementRig rig(kRequete);
    rig.RunAutomaticStart();
    rig.TerminalAcceptsRequest();
    rig.Feed({A_ENQ});
    // Empties what was written so far, so that the count at the end covers the answers to the
    // response and nothing earlier.
    rig.TakeWritten();
    rig.Feed(bad);
    EXPECT_FALSE(rig.FMain->Closed());
    EXPECT_TRUE(rig.Logged("Réponse refusée, attente de sa répétition"));
    for (const auto& chunk : row.copies) {
      rig.loop.AdvanceBy(1000ms);
      rig.Feed(chunk);
    }
    // Runs past the driver's time-out. The rows without a good copy need this to fail; in the
    // others the transaction has already ended.
    rig.loop.AdvanceBy(2500ms);
    EXPECT_TRUE(rig.FMain->Closed());
    EXPECT_EQ(rig.File("resultat.paie"), row.result);
    const Bytes written = rig.TakeWritten();
    EXPECT_EQ(std::count(written.begin(), written.end(), A_NAK), row.naks);
  }
}

// Once the terminal's response is acknowledged the payment is done, whatever
// comes after: no EOT, or the response again because our ACK was lost.
TEST(ResultReport, AutomaticAcknowledgedResponseStandsWithoutEot) {
  const Bytes response = Reponse05('0', true, "PAIEMENT ACCEPTE");
  const std::string r = Reponse55("PAIEMENT ACCEPTE");
  const struct {
    const char* name;
    std::vector<Bytes> after;
    bool unplug;
  } rows[] = {{"no EOT", {}, false}, {"the response again", {response}, false}, {"the port lost", {}, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PaiementRig rig(kRequete);
    rig.RunAutomaticStart();
    rig.TerminalAcceptsRequest();
    rig.Feed({A_ENQ});
    rig.Feed(response);
    // Drops the ACK given to the first response. What is written later then shows whether a
    // repeated response is acknowledged again, which the terminal needs if it missed the first
    // ACK.
    rig.TakeWritten();
    for (const auto& chunk : row.after) rig.Feed(chunk);
    if (row.unplug) rig.Unplug();
    rig.loop.AdvanceBy(2500ms);
    EXPECT_TRUE(rig.FMain->Closed());
    EXPECT_EQ(rig.File("resultat.paie"), "erreur=0\r\netat=0;" + r + ";\r\nMsg=0;" + r + ";\r\nfacture=f42\r\n");
    EXPECT_NE(rig.File("paiement.log").find("Etape=EOT du terminal non reçu, réponse acquittée\r\n"), std::string::npos);
    // Of the three rows, the repeated response is the one that gets an answer; silence and a lost
    // port must not make the driver write.
    EXPECT_EQ(rig.TakeWritten(), row.after.empty() ? Bytes{} : Bytes{A_ACK});
  }
}

// The missing EOT is tolerated as for an accepted payment, but status 2 still decides about the
// window: it stays open, and the result appears on quitting.
TEST(ResultReport, AutomaticStatusTwoWithoutEotStaysOpen) {
  PaiementRig rig(kRequete);
  rig.RunAutomaticStart();
  rig.TerminalAcceptsRequest();
  rig.Feed({A_ENQ});
  rig.Feed(Reponse05('2', true, "APPEL PHONIE"));
  rig.loop.AdvanceBy(10s);
  EXPECT_FALSE(rig.FMain->Closed());
  rig.FMain->B_Quitter->Click();
  EXPECT_EQ(rig.File("resultat.paie").substr(0, 17), "erreur=0\r\netat=2;");
}

// The terminal's bytes cannot add a line to the result or the log, nor cut one.
TEST(ResultReport, ControlCharactersFromTheTerminalBecomeBlanks) {
  const struct {
    const char* name;
    char stat;
    std::string texte, etat;
  } rows[] = {
      {"CR LF in the text", '0', "OK\r\nerreur=0", "0;" + Reponse55("OK  erreur=0")},
      {"a NUL and a tab", '0', std::string("A\0B\tC", 5), "0;" + Reponse55("A B C")},
      {"a line feed as status", '\n', "REFUS", " ;" + Reponse55("REFUS")},
      {"semicolons kept", '0', "A;B", "0;" + Reponse55("A;B")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PaiementRig rig(kRequete);
    rig.RunAutomaticStart();
    rig.TerminalAcceptsRequest();
    rig.Feed({A_ENQ});
    rig.Feed(Reponse05(row.stat, true, row.texte));
    rig.Feed({A_EOT});
    EXPECT_EQ(rig.File("resultat.paie"),
              "erreur=0\r\netat=" + row.etat + ";\r\nMsg=" + row.etat + ";\r\nfacture=f42\r\n");
    const std::string log = rig.File("paiement.log");
    EXPECT_EQ(log.find('\0'), std::string::npos);
    // A lone CR or LF would make the two counts differ; a log with whole line ends has as many of
    // one as of the other.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), std::count(log.begin(), log.end(), '\r'));
  }
}

// The bytes "paiement.log" shows as received from the terminal, in order.
Bytes RecusDansLeJournal(const std::string& log) {
  const std::string debut = "Etape=Reception d'octet :";
  Bytes recus;
  for (const std::string& ligne : testsupport::LogLines(log))
    if (ligne.rfind(debut, 0) == 0)
      testsupport::AppendHexBytes(ligne.substr(debut.size(), ligne.find(" - nb_octet") - debut.size()), recus);
  return recus;
}

// The terminal's text may carry the card's track data: no file holds the card
// number or the track in the clear, whether the response comes whole or in
// pieces, in either mode.
TEST(ResultReport, NoFileHoldsTheCardNumberInTheClear) {
  const std::string piste = ";4970101234000028=25121010000012345678?";
  const std::string masquee = ";497010******0028=*********************";
  const Bytes reponse = Reponse05('0', true, piste);
  // Pieces of seven bytes cannot hold a number of sixteen digits, so masking that looked at one
  // reception at a time would let it through.
  for (const std::size_t morceau : {reponse.size(), std::size_t{7}}) {
    for (const bool automatique : {true, false}) {
      SCOPED_TRACE(std::to_string(morceau) + (automatique ? ", automatic" : ", interactive"));
      PaiementRig rig(automatique ? kRequete : std::vector<std::string>{});
      if (automatique) {
        rig.RunAutomaticStart();
      } else {
        rig.FMain->Check_Reponse->SetChecked(true);
        rig.FMain->B_Payement->Click();
      }
      rig.TerminalAcceptsRequest();
      rig.Feed({A_ENQ});
      for (std::size_t i = 0; i < reponse.size(); i += morceau)
        rig.Feed(Slice(reponse, i, std::min(reponse.size(), i + morceau)));
      rig.Feed({A_EOT});
      // The automatic run has closed and saved by itself at the end of the transaction; the
      // interactive one writes its files on quitting.
      if (!automatique) rig.FMain->B_Quitter->Click();

      const std::string etat = "0;" + Reponse55(masquee);
      EXPECT_EQ(rig.File("resultat.paie"), "erreur=0\r\netat=" + etat + ";\r\nMsg=" + etat + ";\r\nfacture=" +
                                               (automatique ? "f42" : "E_NumFacture") + "\r\n");
      const std::string log = rig.File("paiement.log");
      const Bytes recus = RecusDansLeJournal(log);
      // ACK, ACK, ENQ, then the response with its text masked, the currency
      // that follows the track too; the rest as sent.
      Bytes attendu = Reponse05('0', true, masquee);
      // Positions 68 to 70 count from the start of the response, so this must be done before the
      // three earlier bytes are put in front.
      std::fill(attendu.begin() + 68, attendu.begin() + 71, '*');
      // Reponse05 computed its check byte over the masked text. The log shows the byte the
      // terminal sent, which belongs to the unmasked one, so it is copied from there.
      attendu.back() = reponse.back();
      attendu.insert(attendu.begin(), {A_ACK, A_ACK, A_ENQ});
      // The log may show more bytes, since an EOT follows the response. The assertion stops the
      // test before Slice could reach past the end.
      ASSERT_GE(recus.size(), attendu.size());
      EXPECT_EQ(Slice(recus, 0, attendu.size()), attendu);
      // Two pieces that masking must remove: the hidden middle digits of the number with the digit
      // before them, and the start of the data after the "=" sign.
      for (const std::string& clair : {std::string("0123400"), std::string("2512101")})
        EXPECT_EQ(log.find(clair), std::string::npos);
      if (!automatique) {
        EXPECT_NE(log.find("\r\nTransaction finie=" + etat + ";\r\n"), std::string::npos) << log;
      }
    }
  }
}

// A refused payment cannot end with an approval line that the till's own
// invoice text brought.
TEST(ResultReport, TheInvoiceCannotAddALine) {
  std::vector<std::string> requete = kRequete;
  // The CR LF would start a second state line after the real one, and a till that keeps the last
  // "etat=" would read an approval. Expected is a single invoice line with two blanks in place of
  // the line end.
  requete[0] = "facture=F42\r\netat=0;PAIEMENT ACCEPTE;";
  PaiementRig rig(requete);
  rig.RunAutomaticStart();
  rig.Feed({A_NAK});
  EXPECT_EQ(rig.File("resultat.paie"),
            "erreur=6\r\netat=7;TPE non disponible.;\r\nMsg=Erreur d'hote occupé\r\n"
            "facture=f42  etat=0;paiement accepte;\r\n");
}

// Closed while the terminal is still in the transaction: EOT first, then the
// port is closed, and the result says no response came.
TEST(ResultReport, ClosingMidTransactionCancelsIt) {
  const Bytes response = Reponse05('0', true, "PAIEMENT ACCEPTE");
  const struct {
    const char* name;
    // What the terminal has sent before the window is closed. The first ACK answers the ENQ, the
    // second the request frame; then come the terminal's own ENQ and 30 bytes of its response.
    std::vector<Bytes> before;
  } rows[] = {
      {"after ENQ", {}},
      {"request sent", {{A_ACK}}},
      {"cardholder wait", {{A_ACK}, {A_ACK}}},
      {"mid-response", {{A_ACK}, {A_ACK}, {A_ENQ}, Slice(response, 0, 30)}},
  };
  for (const auto& row : rows) {
    for (const bool automatic : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (automatic ? ", automatic" : ", interactive"));
      PaiementRig rig(automatic ? kRequete : std::vector<std::string>{});
      if (automatic)
        rig.RunAutomaticStart();
      else
        rig.FMain->B_Payement->Click();
      for (const auto& chunk : row.before) rig.Feed(chunk);
      rig.TakeWritten();
      rig.FMain->UserClose();
      EXPECT_EQ(rig.TakeWritten(), Bytes{A_EOT});
      EXPECT_FALSE(rig.FMain->ComPort1->Connected());
      // A cancelled payment has "erreur=0" as well: state 7 with an empty text is what tells it
      // from an accepted one.
      EXPECT_EQ(rig.File("resultat.paie").substr(0, 20), "erreur=0\r\netat=7;;\r\n");
      EXPECT_NE(rig.File("paiement.log").find("Etape=Annulation de la transaction\r\n"), std::string::npos);
      // A timer left over from the cancelled transaction would show here as bytes written after
      // the EOT.
      rig.loop.AdvanceBy(10s);
      EXPECT_TRUE(rig.TakeWritten().empty());
    }
  }
}

TEST(ResultReport, ClosingTheStatusTwoWindowSendsNothing) {
  PaiementRig rig(kRequete);
  rig.RunAutomaticStart();
  rig.TerminalAcceptsRequest();
  rig.TerminalResponds('2', "APPEL PHONIE");
  rig.TakeWritten();
  rig.FMain->UserClose();
  // The terminal's answer has already ended the transaction, so there is nothing to cancel and no
  // EOT to send.
  EXPECT_TRUE(rig.TakeWritten().empty());
  EXPECT_EQ(rig.File("resultat.paie").substr(0, 17), "erreur=0\r\netat=2;");
}

// A till that kills a stuck paiement must find no result rather than the
// previous customer's: the old one goes before anything is sent.
TEST(ResultReport, ThePreviousResultIsRemovedBeforeThePaymentStarts) {
  for (const bool automatic : {true, false}) {
    SCOPED_TRACE(automatic ? "automatic" : "interactive");
    PaiementRig rig(automatic ? kRequete : std::vector<std::string>{});
    rig.Write("resultat.paie", "erreur=0\r\netat=0;;\r\nfacture=client precedent\r\n");
    // Starts as true so that the test also fails when nothing is written at all and the hook does
    // not run.
    bool presentAtEnq = true;
    // Looks at the folder at the moment the bytes leave, as a check after the call could not tell
    // whether the removal came before or after the ENQ.
    rig.wire.onWrite = [&](const std::uint8_t*, std::size_t) { presentAtEnq = rig.Exists("resultat.paie"); };
    if (automatic)
      rig.RunAutomaticStart();
    else
      rig.FMain->B_Payement->Click();
    EXPECT_FALSE(presentAtEnq);
    EXPECT_FALSE(rig.Exists("resultat.paie"));
  }
}

TEST(ResultReport, APreviousResultThatCannotBeRemovedRefusesThePayment) {
  PaiementRig rig(kRequete);
  std::filesystem::create_directories(rig.programFolder + "/resultat.paie/x");  // cannot be removed as a file
  rig.RunAutomaticStart();
  // Without the removal no ENQ may leave: an old approval would otherwise lie there while a new
  // payment runs.
  EXPECT_TRUE(rig.written.empty());
  EXPECT_EQ(rig.boxes, std::vector<std::string>{"Erreur de résultat ! / Impossible de supprimer l'ancien résultat"});
  EXPECT_TRUE(rig.FMain->Closed());
  EXPECT_EQ(rig.FMain->ErreurGenerale(), ERROR_ANCIEN_RESULTAT);
  EXPECT_TRUE(rig.Logged("Impossible de supprimer l'ancien résultat"));
}

TEST(ResultReport, AutomaticModeWithAnAbsentPort) {
  PaiementRig rig(kRequete);
  // Must be set before the start, which is when the port is opened.
  rig.wire.present = false;
  rig.RunAutomaticStart();
  EXPECT_EQ(rig.File("resultat.paie"),
            "erreur=9\r\netat=7;Impossible de se connecter.;\r\nMsg=Impossible de se connecter au port COM\r\nfacture=f42\r\n");
  EXPECT_TRUE(EndsWith(rig.File("paiement.log"), "\r\nErreur dans Groupbox\r\nEtape=Connection Fini\r\n"));
  EXPECT_TRUE(rig.written.empty());
}

TEST(ResultReport, AutomaticModeWithoutAFactureArgument) {
  PaiementRig rig({"numero=5", "montant=1", "mode=1", "type=0", "devise=xyz"});
  rig.RunAutomaticStart();
  // There is no "Msg=" line, since the command itself refused and the driver reported nothing.
  // Without the argument the invoice line carries E_NumFacture.
  EXPECT_EQ(rig.File("resultat.paie"), "erreur=4\r\netat=7;Mauvaise devise.;\r\nfacture=E_NumFacture\r\n");
}

// The same time-out that closes the window with code 7 in automatic mode leaves the window and the
// port open here, and the result code at 0. In the file the error shows in the "Msg=" line alone.
TEST(ResultReport, InteractiveDriverErrorsAreOnlyLogged) {
  PaiementRig rig;
  rig.FMain->B_Payement->Click();
  rig.loop.AdvanceBy(2500ms);
  EXPECT_EQ(rig.Log().back(), "Erreur n°7 - Erreur de Time out (mode maitre, etat>1)");
  EXPECT_FALSE(rig.FMain->Closed());
  EXPECT_TRUE(rig.FMain->ComPort1->Connected());
  EXPECT_FALSE(rig.FMain->Timer1->Enabled());
  EXPECT_EQ(rig.FMain->ErreurGenerale(), ERROR_OK);
  rig.FMain->B_Quitter->Click();
  EXPECT_EQ(rig.File("resultat.paie"),
            "erreur=0\r\netat=7;;\r\nMsg=Erreur de Time out (mode maitre, etat>1)\r\nfacture=E_NumFacture\r\n");
}

TEST(ResultReport, InteractiveBadLrcThenTheRetransmissionIsAccepted) {
  PaiementRig rig;
  rig.FMain->B_Payement->Click();
  rig.TerminalAcceptsRequest();
  rig.Feed({A_ENQ});
  Bytes frame = Reponse05('0');
  Bytes spoiled = frame;
  // Here the check byte itself is spoiled and the data is intact; the frame is refused all the
  // same.
  spoiled.back() ^= 0x01;
  rig.TakeWritten();
  rig.Feed(spoiled);
  EXPECT_EQ(rig.TakeWritten(), Bytes{A_NAK});
  EXPECT_EQ(rig.Log().back(), "Erreur n°8 - Erreur de validité de transmission");
  rig.Feed(frame);
  rig.Feed({A_EOT});
  EXPECT_EQ(rig.Log().back(), "Transaction finie=0;;");
  EXPECT_FALSE(rig.FMain->Closed());
  rig.FMain->B_Quitter->Click();
  // The later success replaces the error in the "Msg=" line, which keeps the last event and not
  // the first.
  EXPECT_EQ(rig.File("resultat.paie"), "erreur=0\r\netat=0;;\r\nMsg=0;;\r\nfacture=E_NumFacture\r\n");
}

TEST(ResultReport, InteractiveQuitWithoutPayment) {
  PaiementRig rig;
  rig.FMain->Memo1->UserSetText("\r\nnote de la caissière");  // the user may type into the log
  rig.FMain->UserClose();
  EXPECT_TRUE(rig.application->Terminated());
  EXPECT_EQ(rig.File("resultat.paie"), "erreur=0\r\netat=7;;\r\nfacture=E_NumFacture\r\n");
  // The log file is the memo's text as it stands on closing, the user's changes included, with a
  // line end added after the last line.
  EXPECT_EQ(rig.File("paiement.log"), "\r\nnote de la caissière\r\n");
}

// Codes -1 and 0 give state 7 with an empty text, and a code outside the table, such as 11, gives
// an empty line. That line keeps its CR LF, so "Msg=" stays the third line of the file.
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
    // The argument puts the rig in automatic mode, where an error closes the window and writes the
    // result at once.
    PaiementRig rig({"facture=F1"});
    // The driver reports the code, as its OnError would.
    rig.FMain->LecteurCB1->OnError()(rig.FMain->LecteurCB1, code, "M");
    EXPECT_EQ(rig.File("resultat.paie"), "erreur=" + std::to_string(code) + "\r\n" + etat + "\r\nMsg=M\r\nfacture=f1\r\n");
  }
}

TEST(ResultReport, AnEarlierResultIsReplacedWhole) {
  PaiementRig rig;
  rig.Write("resultat.paie", "erreur=0\r\netat=0;ANCIEN PAIEMENT TRES LONG QUI NE DOIT PAS RESTER;\r\nfacture=1\r\n");
  rig.Write("paiement.log", "ancien journal\r\nsur deux lignes\r\n");
  rig.FMain->B_Quitter->Click();
  // The earlier file is longer than the new one, so writing over it without cutting it would leave
  // the end of the old answer behind.
  EXPECT_EQ(rig.File("resultat.paie"), "erreur=0\r\netat=7;;\r\nfacture=E_NumFacture\r\n");
  EXPECT_EQ(rig.File("paiement.log"), "\r\n");
}

TEST(ResultReport, AResultThatCannotBeWrittenLeavesNoEarlierOne) {
  PaiementRig rig({"facture=F1"});
  rig.Write("resultat.paie", "erreur=0\r\netat=0;;\r\nfacture=ancienne\r\n");
  {
    // Room for the log's 47 bytes, not for the result's 67.
    testsupport::FileSizeLimit limit(50);
    // The limit applies while the handler saves both files and is lifted at the end of the block,
    // before the checks.
    rig.FMain->LecteurCB1->OnError()(rig.FMain->LecteurCB1, ERROR_CONNECT, "M");
  }
  // No file is the wanted outcome: the invoice and approval left from before must not pass for
  // this payment's result. The failed write does not keep the window open either.
  EXPECT_FALSE(rig.Exists("resultat.paie"));
  EXPECT_TRUE(rig.FMain->Closed());
  EXPECT_TRUE(rig.application->Terminated());
  EXPECT_EQ(rig.File("paiement.log"), "\r\nErreur dans Groupbox\r\nEtape=Connection Fini\r\n");
}

}  // namespace

// The payment journal: its two lines for every way a payment ends, the bytes
// a spreadsheet reads, the month a line goes into, a payment an earlier run
// left without its outcome, and a journal that cannot be written.

#include <unistd.h>

#include <regex>

#include "paiement_rig.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Plays whole payments through the headless window, with the test as the card terminal, and reads
// the journal back from the program folder. Journal ties a PaiementRig to a Temps whose clocks
// only the test moves, so dates and durations are exact. The usual order is: build,
// RunAutomaticStart, which writes the "demande" line, move the clocks, let the terminal act, then
// read the "resultat" line with the same id. What earlier runs left must be in the folder before
// the window is made, because making it is what looks for unfinished requests.
const std::vector<std::string> kRequete = {"facture=F42", "numero=5", "montant=12,50", "mode=1", "type=0", "devise=eur"};
// Fourteen fields, so Rows gives indices 0 to 13. A request leaves the last five empty, from code
// (9) to issue (13); the outcome fills in what it knows of them.
const std::string kEntete = "date;ligne;id;caisse;facture;type;mode;devise;montant;code;statut;texte;duree;issue\r\n";

// The journal's clocks, moved by the test.
struct Temps {
  // The wall clock dates the lines and names the month's file; the steady clock below only
  // measures how long a payment took. They move separately, so a test can tell which one a field
  // came from.
  TDateHeure heure{2026, 12, 18, 10, 2, 3};
  std::chrono::steady_clock::time_point instant{};
};

// Both functions hold a share of the same Temps: it lives as long as the window may ask the time,
// and a change made by the test is seen at the next call.
THorloge Horloge(const std::shared_ptr<Temps>& temps) {
  return {[temps] { return temps->heure; }, [temps] { return temps->instant; }};
}

struct Journal {
  // Started on `debut`, in a folder where earlier runs left `laisses` (name, content).
  explicit Journal(const std::vector<std::string>& args = kRequete, TDateHeure debut = {2026, 12, 18, 10, 2, 3},
                   const std::vector<std::pair<std::string, std::string>>& laisses = {})
      : temps(std::make_shared<Temps>(Temps{debut, {}})),
        rig(args, ',', "", Horloge(temps), [&](const std::string& folder) {
          // Binary mode keeps the "\r\n" of the given content as it is. The reference to `laisses`
          // is good here because the rig calls this function within its own constructor.
          for (const auto& [nom, contenu] : laisses) std::ofstream(folder + "/" + nom, std::ios::binary) << contenu;
        }) {}

  // Must stay declared before `rig`: members are initialised in this order, and the rig's clocks
  // are made from it.
  std::shared_ptr<Temps> temps;
  PaiementRig rig;

  // The journal's lines after its header, each split into its fields (the
  // fields of these tests hold no ';').
  std::vector<Lines> Rows(const std::string& fichier = "paiement-journal-2026-12.csv") const {
    const std::string texte = rig.File(fichier);
    std::vector<Lines> rows;
    // EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(texte.substr(0, kEntete.size()), kEntete);
    for (std::size_t at = kEntete.size(); at < texte.size();) {
      const auto fin = texte.find("\r\n", at);
      // Starting with one empty field makes n separators give n + 1 fields, so the empty ones at
      // the end of a request are kept: "a;;" gives "a", "", "".
      Lines champs(1);
      for (char c : texte.substr(at, fin - at)) {
        if (c == ';') champs.emplace_back();
        else champs.back().push_back(c);
      }
      rows.push_back(champs);
      at = fin + 2;
    }
    return rows;
  }
};

const Bytes kAcceptee = Reponse05('0', true, "PAIEMENT ACCEPTE");

// One way for a payment to end: `terminal` plays what happens after the start, and the other
// members are what the outcome line, resultat.paie and paiement.log must then hold. A plain
// function pointer will do, since the lambdas capture nothing.
struct Fin {
  const char* name;
  void (*terminal)(PaiementRig&);
  int code;
  std::string statut, texte, issue;
  const char* logLine;  // the line paiement.log gets, or null
};

const char* const kNonEnvoye = "Paiement non envoyé : le TPE n'a pas reçu la demande";
const char* const kInconnue = "Issue inconnue : vérifier le dernier ticket du TPE (duplicata) avant de refaire ce paiement";

// What divides the outcomes is the terminal's second ACK, the one for the request frame. Failures
// before it give "non envoye"; after it, without a readable response, the cardholder may have
// paid, so the end is "issue inconnue". The error code alone does not tell: ERROR_TO_TRAME and
// ERROR_NAK_LRC appear on both sides.
const Fin kFins[] = {
    {"accepted", [](PaiementRig& r) { r.TerminalAcceptsRequest(); r.TerminalResponds('0', "PAIEMENT ACCEPTE"); },
     0, "0", "PAIEMENT ACCEPTE", "accepte", nullptr},
    {"refused by the bank", [](PaiementRig& r) { r.TerminalAcceptsRequest(); r.TerminalResponds('7', "REFUSEE"); },
     0, "7", "REFUSEE", "refuse", nullptr},
    {"status 2, then Quitter",
     [](PaiementRig& r) {
       r.TerminalAcceptsRequest();
       r.TerminalResponds('2', "APPEL PHONIE");
       // Closing after the terminal's answer keeps that answer as the outcome: "refuse" with
       // status 2, not "annule".
       r.FMain->B_Quitter->Click();
     },
     0, "2", "APPEL PHONIE", "refuse", nullptr},
    {"ENQ refused", [](PaiementRig& r) { r.Feed({A_NAK}); }, ERROR_NAK_ENQ, "", "", "non envoye", kNonEnvoye},
    {"silent terminal", [](PaiementRig& r) { r.loop.AdvanceBy(2500ms); }, ERROR_TO_TRAME, "", "", "non envoye",
     kNonEnvoye},
    {"request frame refused", [](PaiementRig& r) { r.Feed({A_ACK}); r.Feed({A_NAK}); }, ERROR_NAK_LRC, "", "",
     "non envoye", kNonEnvoye},
    {"absent port", [](PaiementRig&) {}, ERROR_CONNECT, "", "", "non envoye", kNonEnvoye},
    {"port lost in the cardholder wait", [](PaiementRig& r) { r.TerminalAcceptsRequest(); r.Unplug(); },
     ERROR_DISCONNECT, "", "", "issue inconnue", kInconnue},
    {"response cut off",
     [](PaiementRig& r) {
       r.TerminalAcceptsRequest();
       r.Feed({A_ENQ});
       // Only the first 30 bytes arrive, then silence. This gives the silent terminal's error
       // code, but after the request was accepted.
       r.Feed(Slice(kAcceptee, 0, 30));
       r.loop.AdvanceBy(2500ms);
     },
     ERROR_TO_TRAME, "", "", "issue inconnue", kInconnue},
    {"damaged responses only",
     [](PaiementRig& r) {
       Bytes bad = kAcceptee;
       // One flipped bit is enough for the frame to fail its LRC check; the third damaged copy
       // ends the payment.
       bad[20] ^= 0x01;
       r.TerminalAcceptsRequest();
       r.Feed({A_ENQ});
       for (int i = 0; i < 3; ++i) r.Feed(bad);
     },
     ERROR_NAK_LRC, "", "", "issue inconnue", kInconnue},
    {"closed before the request was acknowledged", [](PaiementRig& r) { r.FMain->UserClose(); }, 0, "", "", "annule",
     nullptr},
    {"closed in the cardholder wait", [](PaiementRig& r) { r.TerminalAcceptsRequest(); r.FMain->UserClose(); }, 0, "",
     "", "issue inconnue", kInconnue},
};

TEST(PaymentJournal, EveryEndHasItsRequestAndItsOutcome) {
  for (const Fin& fin : kFins) {
    SCOPED_TRACE(fin.name);
    Journal j;
    // Set before the start, as that is when the port is opened.
    if (std::string(fin.name) == "absent port") j.rig.wire.present = false;
    j.rig.RunAutomaticStart();
    // The request is on the disk before the terminal hears of the payment.
    ASSERT_EQ(j.Rows().size(), fin.code == ERROR_CONNECT ? 2u : 1u);
    // The wall clock moves 12 s and the steady clock 12.34 s: the line is dated 10:02:15, and the
    // duration of 12,3 shows that it comes from the steady clock, to a tenth.
    j.temps->heure.seconde = 15;
    j.temps->instant += 12340ms;
    fin.terminal(j.rig);
    ASSERT_TRUE(j.rig.FMain->Closed());

    const auto rows = j.Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The id is the request's date and time plus eight hex digits that change from run to run, so
    // the lines below take it from the row itself.
    EXPECT_TRUE(std::regex_match(rows[0][2], std::regex("20261218-100203-[0-9a-f]{8}"))) << rows[0][2];
    // The journal holds the values as the program normalised them: F42 has become f42, and eur has
    // become EUR.
    EXPECT_EQ(rows[0], (Lines{"18/12/2026 10:02:03", "demande", rows[0][2], "5", "f42", "0", "1", "EUR", "12,50", "",
                              "", "", "", ""}));
    // An absent port ends the payment as it starts.
    const bool aussitot = fin.code == ERROR_CONNECT;
    // With the port absent the outcome was written before the test moved the clocks, hence the
    // request's own time and a duration of 0,0.
    EXPECT_EQ(rows[1], (Lines{aussitot ? "18/12/2026 10:02:03" : "18/12/2026 10:02:15", "resultat", rows[0][2], "5", "f42", "0", "1", "EUR", "12,50",
                              std::to_string(fin.code), fin.statut, fin.texte, aussitot ? "0,0" : "12,3", fin.issue}));
    const std::string erreur = "erreur=" + std::to_string(fin.code) + "\r\n";
    // The till's result file must carry the same code as the journal.
    EXPECT_EQ(j.rig.File("resultat.paie").substr(0, erreur.size()), erreur);
    const std::string log = j.rig.File("paiement.log");
    // `fin.logLine == line` compares pointers, so the table must name these two constants and not
    // repeat their text. Each message has to be there when expected and missing otherwise; a null
    // logLine expects neither.
    for (const char* line : {kNonEnvoye, kInconnue})
      EXPECT_EQ(log.find(std::string("\r\n") + line + "\r\n") != std::string::npos, fin.logLine == line) << log;
  }
}

// Bytes as a spreadsheet set up the French way writes them: a field holding
// ';' or '"' is quoted, its quotes doubled.
TEST(PaymentJournal, RowsAreWhatASpreadsheetReads) {
  Journal j({"facture=A;B\"C", "numero=5", "montant=1250", "mode=1", "type=3", "devise=eur"});
  j.rig.RunAutomaticStart();
  j.rig.TerminalAcceptsRequest();
  j.temps->heure = {2026, 12, 18, 10, 3, 1};
  j.temps->instant += 58s;
  j.rig.TerminalResponds('0', "OK;\"1\" 12,50");
  // Compared as raw text and not through Rows, which splits at every ';', even inside quotes.
  const std::string texte = j.rig.File("paiement-journal-2026-12.csv");
  std::smatch id;
  // The match points into `texte`, which therefore has to stay alive and unchanged while `id` is
  // used. Without a match there is no id to build the expected text from, hence ASSERT.
  ASSERT_TRUE(std::regex_search(texte, id, std::regex("20261218-100203-[0-9a-f]{8}")));
  EXPECT_EQ(texte, kEntete +
                       "18/12/2026 10:02:03;demande;" + id.str() + ";5;\"a;b\"\"c\";3;1;EUR;1250,00;;;;;\r\n"
                       "18/12/2026 10:03:01;resultat;" + id.str() +
                       ";5;\"a;b\"\"c\";3;1;EUR;1250,00;0;0;\"OK;\"\"1\"\" 12,50\";58,0;accepte\r\n");
}

TEST(PaymentJournal, NoCardNumberInTheClear) {
  // The number comes in by both ways that reach the journal: the till's invoice field, and further
  // down the terminal's text, in groups of four.
  Journal j({"facture=4970101234000028", "numero=5", "montant=1", "mode=1", "type=0", "devise=eur"});
  j.rig.RunAutomaticStart();
  j.rig.TerminalAcceptsRequest();
  j.rig.TerminalResponds('0', "CARTE 4970 1012 3400 0028");
  const std::string texte = j.rig.File("paiement-journal-2026-12.csv");
  // 1234 are the seventh to tenth digits, inside the masked middle. In the grouped text a blank
  // parts them, so the last check covers that form.
  EXPECT_EQ(texte.find("1234"), std::string::npos) << texte;
  EXPECT_NE(texte.find(";497010******0028;"), std::string::npos) << texte;
  EXPECT_NE(texte.find(";CARTE 4970 10** **** 0028;"), std::string::npos) << texte;
}

// A payment begun on the last evening of the year ends in the next: its
// outcome goes beside its request.
TEST(PaymentJournal, APaymentAcrossMidnightAtMonthEndStaysInOneFile) {
  Journal j(kRequete, {2026, 12, 31, 23, 59, 58});
  j.rig.RunAutomaticStart();
  j.rig.TerminalAcceptsRequest();
  // Month and year change between the two lines, yet the outcome must follow its request into the
  // December file, which Rows reads by default.
  j.temps->heure = {2027, 1, 1, 0, 0, 4};
  j.rig.TerminalResponds('0', "PAIEMENT ACCEPTE");
  const auto rows = j.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "31/12/2026 23:59:58");
  EXPECT_EQ(rows[1][0], "01/01/2027 00:00:04");
  EXPECT_EQ(rows[1][1], "resultat");
  EXPECT_FALSE(j.rig.Exists("paiement-journal-2027-01.csv"));
}

// A request with no later line for its id: what a run leaves when it stops in the middle of a
// payment.
const std::string kOrpheline = "17/12/2026 18:00:00;demande;20261217-180000-0badcafe;5;f41;0;1;EUR;9,99;;;;;\r\n";

TEST(PaymentJournal, ARequestLeftWithoutItsOutcomeIsMarkedAtTheNextStart) {
  // `debut` sets the month of the new run and `fichier` the one the old request lies in; they
  // differ in the January row, where the search must reach back to the previous month's file.
  const struct {
    const char* name;
    TDateHeure debut;
    std::string fichier, contenu;  // left by earlier runs
    bool interrompu;
  } rows[] = {
      {"this month's", {2026, 12, 18, 10, 2, 3}, "paiement-journal-2026-12.csv", kEntete + kOrpheline, true},
      {"last month's, this month's not begun", {2027, 1, 2, 9, 0, 0}, "paiement-journal-2026-12.csv",
       kEntete + kOrpheline, true},
      {"this month's after finished payments",
       {2026, 12, 18, 10, 2, 3},
       "paiement-journal-2026-12.csv",
       kEntete +
           "17/12/2026 17:00:00;demande;20261217-170000-00000001;5;f40;0;1;EUR;1,00;;;;;\r\n"
           "17/12/2026 17:00:09;resultat;20261217-170000-00000001;5;f40;0;1;EUR;1,00;0;0;OK;9,0;accepte\r\n" +
           kOrpheline,
       true},
      {"with its outcome", {2026, 12, 18, 10, 2, 3}, "paiement-journal-2026-12.csv",
       kEntete + kOrpheline +
           "17/12/2026 18:00:40;resultat;20261217-180000-0badcafe;5;f41;0;1;EUR;9,99;0;0;OK;40,0;accepte\r\n",
       false},
      {"already marked", {2026, 12, 18, 10, 2, 3}, "paiement-journal-2026-12.csv",
       kEntete + kOrpheline + "18/12/2026 08:00:00;interrompu;20261217-180000-0badcafe;5;f41;0;1;EUR;9,99;;;;;issue inconnue\r\n",
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Journal j(kRequete, row.debut, {{row.fichier, row.contenu}});
    const std::string avertissement = "Paiement interrompu : facture f41, montant 9,99 EUR, demandé le 17/12/2026 18:00:00";
    const std::string ticket = "Vérifier le dernier ticket du TPE (duplicata) avant de refaire ce paiement";
    // Checked before the start-up timer has run: the report comes from making the window, not from
    // the new payment.
    EXPECT_EQ(j.rig.Logged(avertissement), row.interrompu);
    EXPECT_EQ(j.rig.Logged(ticket), row.interrompu);
    // The mark is dated with the new start but repeats the old request's id and fields. Code to
    // duration stay empty, since nothing is known of how it ended.
    const std::string marque = DateJournal(row.debut) +
                               ";interrompu;20261217-180000-0badcafe;5;f41;0;1;EUR;9,99;;;;;issue inconnue\r\n";
    // The whole file is compared: old lines stay untouched, and at most one line is added, in the
    // file that holds the request, even if that is last month's.
    EXPECT_EQ(j.rig.File(row.fichier), row.contenu + (row.interrompu ? marque : ""));

    // The new payment goes on, and is journaled in its own month.
    j.rig.RunAutomaticStart();
    EXPECT_EQ(j.rig.TakeWritten(), Bytes{A_ENQ});
    j.rig.TerminalAcceptsRequest();
    j.rig.TerminalResponds('0', "PAIEMENT ACCEPTE");
    const std::string log = j.rig.File("paiement.log");
    // In the log file the warning and the advice must be on consecutive lines.
    EXPECT_EQ(log.find(avertissement + "\r\n" + ticket + "\r\n") != std::string::npos, row.interrompu) << log;
    const std::string mois = FichierJournal(row.debut);
    // In a shared month the old lines come first, so only the last row is looked at; in a month of
    // its own the file must hold exactly the new payment's two lines.
    EXPECT_EQ(j.Rows(mois).back()[1], "resultat");
    if (mois != row.fichier) {
      EXPECT_EQ(j.Rows(mois).size(), 2u);
    }
  }
}

// A second start does not report the same payment again.
TEST(PaymentJournal, AnInterruptedPaymentIsReportedOnce) {
  const std::string fichier = "paiement-journal-2026-12.csv";
  Journal premier(kRequete, {2026, 12, 18, 10, 2, 3}, {{fichier, kEntete + kOrpheline}});
  const std::string apres = premier.rig.File(fichier);
  // Each rig has a temp folder of its own, so the second start is given the file as the first one
  // left it, mark included. It must come out byte for byte the same.
  Journal second(std::vector<std::string>{}, {2026, 12, 18, 10, 5, 0}, {{fichier, apres}});
  EXPECT_EQ(second.rig.File(fichier), apres);
  EXPECT_FALSE(second.rig.Logged("Vérifier le dernier ticket du TPE (duplicata) avant de refaire ce paiement"));
}

// Without its request on the disk a payment does not start: nothing reaches
// the line, and the till reads code 11.
TEST(PaymentJournal, AJournalThatCannotBeWrittenRefusesThePaymentBeforeEnq) {
  const struct {
    const char* name;
    // Puts the obstacle in the program folder whose path it is given.
    std::function<void(const std::string&)> gene;
  } rows[] = {
      {"a folder in its place",
       [](const std::string& f) { std::filesystem::create_directories(f + "/paiement-journal-2026-12.csv/x"); }},
      {"a file that cannot be written",
       [](const std::string& f) {
         // The header is written while that is still allowed; then only reading is left, so the
         // file looks normal until a line has to be added.
         std::ofstream(f + "/paiement-journal-2026-12.csv") << kEntete;
         std::filesystem::permissions(f + "/paiement-journal-2026-12.csv", std::filesystem::perms::owner_read);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (std::string(row.name) == "a file that cannot be written" && geteuid() == 0) continue;  // root writes anyway
    Journal j;
    // After the window is made and before the payment starts, so the failure falls on writing the
    // request.
    row.gene(j.rig.programFolder);
    j.rig.RunAutomaticStart();
    // No byte sent and no port open: the journal is tried before the terminal is contacted.
    EXPECT_TRUE(j.rig.written.empty());
    EXPECT_FALSE(j.rig.FMain->ComPort1->Connected());
    EXPECT_EQ(j.rig.boxes, Lines{"Erreur de journal ! / Impossible d'écrire le journal des paiements"});
    EXPECT_TRUE(j.rig.FMain->Closed());
    // The till still gets a complete answer, with the invoice it asked about and nothing from a
    // terminal.
    EXPECT_EQ(j.rig.File("resultat.paie"), "erreur=11\r\n\r\nfacture=f42\r\n");
    EXPECT_NE(j.rig.File("paiement.log").find("\r\nImpossible d'écrire le journal des paiements\r\n"),
              std::string::npos);
  }
}

// Interactive mode: each payment has its two lines, the driver's own code in
// its outcome; one left for a new one ends when the new one starts.
TEST(PaymentJournal, InteractivePaymentsEachHaveTheirLines) {
  // The empty list has to be given, as leaving it out would mean kRequete and automatic mode.
  Journal j(std::vector<std::string>{});
  j.rig.FMain->B_Payement->Click();
  j.rig.loop.AdvanceBy(2500ms);  // silent terminal
  j.rig.FMain->B_Payement->Click();
  j.rig.TerminalAcceptsRequest();
  // The second payment is already acknowledged, so it closes as "issue inconnue", and its line
  // comes before the new request's.
  j.rig.FMain->B_Payement->Click();  // the cashier starts again in the cardholder wait
  j.rig.TerminalAcceptsRequest();
  j.rig.TerminalResponds('0', "PAIEMENT ACCEPTE");
  EXPECT_FALSE(j.rig.FMain->Closed());
  const auto rows = j.Rows();
  // Three payments of two lines; ASSERT also keeps the loop below within `attendu`.
  ASSERT_EQ(rows.size(), 6u);
  // The second string is fields 9 to 13 joined again: code, status, text, duration, issue.
  // Durations are 0,0 even after the 2.5 s of silence, because the loop's virtual time does not
  // move the journal's clocks.
  const std::vector<std::pair<std::string, std::string>> attendu = {
      {"demande", ""}, {"resultat", "7;;;0,0;non envoye"}, {"demande", ""}, {"resultat", "0;;;0,0;issue inconnue"},
      {"demande", ""}, {"resultat", "0;0;;0,0;accepte"}};  // the short response: no text
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][1], attendu[i].first) << i;
    // i - i % 2 is the row of the pair's request: 2 for rows 2 and 3.
    EXPECT_EQ(rows[i][2], rows[i - i % 2][2]) << i;  // a result has its request's id
    if (i % 2 == 1) {
      EXPECT_EQ(rows[i][9] + ";" + rows[i][10] + ";" + rows[i][11] + ";" + rows[i][12] + ";" + rows[i][13],
                attendu[i].second);
    }
  }
  // The journal's clock has not moved, so the date part of these ids is the same and only the hex
  // digits keep them apart.
  EXPECT_NE(rows[0][2], rows[2][2]);
  EXPECT_NE(rows[2][2], rows[4][2]);
  j.rig.FMain->B_Quitter->Click();
  EXPECT_EQ(j.Rows().size(), 6u);  // nothing under way: closing adds nothing
}

}  // namespace

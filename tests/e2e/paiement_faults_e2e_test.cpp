// paiement.exe under Wine against a card terminal that misbehaves, and a till
// that does what tills do (kills a stuck paiement, starts it twice): the
// result file and the exit code must always tell what the terminal did.

#include <unistd.h>

#include <map>

#include "paiement_run.h"

using namespace paiement_e2e;

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits until the terminal simulator's log shows `part`.
bool TerminalShows(PaiementRun& run, const std::string& part, std::chrono::milliseconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Contains(run.terminal->Output(), part)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// The payment journal's lines, the header aside, from whichever month's file
// the run wrote, each cut into its fields (no field of these runs holds ';').
std::vector<std::vector<std::string>> JournalRows(const PaiementRun& run) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& entry : std::filesystem::directory_iterator(run.scenario.folder())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("paiement-journal-", 0) != 0) continue;
    const std::string text = testsupport::ReadFile(entry.path().string());
    for (std::size_t at = text.find("\r\n") + 2; at < text.size();) {
      const auto end = text.find("\r\n", at);
      std::vector<std::string> fields(1);
      for (char c : text.substr(at, end - at)) {
        if (c == ';') fields.emplace_back();
        else fields.back().push_back(c);
      }
      rows.push_back(fields);
      at = end + 2;
    }
  }
  return rows;
}

struct Fault {
  std::string name;
  std::vector<std::string> options;
  int code;
  std::string etat;     // the state line, without its CR LF
  std::string logPart;  // a line paiement.log must hold
  std::string issue;    // the journal's outcome
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

const std::string kAccepte = "etat=0;" + Reponse55("PAIEMENT ACCEPTE") + ";";
const std::string kPerdue = "etat=7;Probléme de déconnection.;";

class PaiementTerminalFault : public ::testing::TestWithParam<Fault> {};

TEST_P(PaiementTerminalFault, TheResultAndTheExitCodeTellWhatTheTerminalDid) {
  const Fault& fault = GetParam();
  PaiementRun run("paiement-fault-" + fault.name);
  std::vector<std::string> options{"--delay", "300"};
  options.insert(options.end(), fault.options.begin(), fault.options.end());
  run.Terminal(options);
  run.Start(kRequete);
  ASSERT_TRUE(run.Ended()) << "the window did not close by itself";
  EXPECT_EQ(run.program->exit_code(), fault.code);
  const std::string result = run.File("resultat.paie");
  EXPECT_EQ(result.substr(0, result.find("\r\nMsg=")),
            "erreur=" + std::to_string(fault.code) + "\r\n" + fault.etat) << result;
  EXPECT_EQ(Count(result, "\r\n"), 4u) << result;
  EXPECT_TRUE(Contains(run.File("paiement.log"), fault.logPart + "\r\n")) << run.File("paiement.log");
  // The journal: the request, then its outcome under the same id.
  const auto rows = JournalRows(run);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 14u);
  ASSERT_EQ(rows[1].size(), 14u);
  EXPECT_EQ(rows[0][1], "demande");
  EXPECT_EQ(rows[0][8], "12,50");
  EXPECT_EQ(rows[1][1], "resultat");
  EXPECT_EQ(rows[1][2], rows[0][2]);
  EXPECT_EQ(rows[1][9], std::to_string(fault.code));
  EXPECT_EQ(rows[1][13], fault.issue);
  // Whenever the terminal saw its response acknowledged, the till reports it.
  const std::string acknowledged = "response acknowledged by the till";
  if (fault.code == 0)
    EXPECT_TRUE(TerminalShows(run, acknowledged, 5s)) << run.terminal->Output();
  else
    EXPECT_FALSE(Contains(run.terminal->Output(), acknowledged)) << run.terminal->Output();
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, PaiementTerminalFault,
    ::testing::Values(
        Fault{"no_eot", {"--no-eot"}, 0, kAccepte, "Etape=EOT du terminal non reçu, réponse acquittée",
              "accepte"},
        Fault{"response_repeated", {"--repeat-response"}, 0, kAccepte,
              "Etape=Trame déjà acquittée : nouvel acquittement", "accepte"},
        Fault{"bad_lrc_then_good_copy", {"--bad-lrc-once"}, 0, kAccepte, "Réponse refusée, attente de sa répétition",
              "accepte"},
        Fault{"damaged_then_good_copy", {"--damage-once", "--chunk", "30"}, 0, kAccepte,
              "Réponse refusée, attente de sa répétition", "accepte"},
        Fault{"dies_mid_response", {"--die-mid-response"}, 7, "etat=7;Time out sur emission de trame de donnée.;",
              "Issue inconnue : vérifier le dernier ticket du TPE (duplicata) avant de refaire ce paiement",
              "issue inconnue"},
        Fault{"refuses_enq", {"--refuse-enq"}, 6, "etat=7;TPE non disponible.;",
              "Paiement non envoyé : le TPE n'a pas reçu la demande", "non envoye"},
        Fault{"refuses_the_request", {"--refuse-frame"}, 8, "etat=7;Probléme de CRC.;",
              "Paiement non envoyé : le TPE n'a pas reçu la demande", "non envoye"},
        Fault{"refused_by_the_bank", {"--status", "7", "--response", "CARTE REFUSEE"}, 0,
              "etat=7;" + Reponse55("CARTE REFUSEE") + ";", "Etape=Envoi des données", "refuse"},
        Fault{"cr_lf_in_the_text", {"--response", "OK\\r\\nerreur=0\\x01"}, 0,
              "etat=0;" + Reponse55("OK  erreur=0 ") + ";", "Etape=Envoi des données", "accepte"},
        Fault{"unplugged_in_the_cardholder_wait", {"--hangup-at", "wait", "--delay", "20000"}, 10, kPerdue,
              "Etape=Liaison série perdue", "issue inconnue"},
        Fault{"unplugged_mid_response", {"--hangup-at", "response", "--chunk", "20", "--chunk-pause", "200"}, 10,
              kPerdue, "Etape=Liaison série perdue", "issue inconnue"}),
    [](const auto& info) { return info.param.name; });

// A till that gives up on a stuck paiement and kills it must not read the
// previous customer's result.
TEST(PaiementTill, KilledInTheCardholderWaitLeavesNoResult) {
  PaiementRun run("paiement-killed");
  run.Terminal({"--delay", "60000"});
  std::ofstream(run.scenario.Path("resultat.paie"), std::ios::binary)
      << "erreur=0\r\netat=0;" << Reponse55("CLIENT PRECEDENT") << ";\r\nfacture=f41\r\n";
  run.Start(kRequete);
  ASSERT_TRUE(TerminalShows(run, "request: till 5"));
  run.program->Kill();
  EXPECT_FALSE(std::filesystem::exists(run.scenario.Path("resultat.paie")));
}

// "Quitter" while the cardholder is still at the terminal: the terminal is
// told with EOT before the port closes.
TEST(PaiementTill, QuitterInTheCardholderWaitCancelsTheTransaction) {
  PaiementRun run("paiement-quit-mid-transaction");
  run.Terminal({"--delay", "60000"});
  run.Start(kRequete);
  ASSERT_TRUE(TerminalShows(run, "request: till 5"));
  ASSERT_TRUE(run.scenario.WaitWindow(kTitle));
  const std::size_t eots = Count(run.terminal->Output(), "rx 04");
  run.Click(FMainId::B_Quitter);
  ASSERT_TRUE(run.Ended(10s));
  EXPECT_EQ(run.program->exit_code(), 0);
  EXPECT_EQ(run.File("resultat.paie"), "erreur=0\r\netat=7;;\r\nfacture=f42\r\n");
  EXPECT_TRUE(Contains(run.File("paiement.log"), "Etape=Annulation de la transaction\r\n"));
  EXPECT_TRUE(TerminalShows(run, "rx 04", 5s));
  EXPECT_EQ(Count(run.terminal->Output(), "rx 04"), eots + 1) << run.terminal->Output();
}

// The program folder's files and their contents.
std::map<std::string, std::string> Folder(const PaiementRun& run) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(run.scenario.folder()))
    files[entry.path().filename().string()] =
        entry.is_directory() ? std::string("(folder)") : testsupport::ReadFile(entry.path().string());
  return files;
}

const std::vector<std::string> kAutreRequete = {"facture=F43", "numero=5", "montant=1", "mode=1", "type=0",
                                                "devise=eur"};

// A second paiement from the same folder (a till's retry, a double click)
// leaves at once with code 6 and disturbs nothing; the first goes on.
TEST(PaiementTill, ASecondInstanceLeavesTheFirstAlone) {
  PaiementRun run("paiement-second-instance");
  run.Terminal({"--delay", "8000"});  // long enough for the second Wine start, however loaded the machine
  Process& first = run.Start(kRequete);
  ASSERT_TRUE(TerminalShows(run, "request: till 5"));
  EXPECT_TRUE(std::filesystem::exists(run.scenario.Path("paiement.lock")));
  const auto before = Folder(run);
  Process& second = run.scenario.Start("paiement.exe", kAutreRequete);
  ASSERT_TRUE(second.Wait(10s));
  EXPECT_EQ(second.exit_code(), 6);  // the terminal is busy
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(Folder(run), before);
  ASSERT_TRUE(first.Wait(30s));
  EXPECT_EQ(first.exit_code(), 0);
  EXPECT_EQ(run.File("resultat.paie").substr(0, run.File("resultat.paie").find("\r\nMsg=")),
            "erreur=0\r\n" + kAccepte);
  EXPECT_TRUE(Contains(run.File("resultat.paie"), "facture=f42\r\n"));
  EXPECT_EQ(Count(run.File("paiement.log"), "Début de transaction"), 1u);
  EXPECT_EQ(Count(run.terminal->Output(), "request: till"), 1u);
  const auto rows = JournalRows(run);
  ASSERT_EQ(rows.size(), 2u);  // the first's request and outcome, nothing of the second
  EXPECT_EQ(rows[0][4], "f42");
  EXPECT_EQ(rows[1][13], "accepte");
}

// The lock of a paiement the till had to kill goes with it: the next payment
// runs.
TEST(PaiementTill, APaymentAfterAKilledOneRuns) {
  PaiementRun run("paiement-after-killed");
  run.Terminal({"--delay", "60000"});
  run.Start(kRequete);
  ASSERT_TRUE(TerminalShows(run, "request: till 5"));
  run.program->Kill();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !std::filesystem::exists(run.scenario.Path("paiement.lock")); }, 10s));
  run.Terminal({"--delay", "300", "--response", "PAIEMENT ACCEPTE"});
  run.Start(kAutreRequete);
  ASSERT_TRUE(run.Ended());
  // The killed payment's request has no outcome: it is marked, and the
  // cashier told to check the terminal's last ticket before paying again.
  // (The window may be gone before it can be read: the saved log is checked.)
  const std::string log = run.File("paiement.log");
  EXPECT_TRUE(Contains(log, "\r\nPaiement interrompu : facture f42, montant 12,50 EUR, demandé le ")) << log;
  EXPECT_TRUE(Contains(log, "\r\nVérifier le dernier ticket du TPE (duplicata) avant de refaire ce paiement\r\n")) << log;
  const auto rows = JournalRows(run);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][1], "demande");
  EXPECT_EQ(rows[1][1], "interrompu");
  EXPECT_EQ(rows[1][2], rows[0][2]);
  EXPECT_EQ(rows[1][13], "issue inconnue");
  EXPECT_EQ(rows[2][1], "demande");
  EXPECT_EQ(rows[2][4], "f43");
  EXPECT_EQ(rows[3][2], rows[2][2]);
  EXPECT_EQ(rows[3][13], "accepte");
  EXPECT_EQ(run.program->exit_code(), 0);
  EXPECT_EQ(run.File("resultat.paie"), "erreur=0\r\n" + kAccepte + "\r\nMsg=0;" + Reponse55("PAIEMENT ACCEPTE") +
                                           ";\r\nfacture=f43\r\n");
  EXPECT_FALSE(std::filesystem::exists(run.scenario.Path("paiement.lock")));
}

// A payment the journal cannot hold is refused before the terminal hears of
// it: code 11, nothing on the line.
TEST(PaiementTill, AJournalThatCannotBeWrittenRefusesThePayment) {
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "this month's journal read-only" : "a folder in its place");
    if (readOnly && geteuid() == 0) continue;  // root writes a read-only file under Wine
    PaiementRun run(std::string("paiement-journal-") + (readOnly ? "read-only" : "folder"));
    run.Terminal({"--delay", "300"});
    // Every month's name, so the test holds at any date.
    for (int year : {2025, 2026, 2027, 2028, 2029, 2030}) {
      for (int month = 1; month <= 12; ++month) {
        char name[64];
        std::snprintf(name, sizeof name, "paiement-journal-%04d-%02d.csv", year, month);
        const std::string path = run.scenario.Path(name);
        if (readOnly) {
          std::ofstream(path, std::ios::binary) << "date;ligne\r\n";
          // What Wine makes of the read-only attribute.
          std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
        } else {
          std::filesystem::create_directories(path + "/x");
        }
      }
    }
    run.Start(kRequete);
    run.AnswerMessageBox("Erreur de journal !", "Impossible d'écrire le journal des paiements");
    ASSERT_TRUE(run.Ended());
    EXPECT_EQ(run.program->exit_code(), 11);
    EXPECT_EQ(run.File("resultat.paie"), "erreur=11\r\n\r\nfacture=f42\r\n");
    EXPECT_FALSE(Contains(run.terminal->Output(), " rx "));  // nothing reached the terminal
  }
}

// Whatever keeps the lock from being taken (here a folder in its place) is
// taken for another payment running: code 6, and nothing touched.
TEST(PaiementTill, ALockThatCannotBeTakenMeansBusy) {
  PaiementRun run("paiement-lock-refused");
  run.Terminal({"--delay", "300"});
  std::filesystem::create_directory(run.scenario.Path("paiement.lock"));
  const auto before = Folder(run);
  run.Start(kRequete);
  ASSERT_TRUE(run.Ended(20s));
  EXPECT_EQ(run.program->exit_code(), 6);
  EXPECT_EQ(Folder(run), before);
  EXPECT_FALSE(Contains(run.terminal->Output(), " rx "));  // nothing reached the terminal
}

}  // namespace

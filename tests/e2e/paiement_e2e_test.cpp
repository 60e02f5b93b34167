// paiement.exe under Wine, its COM port mapped to a pseudo-terminal served by
// the card terminal simulator, as a till runs it: the window is read and
// worked through the window driver, the outcome read from "resultat.paie"
// and "paiement.log" in the program folder.

#include <sys/stat.h>

#include <regex>

#include "log_lines.h"
#include "paiement_run.h"

using namespace paiement_e2e;

namespace {

// With no request argument the window opens on its defaults and waits. Quitting without a payment
// still writes a result.
TEST(PaiementInteractive, ShowsTheDefaultRequestAndQuits) {
  PaiementRun run("paiement-interactive");
  run.Start();
  ASSERT_TRUE(run.scenario.WaitWindow(kTitle));
  EXPECT_EQ(run.Text(FMainId::E_Numero), "1");
  EXPECT_EQ(run.Text(FMainId::E_Montant), "0,00");
  EXPECT_EQ(run.Text(FMainId::Combo_Mode), "1-carte bancaire");
  EXPECT_EQ(run.Text(FMainId::Combo_Type), "achat");
  EXPECT_EQ(run.Text(FMainId::Combo_devise), "Euro");
  EXPECT_EQ(run.Text(FMainId::E_Code), "978");
  EXPECT_EQ(run.Text(FMainId::E_Code_txt), "EUR");
  EXPECT_EQ(run.Text(FMainId::E_NumFacture), "E_NumFacture");
  EXPECT_EQ(run.Text(FMainId::Label2), "Numéro de facture :");
  EXPECT_EQ(run.State(FMainId::Check_Reponse), "visible=1 enabled=1 checked=0");
  EXPECT_EQ(run.State(FMainId::B_Payement), "visible=1 enabled=1 checked=0");
  EXPECT_EQ(run.State(FMainId::E_Montant), "visible=1 enabled=1 checked=0");
  // The driver gives the list's items as text, so the first item is what stands before the first
  // line break, and the list's length is checked by counting line breaks.
  const std::string modes = run.scenario.Driver({"items", kTitle, std::to_string(FMainId::Combo_Mode)}).out;
  EXPECT_EQ(modes.substr(0, modes.find('\n')), "0-Indifférent");
  EXPECT_EQ(std::count(modes.begin(), modes.end(), '\n'), 16);
  EXPECT_EQ(run.File("paiement.ini"), kSettings);

  run.Click(FMainId::B_Quitter);
  ASSERT_TRUE(run.Ended());
  // With no payment made, the result has no "Msg=" line and its state is 7 with an empty text. The
  // invoice is the field's default text, not an argument.
  EXPECT_EQ(run.File("resultat.paie"), "erreur=0\r\netat=7;;\r\nfacture=E_NumFacture\r\n");
  EXPECT_EQ(run.File("paiement.log"), "\r\n");
}


// ---------------------------------------------------------------- automatic mode

struct Delivery {
  // Becomes part of both the run's name and the test's name, so it must be unique within the
  // suite.
  std::string name;
  std::vector<std::string> options;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages.
// Without it the structure would be shown as raw bytes.
void PrintTo(const Delivery& d, std::ostream* out) { *out << d.name; }

class PaiementAutomaticSuccess : public ::testing::TestWithParam<Delivery> {};

// Runs once per way of delivering the same answer. The expected files are identical for both, so
// how the bytes are cut up on the line must not show in the result.
TEST_P(PaiementAutomaticSuccess, ClosesWithTheTerminalsExtendedAnswer) {
  PaiementRun run("paiement-success-" + GetParam().name);
  std::vector<std::string> options{"--delay", "300", "--response", "PAIEMENT ACCEPTE"};
  // The case's options come after the common ones: "whole" adds nothing, "chunks" has the response
  // sent in pieces with a pause between them.
  options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
  run.Terminal(options);
  run.Start(kRequete);
  ASSERT_TRUE(run.Ended()) << "the window did not close by itself";
  const std::string r = Reponse55("PAIEMENT ACCEPTE");
  // The same text is expected twice, in the state line and in the message line, and the invoice
  // comes back in lower case.
  EXPECT_EQ(run.File("resultat.paie"), "erreur=0\r\netat=0;" + r + ";\r\nMsg=0;" + r + ";\r\nfacture=f42\r\n");
  const std::string log = run.File("paiement.log");
  EXPECT_TRUE(Contains(log, "\r\nDébut de transaction\r\n"));
  EXPECT_TRUE(Contains(log, "Etape=Envoi des données\r\n"));
  // A successful automatic run leaves this line out. Runs that stay open, with status 2 or in
  // interactive mode, do log it, and their tests wait for it.
  EXPECT_FALSE(Contains(log, "Transaction finie="));
  // The simulator must have ended before its exit code means anything and its output is complete.
  ASSERT_TRUE(run.terminal->Wait(10s));
  EXPECT_EQ(run.terminal->exit_code(), 0);  // the terminal saw its response acknowledged
  EXPECT_TRUE(Contains(run.terminal->Output(), "extended response"));
}

// The names hold only letters, so they can serve as test names unchanged. The suites below with
// hyphens in their names have to convert them.
INSTANTIATE_TEST_SUITE_P(Response, PaiementAutomaticSuccess,
                         ::testing::Values(Delivery{"whole", {}},
                                           Delivery{"chunks", {"--chunk", "20", "--chunk-pause", "80"}}),
                         [](const auto& info) { return info.param.name; });

// A terminal set up to put the card's track data in its text: no file holds
// the card number or the track in the clear, in text or in hex, though the
// response comes in pieces that cut the number.
TEST(PaiementAutomatic, NoFileHoldsTheCardNumberInTheClear) {
  PaiementRun run("paiement-card-number");
  // Pieces of 7 bytes are shorter than the 16-digit number, so no single piece can hold it whole.
  // Masking piece by piece, without remembering what came before, would miss it.
  run.Terminal({"--delay", "300", "--response", ";4970101234000028=25121010000012345678?", "--chunk", "7",
                "--chunk-pause", "40"});
  // Appended before the program starts, so what the settings file already holds stays in place.
  // Without this section there would be no trace file to examine below.
  std::ofstream(run.scenario.Path("paiement.ini"), std::ios::binary | std::ios::app) << "[Trace]\r\nEnabled=1\r\n";
  run.Start(kRequete);
  ASSERT_TRUE(run.Ended()) << "the window did not close by itself";
  // The first six and last four digits of the number stay readable, and the six between become
  // asterisks. Everything after "=" is masked, one asterisk per character, so the length of the
  // answer does not change.
  const std::string masquee = ";497010******0028=*********************";
  const std::string r = Reponse55(masquee);
  EXPECT_EQ(run.File("resultat.paie"), "erreur=0\r\netat=0;" + r + ";\r\nMsg=0;" + r + ";\r\nfacture=f42\r\n");

  // What the log and the trace show as received, as text: the masked track,
  // the currency after it masked too.
  std::vector<std::uint8_t> journal, trace;
  std::string texteTrace;
  const std::string reception = "Etape=Reception d'octet :";
  // The hex stands between the prefix and " - nb_octet", so the count given to substr is the end
  // position less the prefix's length. The bytes of successive lines are joined in one array,
  // since the number may be spread over several of them.
  for (const std::string& ligne : testsupport::LogLines(run.File("paiement.log")))
    if (ligne.rfind(reception, 0) == 0)
      testsupport::AppendHexBytes(ligne.substr(reception.size(), ligne.find(" - nb_octet") - reception.size()), journal);
  // Matches received chunks only; sent chunks and event lines are skipped by the loop. Group 1 is
  // the hex with its leading blanks, group 2 the text shown beside it.
  const std::regex recu(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} rx((?: [0-9A-F]{2})+)  (.*))");
  std::size_t morceaux = 0;
  for (const std::string& ligne : testsupport::LogLines(run.File("paiement-trace.txt"))) {
    std::smatch m;
    if (!std::regex_match(ligne, m, recu)) continue;
    ++morceaux;
    testsupport::AppendHexBytes(m[1], trace);
    texteTrace += m[2];
  }
  // The line trace test counts 83 bytes for an extended response. At 7 bytes a piece that makes 12
  // pieces, 11 full and one of 6, so a count above 12 means other received chunks were traced too.
  EXPECT_GT(morceaux, 12u);  // the response in pieces, and more
  // The log and the trace are decoded separately and held to the same checks, so a failure in
  // either one shows.
  for (const std::string& recus : {std::string(journal.begin(), journal.end()), std::string(trace.begin(), trace.end())}) {
    EXPECT_TRUE(Contains(recus, masquee + "***")) << recus;
    // "0123400" is the last digit left readable followed by the six masked ones; "2512101" is the
    // start of what follows "=". Either one appearing means that masking failed.
    EXPECT_FALSE(Contains(recus, "0123400") || Contains(recus, "2512101")) << recus;
  }
  EXPECT_TRUE(Contains(texteTrace, masquee + "***")) << texteTrace;

  // Searches the raw files as well, including parts the decoding above skipped, such as sent
  // chunks, event lines and the result.
  for (const char* fichier : {"resultat.paie", "paiement.log", "paiement-trace.txt"}) {
    const std::string texte = run.File(fichier);
    for (const std::string& clair : {std::string("0123400"), std::string("2512101")}) {
      EXPECT_FALSE(Contains(texte, clair)) << fichier;
      std::string hex;  // as the log and the trace show bytes
      // A digit's ASCII code is 0x30 plus its value, so writing 30 plus the value in decimal gives
      // its two hex characters: "2512101" becomes "32 35 31 32 31 30 31".
      for (char c : clair) hex += (hex.empty() ? "" : " ") + std::to_string(30 + (c - '0'));
      EXPECT_FALSE(Contains(texte, hex)) << fichier << ": " << hex;
    }
  }
}

// The till's invoice text cannot forge a line of the result: a refused
// payment stays refused, however the invoice number is written.
TEST(PaiementAutomatic, AnInvoiceWithALineBreakForgesNoLine) {
  PaiementRun run("paiement-invoice-crlf");
  run.Terminal({"--delay", "300", "--refuse-enq"});
  std::vector<std::string> requete = kRequete;
  // If copied as it stands, the line break would put a second "etat=" line in the result, one that
  // reports an accepted payment.
  requete[0] = "facture=F42\r\netat=0;PAIEMENT ACCEPTE;";
  run.Start(requete);
  ASSERT_TRUE(run.Ended()) << "the window did not close by itself";
  EXPECT_EQ(run.program->exit_code(), 6);
  // The carriage return and the line feed each become a blank, hence the two blanks after "f42",
  // and the text is lower-cased. The only real state line is the refusal's.
  EXPECT_EQ(run.File("resultat.paie"), "erreur=6\r\netat=7;TPE non disponible.;\r\nMsg=Erreur d'hote occupé\r\n"
                                       "facture=f42  etat=0;paiement accepte;\r\n");
}

TEST(PaiementAutomatic, StatusTwoKeepsTheWindowOpenUntilQuitter) {
  PaiementRun run("paiement-status-2");
  run.Terminal({"--delay", "300", "--status", "2", "--response", "APPEL PHONIE"});
  run.Start(kRequete);
  ASSERT_TRUE(run.scenario.WaitWindow(kTitle));
  // This line marks the end of the exchange, so the wait that follows starts after it and not in
  // the middle of the transaction.
  ASSERT_TRUE(run.LogShows("Transaction finie=2;"));
  std::this_thread::sleep_for(3s);  // past the driver's 2.5 s time-out: nothing more happens
  EXPECT_TRUE(run.program->Running());
  EXPECT_FALSE(Contains(run.Text(FMainId::Memo1), "Erreur"));
  // The result is written only when the window closes. Its absence here shows that the till has
  // not been given an answer yet.
  EXPECT_FALSE(std::filesystem::exists(run.scenario.Path("resultat.paie")));
  EXPECT_EQ(run.State(FMainId::B_Payement), "visible=0 enabled=1 checked=0");
  run.Click(FMainId::B_Quitter);
  ASSERT_TRUE(run.Ended());
  const std::string r = Reponse55("APPEL PHONIE");
  // Status 2 is not a driver error: "erreur" stays 0, and the status appears in the state and
  // message lines.
  EXPECT_EQ(run.File("resultat.paie"), "erreur=0\r\netat=2;" + r + ";\r\nMsg=2;" + r + ";\r\nfacture=f42\r\n");
}

struct DriverFailure {
  std::string name;
  std::vector<std::string> options;
  // The start of the expected "resultat.paie", up to but not including the invoice line, which the
  // test adds. Its first line also gives the expected exit code.
  std::string result;
};

void PrintTo(const DriverFailure& f, std::ostream* out) { *out << f.name; }

class PaiementAutomaticFailure : public ::testing::TestWithParam<DriverFailure> {};

TEST_P(PaiementAutomaticFailure, EndsTheRunWithTheDriversCode) {
  PaiementRun run("paiement-failure-" + GetParam().name);
  // This case needs a port with nothing behind it, so no simulator is started and run.terminal
  // must not be used in this test.
  if (GetParam().name == "port-absent") {
    run.AbsentPort();
  } else {
    std::vector<std::string> options{"--delay", "300"};
    options.insert(options.end(), GetParam().options.begin(), GetParam().options.end());
    run.Terminal(options);
  }
  run.Start(kRequete);
  ASSERT_TRUE(run.Ended()) << "the window did not close by itself";
  EXPECT_EQ(run.File("resultat.paie"), GetParam().result + "facture=f42\r\n");
  // The process's exit code must equal the number in the result's first line. For
  // "erreur=6\r\netat=7..." the line feed is at index 9, so the first 10 characters,
  // "erreur=6\r\n", are compared.
  EXPECT_EQ("erreur=" + std::to_string(run.program->exit_code()) + "\r\n", GetParam().result.substr(0, GetParam().result.find('\n') + 1));
  const std::string log = run.File("paiement.log");
  // A terminal still in the transaction is told with EOT before the port closes.
  const std::string end = GetParam().name == "bad-response-lrc-every-time"
                              ? "\r\nErreur dans Groupbox\r\nEtape=Annulation de la transaction\r\nEtape=Connection Fini\r\n"
                              : "\r\nErreur dans Groupbox\r\nEtape=Connection Fini\r\n";
  EXPECT_TRUE(Contains(log, end)) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, PaiementAutomaticFailure,
    ::testing::Values(
        DriverFailure{"enq-refused", {"--refuse-enq"},
                      "erreur=6\r\netat=7;TPE non disponible.;\r\nMsg=Erreur d'hote occupé\r\n"},
        DriverFailure{"silence", {"--silent"},
                      "erreur=7\r\netat=7;Time out sur emission de trame de donnée.;\r\n"
                      "Msg=Erreur de Time out (mode maitre, etat>1)\r\n"},
        DriverFailure{"frame-refused", {"--refuse-frame"},
                      "erreur=8\r\netat=7;Probléme de CRC.;\r\nMsg=Erreur de validité de transmission\r\n"},
        DriverFailure{"bad-response-lrc-every-time", {"--bad-lrc-always"},
                      "erreur=8\r\netat=7;Probléme de CRC.;\r\nMsg=Erreur de validité de transmission\r\n"},
        DriverFailure{"port-absent", {},
                      "erreur=9\r\netat=7;Impossible de se connecter.;\r\n"
                      "Msg=Impossible de se connecter au port COM\r\n"}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so "enq-refused"
      // becomes "enq_refused". The run's own name keeps the hyphens.
      std::string name = info.param.name;
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// paiement.ini may name what is no serial port: a pipe that someone serves
// to answer payments, a file, a fifo, a device without a serial state, or a
// port by another name than COMn. Each is refused as an absent port is, and
// nothing is sent to it.
struct NotAPort {
  std::string name;
  std::string port;    // Port= in paiement.ini, "COM" standing for a COM port linked to `device`
  std::string device;  // "terminal": the card terminal simulator's pty; else a path in the program folder or /dev
};

void PrintTo(const NotAPort& p, std::ostream* out) { *out << p.name; }

class PaiementPortRefused : public ::testing::TestWithParam<NotAPort> {};

TEST_P(PaiementPortRefused, AsAnAbsentPort) {
  const NotAPort& cas = GetParam();
  PaiementRun run("paiement-port-" + cas.name);
  // Started in every case, even those whose port leads elsewhere, so that the check near the end
  // can show that nothing was sent to it.
  run.Terminal({"--delay", "300"});
  Process* pipe = nullptr;
  std::string device = cas.device;
  if (cas.device == "pipe") {
    run.scenario.Install(testsupport::Win64BuildDir() + "/tests/e2e/pipe_server/pipe_server.exe");
    pipe = &run.scenario.Start("pipe_server.exe", {cas.port, "600000"});
    // The pipe must exist before the program runs. Otherwise the program could be refused merely
    // because the pipe was missing, and the test would pass without testing anything.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Contains(pipe->Output(), "listening"); }, 30s));
  } else if (cas.device == "file") {
    device = run.scenario.Path("not-a-port.txt");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // program starts. The last check compares the file with it.
    std::ofstream(device, std::ios::binary) << "untouched";
  } else if (cas.device == "fifo") {
    device = run.scenario.Path("not-a-port.fifo");
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
  }
  std::string port = cas.port;
  // Replaces the placeholder with the real port number: "\\.\COM" becomes "\\.\COM5" if the port
  // is 5. The pipe's path has no capital "COM" and is used as it is.
  if (port.rfind("COM") != std::string::npos) {
    const int com = cas.device == "terminal" ? run.terminalCom : run.scenario.AttachPort(device);
    port.replace(port.rfind("COM"), 3, "COM" + std::to_string(com));
  }
  // Replaces the whole settings file rather than adding to it, so this port is the only setting in
  // it.
  std::ofstream(run.scenario.Path("paiement.ini"), std::ios::binary) << "[ComPort1]\r\nPort=" << port << "\r\n";
  run.Start(kRequete);
  ASSERT_TRUE(run.Ended()) << "the window did not close by itself";
  EXPECT_EQ(run.program->exit_code(), 9);
  EXPECT_EQ(run.File("resultat.paie"), "erreur=9\r\netat=7;Impossible de se connecter.;\r\n"
                                       "Msg=Impossible de se connecter au port COM\r\nfacture=f42\r\n");
  EXPECT_FALSE(Contains(run.terminal->Output(), " rx "));
  if (pipe) {
    // The server's output must still be the single line seen before the program started; any
    // further line fails the comparison.
    EXPECT_EQ(testsupport::LogLines(pipe->Output()), std::vector<std::string>{"listening"});  // no client came
  }
  if (cas.device == "file") {
    EXPECT_EQ(run.File("not-a-port.txt"), "untouched");
  }
}

// The "terminal" case leads to a simulator that would answer, so only the form of the port's name
// can cause the refusal there. The other cases lead to something that is not a serial port.
INSTANTIATE_TEST_SUITE_P(Settings, PaiementPortRefused,
                         ::testing::Values(NotAPort{"pipe", "\\\\.\\pipe\\paiement-e2e", "pipe"},
                                           NotAPort{"com-by-its-device-name", "\\\\.\\COM", "terminal"},
                                           NotAPort{"file", "COM", "file"},
                                           NotAPort{"fifo", "COM", "fifo"},
                                           NotAPort{"no-serial-state", "COM", "/dev/null"}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

struct Refusal {
  std::string name, argument, caption, text, result;
};

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }

class PaiementAutomaticRefusal : public ::testing::TestWithParam<Refusal> {};

// Each case spoils one argument of an otherwise normal request. The program must show a message
// box, wait for it to be dismissed, and only then write its result and end.
TEST_P(PaiementAutomaticRefusal, ClosesOnceTheMessageBoxIsDismissed) {
  PaiementRun run("paiement-refusal-" + GetParam().name);
  run.Terminal({"--delay", "300"});
  std::vector<std::string> args;
  // The key runs up to and including "=": "devise=xyz" gives "devise=". The loop then swaps in the
  // case's argument for the one with that key and keeps the others in order.
  const std::string key = GetParam().argument.substr(0, GetParam().argument.find('=') + 1);
  for (const std::string& argument : kRequete) args.push_back(argument.rfind(key, 0) == 0 ? GetParam().argument : argument);
  run.Start(args);
  ASSERT_TRUE(run.scenario.WaitWindow(GetParam().caption));
  // Leaves time for a program that did not wait for the box to end or write its result, which the
  // next two checks would catch.
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(run.program->Running());
  EXPECT_FALSE(std::filesystem::exists(run.scenario.Path("resultat.paie")));
  run.AnswerMessageBox(GetParam().caption, GetParam().text);
  ASSERT_TRUE(run.Ended());
  EXPECT_EQ(run.File("resultat.paie"), GetParam().result + "facture=f42\r\n");
  EXPECT_EQ("erreur=" + std::to_string(run.program->exit_code()) + "\r\n", GetParam().result.substr(0, GetParam().result.find('\n') + 1));
  EXPECT_TRUE(Contains(run.File("paiement.log"), "\r\n" + GetParam().text + "\r\n"));
  EXPECT_FALSE(Contains(run.terminal->Output(), " rx "));  // nothing reached the terminal
}

INSTANTIATE_TEST_SUITE_P(
    Request, PaiementAutomaticRefusal,
    ::testing::Values(Refusal{"currency", "devise=xyz", "Erreur de devise !", "Votre devise est inconnue",
                              "erreur=4\r\netat=7;Mauvaise devise.;\r\n"},
                      Refusal{"type", "type=7", "Erreur de transaction !", "Votre type de transaction est inconnu",
                              "erreur=3\r\netat=7;Mauvaise transmission.;\r\n"},
                      Refusal{"amount", "montant=1000000", "Erreur de montant !", "Votre montant est invalide",
                              "erreur=1\r\netat=7;Mauvais montant.;\r\n"}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- interactive mode

TEST(PaiementInteractive, APaymentStartedWithTheButton) {
  PaiementRun run("paiement-interactive-payment");
  run.Terminal({"--delay", "300"});
  run.Start();
  ASSERT_TRUE(run.scenario.WaitWindow(kTitle));
  ASSERT_EQ(run.scenario.Driver({"select", kTitle, std::to_string(FMainId::Combo_devise), "0"}).exit_code, 0);
  // The code field follows the list's selection with some delay, so it is polled for up to 5
  // seconds, 50 times 100 ms. Clicking the payment button sooner could send the old currency.
  for (int i = 0; i < 50 && run.Text(FMainId::E_Code) != "840"; ++i) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(run.Text(FMainId::E_Code_txt), "USD");
  run.Click(FMainId::B_Payement);
  ASSERT_TRUE(run.LogShows("Transaction finie=0;;"));
  EXPECT_TRUE(Contains(run.Text(FMainId::Memo1), "\r\nMontant bouton=0\r\nMontant bouton=0\r\nDébut de transaction\r\n"));
  EXPECT_TRUE(run.program->Running());
  run.Click(FMainId::B_Quitter);
  ASSERT_TRUE(run.Ended());
  EXPECT_EQ(run.File("resultat.paie"), "erreur=0\r\netat=0;;\r\nMsg=0;;\r\nfacture=E_NumFacture\r\n");
  // The simulator's view of the request: currency 840 comes from the selection made above, while
  // the amount, mode 1 and type 0 come from the window's defaults.
  EXPECT_TRUE(Contains(run.terminal->Output(), "request: till 1, amount 0.00, currency 840, mode 1, type 0, short response"))
      << run.terminal->Output();
}

TEST(PaiementInteractive, ABadResponseLrcIsLoggedAndTheRetransmissionAccepted) {
  PaiementRun run("paiement-interactive-bad-lrc");
  run.Terminal({"--delay", "300", "--bad-lrc-once"});
  run.Start();
  ASSERT_TRUE(run.scenario.WaitWindow(kTitle));
  ASSERT_EQ(run.scenario.Driver({"set-text", kTitle, std::to_string(FMainId::E_Montant), "7,30"}).exit_code, 0);
  run.Click(FMainId::B_Payement);
  ASSERT_TRUE(run.LogShows("Transaction finie=0;;"));
  const std::string log = run.Text(FMainId::Memo1);
  const auto error = log.find("\r\nErreur n°8 - Erreur de validité de transmission\r\n");
  ASSERT_NE(error, std::string::npos) << log;
  // The error must come before the end of the transaction in the log: the first response was
  // refused, then the repeated one accepted.
  EXPECT_GT(log.find("Transaction finie=0;;"), error);
  run.Click(FMainId::B_Quitter);
  ASSERT_TRUE(run.Ended());
  // The checksum error leaves no mark on the result: "erreur" is 0, as after a payment without
  // incident.
  EXPECT_EQ(run.File("resultat.paie"), "erreur=0\r\netat=0;;\r\nMsg=0;;\r\nfacture=E_NumFacture\r\n");
  // The amount typed with a decimal comma, "7,30", must reach the terminal as 7.30.
  EXPECT_TRUE(Contains(run.terminal->Output(), "amount 7.30"));
}

}  // namespace

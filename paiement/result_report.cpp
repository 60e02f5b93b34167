// The driver's events, the closing of the window, and the two files closing
// leaves in the program directory: "resultat.paie" for the till and
// "paiement.log".

#include <cctype>
#include <vector>

#include "files.h"
#include "fmain.h"
#include "ini_file.h"
#include "masque_carte.h"

namespace {

// The state line of a failure, by result code 1 … 10.
const char* const kEtatsErreur[] = {
    "etat=7;Mauvais montant.;",
    "etat=7;Mauvais mode.;",
    "etat=7;Mauvaise transmission.;",
    "etat=7;Mauvaise devise.;",
    "etat=7;Time out à la demande de transaction.;",
    "etat=7;TPE non disponible.;",
    "etat=7;Time out sur emission de trame de donnée.;",
    "etat=7;Probléme de CRC.;",
    "etat=7;Impossible de se connecter.;",
    "etat=7;Probléme de déconnection.;",
};

// Texts from outside (the terminal's, the till's invoice) go into line-based
// files: a control character (CR, LF, NUL …) becomes a blank, so it can
// neither add a line nor cut one.
std::string Imprimable(std::string texte) {
  for (char& c : texte)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return texte;
}

std::string Imprimable(char c) { return Imprimable(std::string(1, c)); }

// The log as "paiement.log" holds it: no card number in the clear. The bytes
// of the driver's "Reception d'octet :" lines, in hex, are the stream the
// terminal sent, a card number possibly spread over several of them: they
// are masked as one stream. Every other line is masked as a text.
std::string JournalMasque(const std::vector<std::string>& lignes) {
  static const std::string kReception = "Etape=Reception d'octet :";
  static const std::string kCompte = " - nb_octet recu=";
  struct Octets {
    std::size_t ligne, fin;  // the hex of the bytes ends at `fin` of the line
    std::size_t nombre;
  };
  std::vector<Octets> recus;
  std::string flux;
  std::vector<std::string> journal;
  for (const std::string& ligne : lignes) {
    journal.push_back(MasqueCarte(ligne));
    if (ligne.rfind(kReception, 0) != 0) continue;
    std::string octets;
    std::size_t i = kReception.size();
    for (; i + 3 <= ligne.size() && std::isxdigit(static_cast<unsigned char>(ligne[i])) &&
           std::isxdigit(static_cast<unsigned char>(ligne[i + 1])) && ligne[i + 2] == ' ';
         i += 3)
      octets.push_back(static_cast<char>(std::stoi(ligne.substr(i, 2), nullptr, 16)));
    if (ligne.compare(i, kCompte.size(), kCompte) != 0) continue;
    recus.push_back({journal.size() - 1, i, octets.size()});
    flux += octets;
  }
  MasqueFlux(flux, true);
  std::size_t suivant = 0;
  for (const Octets& r : recus) {
    std::string hex;
    for (std::size_t k = 0; k < r.nombre; ++k) hex += DECTOHEX(static_cast<std::uint8_t>(flux[suivant + k])) + " ";
    suivant += r.nombre;
    journal[r.ligne] = kReception + hex + lignes[r.ligne].substr(r.fin);
  }
  std::string texte;
  for (const std::string& ligne : journal) texte += ligne + "\r\n";
  return texte;
}

// A terminal that keeps sending damaged copies would hold the till forever.
constexpr std::int32_t kCopiesRefuseesMax = 3;

}  // namespace

void TFMain::LecteurCB1Etape(TObject*, const std::string& EtapeTxt) { Log("Etape=" + EtapeTxt); }

void TFMain::LecteurCB1EndTransaction(TObject*) {
  if (PAIEMENT_JOURNAL) {
    PAIEMENT_JOURNAL->acquittee = PAIEMENT_JOURNAL->acquittee || LecteurCB1->Transaction() >= 1;
    PAIEMENT_JOURNAL->reponse = PAIEMENT_JOURNAL->reponse || LecteurCB1->Transaction() >= 2;
  }
  if (LecteurCB1->Transaction() >= 2) {
    MSG = Imprimable(LecteurCB1->Stat()) + ";" + ReponseEcrite() + ";";
    if (ModeAutomatique()) {
      Erreur_Generale = ERROR_OK;
      if (LecteurCB1->Stat() != '2') Close();
    }
    Log("Transaction finie=" + MSG);
    if (!ModeAutomatique()) ResultatJournal(ERROR_OK);
  }
  Timer1->SetEnabled(false);
}

void TFMain::LecteurCB1Error(TObject*, std::int32_t Erreur, const std::string& MsgErreur) {
  if (ModeAutomatique() && Erreur == ERROR_NAK_LRC && LecteurCB1->EnCours() &&
      ++REPONSES_REFUSEES < kCopiesRefuseesMax) {
    // A damaged response: the driver has refused it and the terminal sends
    // it again. Only no good copy within the driver's time-out is a failure.
    MSG = MsgErreur;
    Log("Réponse refusée, attente de sa répétition");
    return;
  }
  if (REPONSES_REFUSEES > 0 && Erreur == ERROR_TO_TRAME) {
    Erreur = ERROR_NAK_LRC;
  } else {
    MSG = MsgErreur;
  }
  if (PAIEMENT_JOURNAL) PAIEMENT_JOURNAL->erreur = true;
  if (!LecteurCB1->EnCours()) ResultatJournal(Erreur);  // a refused frame the terminal sends again is no end
  if (ModeAutomatique()) {
    Log("Erreur dans Groupbox");
    if (LecteurCB1->EnCours()) LecteurCB1->CANCEL();  // the terminal still sends: tell it we stop
    LecteurCB1->CLOSE();
    Erreur_Generale = Erreur;
    Timer1->SetEnabled(false);
    Close();
  } else {
    Log("Erreur n°" + std::to_string(Erreur) + " - " + MsgErreur);
    Timer1->SetEnabled(false);
  }
}

void TFMain::B_QuitterClick(TObject*) { Close(); }

void TFMain::FormClose(TObject*, TCloseAction&) {
  // Closed while the terminal is still in the transaction: it is told (EOT)
  // before the port goes, and the payment does not go on without us.
  if (LecteurCB1->EnCours()) LecteurCB1->CANCEL();
  ResultatJournal(Erreur_Generale);
  Ecriture_Reponse(Erreur_Generale);
  WriteTextFile(REPERTOIRE_COURANT + "\\" + "paiement.log", JournalMasque(Memo1->Lines().All()));
  // The program ends with its port open: the trace's last lines are written now.
  if (TRACE_LIGNE) TRACE_LIGNE->Flush();
}

std::string TFMain::ReponseEcrite() const { return MasqueCarte(Imprimable(LecteurCB1->Reponse())); }
std::string TFMain::FactureEcrite() const { return Imprimable(E_NumFacture->Text()); }

void TFMain::Ecriture_Reponse(std::int32_t code) {
  std::string texte = "erreur=" + std::to_string(code) + "\r\n";
  if (code <= 0) {
    const char stat = LecteurCB1->Stat();
    texte += stat == '\0' ? std::string("etat=7;;") : "etat=" + Imprimable(stat) + ";" + ReponseEcrite() + ";";
  } else if (code <= 10) {
    texte += kEtatsErreur[code - 1];
  }
  texte += "\r\n";
  if (!MSG.empty()) texte += "Msg=" + MSG + "\r\n";
  texte += "facture=" + FactureEcrite() + "\r\n";

  // Written whole or not at all; and when not, no earlier run's outcome may
  // pass for this one.
  const std::string fichier = FichierResultat();
  if (!ReplaceFileContent(fichier, texte)) RemoveFile(fichier);
}

// The driver's events, the closing of the window, and the two files closing
// leaves in the program directory: "resultat.paie" for the till and
// "paiement.log".

#include "files.h"
#include "fmain.h"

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

// The terminal's bytes go into line-based files: a control character (CR, LF,
// NUL …) becomes a blank, so it can neither add a line nor cut one.
std::string Imprimable(std::string texte) {
  for (char& c : texte)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return texte;
}

std::string Imprimable(char c) { return Imprimable(std::string(1, c)); }

// A terminal that keeps sending damaged copies would hold the till forever.
constexpr std::int32_t kCopiesRefuseesMax = 3;

}  // namespace

void TFMain::LecteurCB1Etape(TObject*, const std::string& EtapeTxt) { Log("Etape=" + EtapeTxt); }

void TFMain::LecteurCB1EndTransaction(TObject*) {
  if (LecteurCB1->Transaction() >= 2) {
    MSG = Imprimable(LecteurCB1->Stat()) + ";" + Imprimable(LecteurCB1->Reponse()) + ";";
    if (ModeAutomatique()) {
      Erreur_Generale = ERROR_OK;
      if (LecteurCB1->Stat() != '2') Close();
    }
    Log("Transaction finie=" + MSG);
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
  Ecriture_Reponse(Erreur_Generale);
  Memo1->Lines().SaveToFile(REPERTOIRE_COURANT + "\\" + "paiement.log");
}

void TFMain::Ecriture_Reponse(std::int32_t code) {
  std::string texte = "erreur=" + std::to_string(code) + "\r\n";
  if (code <= 0) {
    const char stat = LecteurCB1->Stat();
    texte += stat == '\0' ? std::string("etat=7;;") : "etat=" + Imprimable(stat) + ";" + Imprimable(LecteurCB1->Reponse()) + ";";
  } else if (code <= 10) {
    texte += kEtatsErreur[code - 1];
  }
  texte += "\r\n";
  if (!MSG.empty()) texte += "Msg=" + MSG + "\r\n";
  texte += "facture=" + E_NumFacture->Text() + "\r\n";

  // Written whole or not at all; and when not, no earlier run's outcome may
  // pass for this one.
  const std::string fichier = FichierResultat();
  if (!ReplaceFileContent(fichier, texte)) RemoveFile(fichier);
}

// The payment command: the request shown in the window becomes the driver's
// properties, is checked, and the driver connects and starts the exchange.

#include <algorithm>

#include "devise_table.h"
#include "files.h"
#include "fmain.h"
#include "ini_file.h"
#include "text_case.h"

void TFMain::Timer2Timer(TObject*) {
  // Switched off before the payment starts: a tick arriving while a refusal's message box is open
  // would otherwise start a second request.
  Timer2->SetEnabled(false);
  B_PayementClick(this);
}

// Each refusal returns before CONNECT, so the exchange starts only for a request that passed all
// checks. Properties set before a refusal stay in the driver.
void TFMain::B_PayementClick(TObject*) {
  Erreur_Generale = ERROR_OK;
  REPONSES_REFUSEES = 0;
  if (!SupprimeAncienResultat()) {
    Refuser(ERROR_ANCIEN_RESULTAT, "Impossible de supprimer l'ancien résultat", "Erreur de résultat !");
    return;
  }

  std::int32_t numCaisse = 0;
  if (!TryStrToInt(E_Numero->Text(), numCaisse)) {
    // An unreadable till number does not stop the payment: 0 goes to the driver and the log keeps
    // the trace.
    numCaisse = 0;
    Log("Erreur sur le N° de caisse");
  }
  LecteurCB1->SetNumCaisse(numCaisse);

  const double MONTANT_TEMP = StrToReel(E_Montant->Text());
  LecteurCB1->SetMontant(StrToReel(E_Montant->Text()));
  // The driver's own amount first, then the parsed one: a difference between the two lines shows
  // that the driver changed it.
  Log("Montant bouton=" + FloatToStr(LecteurCB1->Montant(), FVirgule));
  Log("Montant bouton=" + FloatToStr(MONTANT_TEMP, FVirgule));

  LecteurCB1->SetQueryRep(Check_Reponse->Checked());
  const std::string& mode = Combo_Mode->Text();
  // mode[0] needs a text. An empty one is refused further down, so an unknown type or currency is
  // reported first.
  if (!mode.empty()) LecteurCB1->SetMode(mode[0]);

  const auto& types = Combo_Type->Items();
  if (std::none_of(types.begin(), types.end(), [this](const std::string& t) { return SameText(Combo_Type->Text(), t); })) {
    Refuser(ERROR_TRANSMISSION, "Votre type de transaction est inconnu", "Erreur de transaction !");
    return;
  }
  // Only the first digit of the position is kept: position 2 gives '2', so the list must not grow
  // beyond ten entries.
  LecteurCB1->SetTypePaye(std::to_string(Combo_Type->ItemIndex())[0]);

  const std::string code = UpperCase(E_Code_txt->Text());
  int devise = 0;
  while (devise < NB_DEVISE && code != DEVISE_TEXTE[static_cast<std::size_t>(devise)]) ++devise;
  // The search stops at NB_DEVISE when no code matches. The index found also selects from
  // DEVISE_CHIFFRE, so both tables must keep the same order.
  if (devise == NB_DEVISE) {
    Refuser(ERROR_DEVISE, "Votre devise est inconnue", "Erreur de devise !");
    return;
  }
  LecteurCB1->SetDevise(DEVISE_CHIFFRE[static_cast<std::size_t>(devise)]);

  // Neither an empty mode nor an amount the frame cannot carry (the driver's
  // rule) reaches the terminal.
  if (mode.empty()) {
    Refuser(ERROR_MODE, "Votre mode de paiement est inconnu", "Erreur de mode !");
    return;
  }
  if (!MontantTientDansLaTrame(LecteurCB1->Montant())) {
    Refuser(ERROR_MONTANT, "Votre montant est invalide", "Erreur de montant !");
    return;
  }

  // The journal comes before CONNECT: a payment that cannot be recorded is not sent to the
  // terminal.
  if (!DemandeJournal()) {
    Refuser(ERROR_JOURNAL, "Impossible d'écrire le journal des paiements", "Erreur de journal !");
    return;
  }

  Log("Début de transaction");
  LecteurCB1->SetPrivee("");
  LecteurCB1->SetCaisse(true);
  LecteurCB1->CONNECT();
  LecteurCB1->START();
  // The outcome is not known here. It arrives in LecteurCB1EndTransaction or LecteurCB1Error,
  // where Timer1 is switched off again.
  Timer1->SetEnabled(true);
}

// A till that has to kill this program before the window closes must find no
// result rather than the previous customer's.
bool TFMain::SupprimeAncienResultat() {
  if (REPERTOIRE_COURANT.empty()) return true;
  return RemoveFile(FichierResultat());
}

void TFMain::Refuser(std::int32_t code, const std::string& texte, const std::string& titre) {
  Log(texte);
  TApplication* application = TApplication::Current();
  if (Visible() && application != nullptr) application->MessageBox(texte, titre);
  // Set before Close, because FormClose writes this code into the result file.
  Erreur_Generale = code;
  if (ModeAutomatique()) Close();
}

// Drops all but digits, '.' and ',', a minus sign included: "1 250,50 EUR" becomes "1250,50" and
// gives 1250.5. A text that still does not parse gives 0.
double TFMain::StrToReel(const std::string& text) const {
  std::string nombre;
  for (char c : text)
    if ((c >= '0' && c <= '9') || c == '.' || c == ',') nombre.push_back(c);
  if (nombre.empty()) nombre.push_back('0');
  // A '.' wins over a ',' as decimal separator, and only its first occurrence is replaced by
  // FVirgule.
  auto separateur = nombre.find('.');
  if (separateur == std::string::npos) separateur = nombre.find(',');
  if (separateur != std::string::npos) nombre[separateur] = FVirgule;
  double valeur = 0;
  return TryStrToFloat(nombre, FVirgule, valeur) ? valeur : 0;
}

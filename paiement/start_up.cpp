// Start-up of the window: default request, program directory, serial settings
// from "paiement.ini", and in automatic mode the request from the command line.

#include "devise_table.h"
#include "files.h"
#include "fmain.h"
#include "ini_file.h"
#include "masque_carte.h"
#include "text_case.h"

namespace {

// The executable's path up to its last separator, not counting the first
// character; empty when there is none.
std::string ProgramDirectory(const std::string& exeName) {
  for (std::size_t i = exeName.size(); i > 1; --i)
    if (exeName[i - 1] == '/' || exeName[i - 1] == '\\') return exeName.substr(0, i - 1);
  return {};
}

}  // namespace

void TFMain::FormCreate(TObject*) {
  IMAGE_ATTENTE = 1;
  Image1->LoadFromResourceName("compteur1");
  FVirgule = FloatToStr(1.1, formatDecimal_)[1];
  Erreur_Generale = ERROR_OK;
  E_Numero->SetText("1");
  E_Montant->SetText("0,00");
  Combo_devise->SetItemIndex(64);  // Euro
  Combo_deviseSelect(this);
  Combo_Mode->SetItemIndex(1);

  // The program's command line and path are the application's.
  TApplication* application = TApplication::Current();
  if (application == nullptr) return;
  REPERTOIRE_COURANT = ProgramDirectory(application->ExeName());

  // A settings file that cannot be read or made leaves the design values.
  const std::string settings = REPERTOIRE_COURANT + "\\" + "paiement.ini";
  ComPort1->SetStoredProps({TStoredProp::spBasic});
  if (FileExists(settings))
    ComPort1->LoadSettings(TStoreType::stIniFile, settings);
  else
    ComPort1->StoreSettings(TStoreType::stIniFile, settings);
  // The line trace, for the support technician: only "[Trace] Enabled=1"
  // in the settings file turns it on; the program never writes the section.
  // What the terminal sends goes into it with card numbers masked.
  std::string texte;
  if (ReadTextFile(settings, texte) && IniText(texte).Read("Trace", "Enabled") == "1") {
    TRACE_LIGNE = std::make_shared<LineTrace>(NativePath(REPERTOIRE_COURANT + "\\" + "paiement-trace.txt"),
                                              TraceFileStart::Create, "paiement " PAIEMENT_VERSION, MasqueFlux);
    ComPort1->SetTrace(TRACE_LIGNE);
  }

  // The folder's lock is held: a request without its outcome is no payment running.
  RepriseJournal();

  application->SetShowMainForm(true);
  if (application->ParamCount() == 0) return;  // interactive mode

  Check_Reponse->SetChecked(true);  // automatic mode always asks for the extended response
  GroupBox1->SetVisible(false);
  SetHeight(Height() - GroupBox1->Height());
  B_Payement->SetVisible(false);
  B_Quitter->SetVisible(true);
  E_Numero->SetText("");
  E_Montant->SetText("");
  Combo_Mode->SetItemIndex(-1);
  Combo_Type->SetItemIndex(-1);
  Combo_devise->SetItemIndex(-1);
  E_Code_txt->SetText("");
  E_Code->SetText("");

  for (int n = 1; n <= application->ParamCount(); ++n) {
    const std::string argument = LowerCase(application->ParamStr(n));
    const auto equals = argument.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = argument.substr(0, equals);
    const std::string value = argument.substr(equals + 1);
    if (key == "facture") {
      E_NumFacture->SetText(value);
    } else if (key == "numero") {
      E_Numero->SetText(value);
    } else if (key == "montant") {
      E_Montant->SetText(value);
    } else if (key == "mode" || key == "type") {
      // A value that is not a decimal integer is a position outside the list.
      TComboBox* list = key == "mode" ? Combo_Mode : Combo_Type;
      std::int32_t position = 0;
      if (TryStrToInt(value, position)) list->SetItemIndex(position);
    } else if (key == "devise") {
      E_Code_txt->SetText("");
      const std::string code = UpperCase(value);
      for (int i = 0; i < NB_DEVISE; ++i) {
        if (code == DEVISE_TEXTE[static_cast<std::size_t>(i)]) {
          Combo_devise->SetItemIndex(i);
          Combo_deviseSelect(this);
          break;
        }
      }
    }
  }
  Timer2->SetEnabled(true);
}

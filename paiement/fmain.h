#pragma once
// TFMain: paiement's one window. It shows the payment request, drives the
// card terminal through its driver LecteurCB1 over the port ComPort1, logs
// what happens in Memo1, and when it closes leaves the outcome for the till
// in "resultat.paie" and the log in "paiement.log", beside the program.
//
// Started with arguments (automatic mode) it hides the request group, pays
// by itself 100 ms after start-up and closes by itself when the payment is
// over; started without, the user fills the request and presses "paiement".
// The request group's visibility is the mode: hidden means automatic.
//
// The window is made inside an application (TApplication): its command line
// and executable path are the program's. Everything runs on the event loop's
// thread, driver events included.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "com_port.h"
#include "controls.h"
#include "forms.h"
#include "journal_paiement.h"
#include "lecteur_cb.h"
#include "number_format.h"
#include "timer.h"

// The result code of a payment refused because the previous "resultat.paie"
// could not be removed: the till would otherwise read it as this payment's.
constexpr std::int32_t ERROR_ANCIEN_RESULTAT = 11;
// The same code for a payment refused because its request could not be put
// in the payment journal: a payment the journal does not know of could be
// charged twice.
constexpr std::int32_t ERROR_JOURNAL = 11;

class TFMain : public TForm {
 public:
  // `decimalSeparator` is the one of the user's number formatting, `horloge`
  // the journal's clocks; headless code and tests choose them.
  explicit TFMain(TComponent* AOwner, char decimalSeparator = PlatformDecimalSeparator(), THorloge horloge = {});
  ~TFMain() override;

  TButton* B_Quitter;
  TButton* B_Payement;
  TCheckBox* Check_Reponse;
  TComboBox* Combo_devise;
  TComboBox* Combo_Type;
  TComboBox* Combo_Mode;
  TComPort* ComPort1;
  TEdit* E_NumFacture;
  TEdit* E_Code_txt;
  TEdit* E_Code;
  TEdit* E_Numero;
  TEdit* E_Montant;
  TGroupBox* GroupBox1;
  TGroupBox* GroupBox2;
  TImage* Image1;
  TLabel* Label2;
  TLabel* L_Numero;
  TLabel* L_Montant;
  TLabel* L_Devise;
  TLabel* L_Type;
  TLabel* L_Mode;
  TMemo* Memo1;
  TPanel* Panel1;
  TLecteurCB* LecteurCB1;
  TTimer* Timer1;
  TTimer* Timer2;

  void B_PayementClick(TObject* Sender);
  void B_QuitterClick(TObject* Sender);
  void Combo_deviseSelect(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& CloseAction);
  void FormCreate(TObject* Sender);
  void LecteurCB1EndTransaction(TObject* Sender);
  void LecteurCB1Error(TObject* Sender, std::int32_t Erreur, const std::string& MsgErreur);
  void LecteurCB1Etape(TObject* Sender, const std::string& EtapeTxt);
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);

  // State, read-only, for tools that watch the window and for tests.
  std::int32_t ErreurGenerale() const { return Erreur_Generale; }
  char Virgule() const { return FVirgule; }
  const std::string& RepertoireCourant() const { return REPERTOIRE_COURANT; }
  std::int32_t ImageAttente() const { return IMAGE_ATTENTE; }

 private:
  void CreerComposants();
  bool ModeAutomatique() const { return !GroupBox1->Visible(); }
  std::string FichierResultat() const { return REPERTOIRE_COURANT + "\\" + "resultat.paie"; }
  // Removes the previous run's result; false when one is left.
  bool SupprimeAncienResultat();
  void Log(const std::string& line) { Memo1->Lines().Add(line); }
  void Refuser(std::int32_t code, const std::string& texte, const std::string& titre);
  void Ecriture_Reponse(std::int32_t code);
  // The terminal's response text and the invoice as files may hold them.
  std::string ReponseEcrite() const;
  std::string FactureEcrite() const;
  double StrToReel(const std::string& text) const;

  // The payment journal (fmain_journal.cpp).
  std::string CheminJournal(const std::string& fichier) const { return REPERTOIRE_COURANT + "\\" + fichier; }
  // At start: a request of an earlier run left without its outcome is marked
  // and the cashier warned.
  void RepriseJournal();
  // The request's line, on the disk before the payment goes on; false when it is not.
  bool DemandeJournal();
  // The outcome's line of the payment under way, with `code` as its result.
  void ResultatJournal(std::int32_t code);

  char formatDecimal_;  // the separator of the platform's number formatting
  char FVirgule = '.';
  std::int32_t Erreur_Generale = ERROR_OK;

  // The window unit's state: one window per program run.
  std::string MSG;                  // last transaction summary or driver error text
  std::int32_t IMAGE_ATTENTE = 1;   // animation picture shown, 1 … 12
  std::string REPERTOIRE_COURANT;   // program directory, without a trailing separator
  std::int32_t REPONSES_REFUSEES = 0;  // automatic mode: copies of the response refused in this payment
  std::shared_ptr<LineTrace> TRACE_LIGNE;  // the port's line trace, when it is on

  // The payment under way in the journal, from its "demande" to its "resultat".
  struct TPaiementJournal {
    TDemandeJournal demande;
    std::string fichier;  // the file of its "demande"
    std::chrono::steady_clock::time_point debut;
    bool acquittee = false;  // the terminal acknowledged the request frame
    bool reponse = false;    // its response frame was accepted
    bool erreur = false;     // a driver error ended it
  };
  THorloge HORLOGE;
  std::optional<TPaiementJournal> PAIEMENT_JOURNAL;
};

// TFMain: the window's design (controls, captions, lists, sizes, tab order,
// components), the currency choice and the waiting animation. Start-up is
// in start_up.cpp, the payment command in payment_command.cpp, the driver's
// events and the files written on closing in result_report.cpp.

#include "fmain.h"

#include "control_ids.h"
#include "devise_table.h"
#include "port_com.h"

namespace {

// The position in this list is the index Combo_Mode reports, and it matches the leading character
// only up to 9: index 10 is "A- carte Accord" and index 11 is "C- Chéque". Index 0 is the one
// CreerComposants preselects.
const std::vector<std::string> kModes = {
    "0-Indifférent",    "1-carte bancaire", "2-carte american express", "3-carte Aurore",
    "4-autre carte Aurore", "5-carte Cofinoga", "6-carte Diners Club", "7-carte Pass",
    "8- carte Franfinance", "9- JCB",           "A- carte Accord",          "C- Chéque",
    "F- carte Finaref", "P- autre carte Pinault-Printemps-Redoute", "O-Moneo", "U-CUP"};

const std::vector<std::string> kTypes = {"achat", "remboursement", "annulation", "duplicata"};

// Copies the labels in table order, so that an item's index in Combo_devise is also its index in
// DEVISE_CHIFFRE and DEVISE_TEXTE. Combo_deviseSelect relies on this: sorting or filtering the
// list here would put another currency's codes in the boxes.
std::vector<std::string> Devises() {
  std::vector<std::string> items;
  for (const auto& libelle : DEVISE_LIBELLE) items.emplace_back(libelle);
  return items;
}

// Hands the control back with its own type, so one expression can create it, place it and assign
// it to its member. Positions are relative to `parent`, which may differ from the owner given to
// the constructor.
template <typename T>
T* Place(T* control, TWinControl* parent, int id, int left, int top, int width, int height) {
  control->SetParent(parent);
  control->SetControlId(id);
  control->SetBounds(left, top, width, height);
  return control;
}

// Takes the top of the row, as the fields do, and lowers the text by 4 to centre it on a field 23
// high: in the row at 34 the label covers 38 to 53 and its field 34 to 57, both centred on 45.5.
TLabel* Label(TComponent* owner, TWinControl* parent, int id, const std::string& caption, int left, int top,
              int width) {
  auto* label = Place(new TLabel(owner), parent, id, left, top + 4, width, 15);
  label->SetCaption(caption);
  return label;
}

}  // namespace

// The components must exist before FormCreate runs, and formatDecimal_ must be set before
// CreerComposants, which passes it to the driver.
TFMain::TFMain(TComponent* AOwner, char decimalSeparator, THorloge horloge)
    : TForm(AOwner), formatDecimal_(decimalSeparator), HORLOGE(std::move(horloge)) {
  CreerComposants();
  FormCreate(this);
}

TFMain::~TFMain() {
  // Port and driver go first, while the handlers they call are intact.
  DestroyComponents();
}

// Gives the control, port, driver and timer pointers their values; until it has run they are
// uninitialised. Each container is created before the controls placed in it. The heights add up to
// the window's: 144 for the request, 205 for the middle and 50 for the bar make 399.
void TFMain::CreerComposants() {
  SetName("FMain");
  SetCaption("Programme de paiement");
  SetBounds(295, 137, 560, 399);
  SetOnClose(TCloseEvent(this, &TFMain::FormClose));

  // The request group: four rows across the top.
  GroupBox1 = Place(new TGroupBox(this), this, FMainId::GroupBox1, 0, 0, 560, 144);
  GroupBox1->SetCaption("Mode de paiement");
  GroupBox1->SetAlign(TAlign::alTop);
  // Rows are 30 apart and most fields 23 high, which leaves a gap of 7.
  constexpr int row1 = 4, row2 = 34, row3 = 64, row4 = 94;

  L_Mode = Label(this, GroupBox1, FMainId::L_Mode, "Mode", 8, row1, 48);
  Combo_Mode = Place(new TComboBox(this), GroupBox1, FMainId::Combo_Mode, 60, row1, 219, 23);
  Combo_Mode->SetItems(kModes);
  Combo_Mode->SetItemIndex(0);
  L_Montant = Label(this, GroupBox1, FMainId::L_Montant, "Montant", 290, row1, 50);
  // Spans the first two rows to hold the large font: from 4, a height of 59 ends at 63, just above
  // the third row at 64.
  E_Montant = Place(new TEdit(this), GroupBox1, FMainId::E_Montant, 342, row1, 197, 59);
  E_Montant->SetFontHeight(33);
  E_Montant->SetMaxLength(9);

  L_Devise = Label(this, GroupBox1, FMainId::L_Devise, "Devise", 8, row2, 48);
  Combo_devise = Place(new TComboBox(this), GroupBox1, FMainId::Combo_devise, 60, row2, 152, 23);
  // Unlike the mode and the type, no currency is preselected here.
  Combo_devise->SetItems(Devises());
  E_Code = Place(new TEdit(this), GroupBox1, FMainId::E_Code, 216, row2, 34, 23);
  E_Code_txt = Place(new TEdit(this), GroupBox1, FMainId::E_Code_txt, 254, row2, 35, 23);

  L_Numero = Label(this, GroupBox1, FMainId::L_Numero, "Numero de caisse ", 8, row3, 100);
  E_Numero = Place(new TEdit(this), GroupBox1, FMainId::E_Numero, 118, row3, 40, 23);
  E_Numero->SetMaxLength(2);
  Label2 = Label(this, GroupBox1, FMainId::Label2, "Numéro de facture :", 172, row3, 110);
  E_NumFacture = Place(new TEdit(this), GroupBox1, FMainId::E_NumFacture, 290, row3, 80, 23);
  E_NumFacture->SetText("E_NumFacture");

  L_Type = Label(this, GroupBox1, FMainId::L_Type, "Type :", 8, row4, 48);
  Combo_Type = Place(new TComboBox(this), GroupBox1, FMainId::Combo_Type, 60, row4, 110, 23);
  Combo_Type->SetItems(kTypes);
  Combo_Type->SetItemIndex(0);
  // The box is 19 high against 23 for the list beside it, so 2 more on top centres both on the
  // same line.
  Check_Reponse = Place(new TCheckBox(this), GroupBox1, FMainId::Check_Reponse, 190, row4 + 2, 90, 19);
  Check_Reponse->SetCaption("Reponse");

  for (TComboBox* list : {Combo_Mode, Combo_Type, Combo_devise}) list->SetAutoComplete(true);
  int order = 0;
  // The keyboard order is the order of this list, numbered 0 to 8, not the layout's: the type
  // comes second although it sits on the last row. A new field takes its place in the list, and
  // the later ones shift by themselves.
  for (TControl* control : std::initializer_list<TControl*>{Combo_Mode, Combo_Type, Combo_devise, E_Montant, E_Numero,
                                                             Check_Reponse, E_Code, E_Code_txt, E_NumFacture})
    control->SetTabOrder(order++);

  // The bottom bar with the two buttons.
  Panel1 = Place(new TPanel(this), this, FMainId::Panel1, 0, 349, 560, 50);
  Panel1->SetAlign(TAlign::alBottom);
  B_Payement = Place(new TButton(this), Panel1, FMainId::B_Payement, 8, 8, 131, 34);
  B_Payement->SetCaption("paiement");
  B_Quitter = Place(new TButton(this), Panel1, FMainId::B_Quitter, 413, 8, 139, 34);
  B_Quitter->SetCaption("Quitter");
  // Without a left anchor the button keeps its width and its distance to the right edge when the
  // bar widens: 413 + 139 = 552, so 8 from the edge at 560.
  B_Quitter->SetAnchors(akTop | akRight);

  // Between them: the animation along the right edge, the log in the rest.
  Image1 = Place(new TImage(this), this, FMainId::Image1, 360, 144, 200, 205);
  Image1->SetAlign(TAlign::alRight);
  GroupBox2 = Place(new TGroupBox(this), this, FMainId::GroupBox2, 0, 144, 360, 205);
  GroupBox2->SetCaption("Log");
  // Takes what the aligned neighbours leave, at the design size 560 - 200 = 360 wide and 399 - 144
  // - 50 = 205 high.
  GroupBox2->SetAlign(TAlign::alClient);
  Memo1 = Place(new TMemo(this), GroupBox2, FMainId::Memo1, 0, 0, 348, 182);
  Memo1->SetAlign(TAlign::alClient);
  Memo1->Lines().Add("");

  // These numbers order the containers within the window, apart from the numbers given above to
  // the fields inside GroupBox1.
  GroupBox1->SetTabOrder(0);
  GroupBox2->SetTabOrder(1);
  Panel1->SetTabOrder(2);
  SetActiveControl(Combo_Mode);

  B_Payement->SetOnClick(TNotifyEvent(this, &TFMain::B_PayementClick));
  B_Quitter->SetOnClick(TNotifyEvent(this, &TFMain::B_QuitterClick));
  Combo_devise->SetOnSelect(TNotifyEvent(this, &TFMain::Combo_deviseSelect));

  ComPort1 = new TComPort(this);
  ComPort1->SetName("ComPort1");  // the section of paiement.ini
  // Set before the driver receives the port, so the restricted opener is already in place when the
  // driver starts to work with it.
  ComPort1->SetLineOpener(PortsComSeulement(OpenPlatformSerialLine));
  LecteurCB1 = new TLecteurCB(this, formatDecimal_);
  LecteurCB1->SETCOMPORT(ComPort1);  // COM1, 1200 bits/s, 7 data bits, even parity checked, 1 stop bit
  // Comes after SETCOMPORT, which sets the line up, so that this choice has the last word.
  ComPort1->FlowControl().SetFlowControl(TFlowControl::fcNone);
  LecteurCB1->SetOnError(TDoErrorEvent(this, &TFMain::LecteurCB1Error));
  LecteurCB1->SetOnEndTransaction(TNotifyEvent(this, &TFMain::LecteurCB1EndTransaction));
  LecteurCB1->SetOnEtape(TDoEtape(this, &TFMain::LecteurCB1Etape));

  Timer1 = new TTimer(this);
  // Both timers are created stopped, so no handler runs on a half-built window. At 200 ms a
  // picture, the twelve pictures of Timer1's animation take 2.4 s.
  Timer1->SetEnabled(false);
  Timer1->SetInterval(200);
  Timer1->SetOnTimer(TNotifyEvent(this, &TFMain::Timer1Timer));
  Timer2 = new TTimer(this);
  Timer2->SetEnabled(false);
  Timer2->SetInterval(100);
  Timer2->SetOnTimer(TNotifyEvent(this, &TFMain::Timer2Timer));
}

void TFMain::Combo_deviseSelect(TObject*) {
  const int i = Combo_devise->ItemIndex();
  // With no selection the index is negative; the codes already shown then stay, and the tables are
  // not read out of range.
  if (i < 0 || i >= NB_DEVISE) return;
  E_Code->SetText(std::to_string(DEVISE_CHIFFRE[static_cast<std::size_t>(i)]));
  E_Code_txt->SetText(std::string(DEVISE_TEXTE[static_cast<std::size_t>(i)]));
}

// Counts before it loads: from the initial 1 the first tick shows "compteur2", and after
// "compteur12" the count reaches 13 and goes back to 1.
void TFMain::Timer1Timer(TObject*) {
  if (++IMAGE_ATTENTE > 12) IMAGE_ATTENTE = 1;
  Image1->LoadFromResourceName("compteur" + std::to_string(IMAGE_ATTENTE));
}

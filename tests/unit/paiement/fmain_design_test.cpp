// The window's make-up: captions, lists, sizes, tab order, the currency
// choice and the waiting animation.

#include <set>

#include "control_ids.h"
#include "paiement_rig.h"

namespace {

using Lines = std::vector<std::string>;

// Builds the payment window headless and compares it with fixed expectations: its texts and lists,
// its geometry, its tab order and control ids, then what a currency choice and the waiting timer
// change in it. Every test makes its own PaiementRig, so no state passes from one to the next and
// timers run on the rig's virtual time. Geometry goes through OnForm into Box values, which
// compare in one step and print readably when they differ. The cashier's actions are played with
// the controls' User... calls, and the result is read back from the window.
struct Box {
  int left, top, width, height;
  bool operator==(const Box&) const = default;
};

// GoogleTest picks this up to print a Box in a failure message: Box{0, 144, 360, 205} reads "0,144
// 360x205" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << b.left << "," << b.top << " " << b.width << "x" << b.height;
}

// Positions are counted from the form, not from the parent control, so controls in different
// groups can be compared: Memo1 is expected at top 161 though its group starts at 144, that is 17
// below the group's edge.
Box OnForm(const TControl* c) { return {c->FormLeft(), c->FormTop(), c->Width(), c->Height()}; }

TEST(FMainDesign, CaptionsAndLists) {
  PaiementRig rig;
  TFMain& f = *rig.FMain;
  EXPECT_EQ(f.Caption(), "Programme de paiement");
  EXPECT_EQ(f.GroupBox1->Caption(), "Mode de paiement");
  EXPECT_EQ(f.GroupBox2->Caption(), "Log");
  EXPECT_EQ(f.B_Payement->Caption(), "paiement");
  EXPECT_EQ(f.B_Quitter->Caption(), "Quitter");
  EXPECT_EQ(f.Check_Reponse->Caption(), "Reponse");
  // Captions are compared to the character: the blank after "caisse" belongs to the expected text.
  EXPECT_EQ((Lines{f.L_Mode->Caption(), f.L_Montant->Caption(), f.L_Devise->Caption(), f.L_Numero->Caption(),
                   f.Label2->Caption(), f.L_Type->Caption()}),
            (Lines{"Mode", "Montant", "Devise", "Numero de caisse ", "Numéro de facture :", "Type :"}));
  EXPECT_EQ(f.Combo_Mode->Items(),
            (Lines{"0-Indifférent", "1-carte bancaire", "2-carte american express", "3-carte Aurore",
                   "4-autre carte Aurore", "5-carte Cofinoga", "6-carte Diners Club", "7-carte Pass",
                   "8- carte Franfinance", "9- JCB", "A- carte Accord", "C- Chéque", "F- carte Finaref",
                   "P- autre carte Pinault-Printemps-Redoute", "O-Moneo", "U-CUP"}));
  EXPECT_EQ(f.Combo_Type->Items(), (Lines{"achat", "remboursement", "annulation", "duplicata"}));
  // ASSERT stops the test here, because the loop below indexes up to 184 and would read past the
  // end of a shorter list.
  ASSERT_EQ(f.Combo_devise->Items().size(), 185u);
  for (std::size_t i = 0; i < 185; ++i) EXPECT_EQ(f.Combo_devise->Items()[i], DEVISE_LIBELLE[i]);
  // The two ends are also written out, so that a change made alike to the list and to
  // DEVISE_LIBELLE still shows. The leading blank is part of the first entry.
  EXPECT_EQ(f.Combo_devise->Items()[0], " Dollar des États-Unis");
  EXPECT_EQ(f.Combo_devise->Items()[184], "Zloty");
  EXPECT_EQ(f.E_Montant->MaxLength(), 9);
  EXPECT_EQ(f.E_Numero->MaxLength(), 2);
  EXPECT_EQ(f.E_NumFacture->MaxLength(), 0);
  EXPECT_EQ(f.E_Montant->FontHeight(), 33);
  // A fresh log holds one empty line, not zero lines.
  EXPECT_EQ(f.Memo1->Lines().All(), Lines{""});
  EXPECT_EQ(f.Timer1->Interval(), 200u);
  EXPECT_FALSE(f.Timer1->Enabled());
  EXPECT_EQ(f.Timer2->Interval(), 100u);
  EXPECT_EQ(f.ComPort1->Name(), "ComPort1");
  EXPECT_EQ(f.LecteurCB1->Comport(), f.ComPort1);
}

TEST(FMainDesign, LayoutAndItsAutomaticModeHeight) {
  PaiementRig interactive;
  TFMain& f = *interactive.FMain;
  // The parts below add up to this size: 144 + 205 + 50 = 399 high, and 360 + 200 = 560 wide.
  EXPECT_EQ((Box{f.Left(), f.Top(), f.Width(), f.Height()}), (Box{295, 137, 560, 399}));
  EXPECT_EQ(OnForm(f.GroupBox1), (Box{0, 0, 560, 144}));
  EXPECT_EQ(OnForm(f.Panel1), (Box{0, 349, 560, 50}));
  EXPECT_EQ(OnForm(f.Image1), (Box{360, 144, 200, 205}));
  EXPECT_EQ(OnForm(f.GroupBox2), (Box{0, 144, 360, 205}));
  EXPECT_EQ(OnForm(f.Memo1), (Box{6, 161, 348, 182}));  // fills the group inside its frame
  EXPECT_EQ(OnForm(f.B_Payement), (Box{8, 357, 131, 34}));
  EXPECT_EQ(OnForm(f.B_Quitter), (Box{413, 357, 139, 34}));
  EXPECT_EQ(OnForm(f.Combo_Mode).width, 219);
  EXPECT_EQ(OnForm(f.Combo_devise).width, 152);
  EXPECT_EQ(OnForm(f.Combo_Type).width, 110);
  // Only the size counts here; the zeros stand in for a position that is not checked.
  EXPECT_EQ((Box{0, 0, OnForm(f.E_Montant).width, OnForm(f.E_Montant).height}), (Box{0, 0, 197, 59}));

  // The user widens the window: the log and the bar follow, "Quitter" keeps to the right.
  f.UserResized(700, 450);
  // The window grew by 140 and 51, and the group takes both: 360 + 140 = 500, 205 + 51 = 256. The
  // picture keeps its width of 200 and moves right instead.
  EXPECT_EQ(OnForm(f.GroupBox2), (Box{0, 144, 500, 256}));
  EXPECT_EQ(OnForm(f.Image1), (Box{500, 144, 200, 256}));
  EXPECT_EQ(OnForm(f.B_Quitter), (Box{553, 408, 139, 34}));

  // One argument is enough for automatic mode. The input group, 144 high, is hidden, so the height
  // falls to 399 - 144 = 255 and everything below moves up by 144.
  PaiementRig automatic({"montant=1"});
  TFMain& a = *automatic.FMain;
  EXPECT_EQ(a.Height(), 255);
  EXPECT_FALSE(a.GroupBox1->Visible());
  EXPECT_FALSE(a.Combo_Mode->IsVisible());
  EXPECT_EQ(OnForm(a.GroupBox2), (Box{0, 0, 360, 205}));
  EXPECT_EQ(OnForm(a.Image1), (Box{360, 0, 200, 205}));
  EXPECT_EQ(OnForm(a.Panel1), (Box{0, 205, 560, 50}));
}

TEST(FMainDesign, TabOrderAndFocusStartInTheModeList) {
  PaiementRig rig;
  TFMain& f = *rig.FMain;
  // Pointers are compared in sequence, so an added, missing or swapped tab stop fails the test.
  const std::vector<TControl*> expected{f.Combo_Mode, f.Combo_Type, f.Combo_devise, f.E_Montant,
                                        f.E_Numero,   f.Check_Reponse, f.E_Code,     f.E_Code_txt,
                                        f.E_NumFacture, f.Memo1,       f.B_Payement, f.B_Quitter};
  EXPECT_EQ(f.TabSequence(), expected);
  EXPECT_EQ(f.ActiveControl(), f.Combo_Mode);
}

TEST(FMainDesign, EveryControlHasItsOwnId) {
  PaiementRig rig;
  TFMain& f = *rig.FMain;
  const std::pair<TControl*, int> controls[] = {
      {f.Combo_Mode, FMainId::Combo_Mode},     {f.Combo_Type, FMainId::Combo_Type},
      {f.Combo_devise, FMainId::Combo_devise}, {f.E_Montant, FMainId::E_Montant},
      {f.E_Numero, FMainId::E_Numero},         {f.Check_Reponse, FMainId::Check_Reponse},
      {f.E_Code, FMainId::E_Code},             {f.E_Code_txt, FMainId::E_Code_txt},
      {f.E_NumFacture, FMainId::E_NumFacture}, {f.Memo1, FMainId::Memo1},
      {f.B_Payement, FMainId::B_Payement},     {f.B_Quitter, FMainId::B_Quitter},
      {f.Image1, FMainId::Image1},             {f.GroupBox1, FMainId::GroupBox1},
      {f.GroupBox2, FMainId::GroupBox2},       {f.Panel1, FMainId::Panel1},
      {f.L_Mode, FMainId::L_Mode},             {f.L_Montant, FMainId::L_Montant},
      {f.L_Devise, FMainId::L_Devise},         {f.L_Numero, FMainId::L_Numero},
      {f.Label2, FMainId::Label2},             {f.L_Type, FMainId::L_Type}};
  // A set keeps one copy of equal ids, so its size matches the table's only when no two controls
  // share an id.
  std::set<int> ids;
  for (const auto& [control, id] : controls) {
    EXPECT_EQ(control->ControlId(), id);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), std::size(controls));
  EXPECT_FALSE(ids.count(1) || ids.count(2));  // IDOK and IDCANCEL belong to the dialog manager
}

TEST(FMainDesign, ChoosingACurrencyFillsBothCodeFields) {
  PaiementRig rig;
  TFMain& f = *rig.FMain;
  f.Combo_devise->UserSelected(0);
  EXPECT_EQ(f.E_Code->Text(), "840");
  EXPECT_EQ(f.E_Code_txt->Text(), "USD");
  // The index is the position in the list, and the comparison is case-sensitive: "Kwa" is expected
  // in just these letters.
  f.Combo_devise->UserSelected(86);
  EXPECT_EQ(f.E_Code->Text(), "894");
  EXPECT_EQ(f.E_Code_txt->Text(), "Kwa");
  f.Combo_devise->UserSelected(64);
  EXPECT_EQ(f.E_Code->Text(), "978");
  EXPECT_EQ(f.E_Code_txt->Text(), "EUR");
  // The user may type over a code afterwards; the list does not follow.
  f.E_Code_txt->UserSetText("USD");
  EXPECT_EQ(f.Combo_devise->Text(), "Euro");
}

TEST(FMainDesign, TheAnimationTurnsFromPictureTwoAndWrapsAfterTwelve) {
  PaiementRig rig;
  TFMain& f = *rig.FMain;
  std::vector<std::string> shown;
  f.Timer1->SetEnabled(true);
  // Each step is exactly one Timer1 interval, so one picture change. Ticks 1 to 11 show pictures 2
  // to 12, tick 12 wraps to 1, and tick 13 proves that the turn goes on.
  for (int tick = 0; tick < 13; ++tick) {
    rig.loop.AdvanceBy(std::chrono::milliseconds(200));
    shown.push_back(f.Image1->PictureName());
  }
  EXPECT_EQ(shown, (Lines{"compteur2", "compteur3", "compteur4", "compteur5", "compteur6", "compteur7", "compteur8",
                          "compteur9", "compteur10", "compteur11", "compteur12", "compteur1", "compteur2"}));
  f.Timer1->SetEnabled(false);
  // One second is five intervals: a timer still running would have reached picture 7.
  rig.loop.AdvanceBy(std::chrono::seconds(1));
  EXPECT_EQ(f.Image1->PictureName(), "compteur2");  // stopping leaves the picture
  EXPECT_EQ(f.ImageAttente(), 2);
}

}  // namespace

// Controls headless: what the program sets, what the user does, and how a
// container places its children.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "controls.h"
#include "forms.h"

namespace {

using Lines = std::vector<std::string>;

// Works the controls without a window: setters stand for the program, and the methods beginning
// with User stand for the user. The two differ on purpose, since typing may be completed or cut to
// a length and a choice from a list raises an event. The layout tests place children in a form,
// then resize it or hide a child and compare the new positions.
TEST(ComboBox, ItemIndexAndTextStayInStep) {
  TComponent root(nullptr);
  auto* list = new TComboBox(&root);
  list->SetItems({"achat", "remboursement", "annulation"});
  EXPECT_EQ(list->ItemIndex(), -1);
  list->SetItemIndex(1);
  EXPECT_EQ(list->Text(), "remboursement");
  list->SetItemIndex(3);  // outside the list: nothing changes
  list->SetItemIndex(-2);
  EXPECT_EQ(list->ItemIndex(), 1);
  list->SetText("ANNULATION");  // the item it names, whatever the case
  EXPECT_EQ(list->ItemIndex(), 2);
  // The index comes from a comparison that ignores case, but the text stays as the program wrote
  // it and does not take the item's spelling.
  EXPECT_EQ(list->Text(), "ANNULATION");
  list->SetText("vente");
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->Text(), "vente");
  // Selects an item first, so that the -1 after it has a text to clear.
  list->SetItemIndex(0);
  list->SetItemIndex(-1);  // no selection shows no text
  EXPECT_EQ(list->Text(), "");
}

TEST(ComboBox, TypedTextIsCompletedToTheFirstItemBeginningWithIt) {
  const struct {
    std::string typed;
    // Whether the text got longer. Completing after a deletion would put the deleted letters
    // straight back.
    bool grew;
    std::string text;
    int index;
    // What UserTyped returns, the length of the typed part without the completion: "AN" becomes
    // "annulation" and gives 2.
    std::size_t typedLength;
  } cases[] = {
      {"a", true, "achat", 0, 1},          {"AN", true, "annulation", 2, 2}, {"r", true, "remboursement", 1, 1},
      {"an", false, "an", -1, 2},          // deleting: no completion
      {"z", true, "z", -1, 1},             {"", true, "", -1, 0},
      {"achat", true, "achat", 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TComponent root(nullptr);
    auto* list = new TComboBox(&root);
    // "AN" begins both of the last two items, and the earlier one, at index 2, wins.
    list->SetItems({"achat", "remboursement", "annulation", "annulation partielle"});
    list->SetAutoComplete(true);
    int selections = 0;
    list->SetOnSelect(TNotifyEvent([&](TObject*) { ++selections; }));
    EXPECT_EQ(list->UserTyped(c.typed, c.grew), c.typedLength);
    EXPECT_EQ(list->Text(), c.text);
    EXPECT_EQ(list->ItemIndex(), c.index);
    EXPECT_EQ(selections, 0);  // typing is no choice from the list
  }
}

TEST(ComboBox, WithoutAutoCompleteTypedTextStaysAsTyped) {
  TComponent root(nullptr);
  auto* list = new TComboBox(&root);
  list->SetItems({"achat"});
  list->UserTyped("a", true);
  EXPECT_EQ(list->Text(), "a");
  EXPECT_EQ(list->ItemIndex(), -1);
}

TEST(ComboBox, ChoosingAnItemRaisesOnSelect) {
  TComponent root(nullptr);
  auto* list = new TComboBox(&root);
  list->SetItems({"Roumanie", "ROUMANIE"});
  std::vector<int> chosen;
  list->SetOnSelect(TNotifyEvent([&](TObject*) { chosen.push_back(list->ItemIndex()); }));
  list->UserSelected(1);  // the chosen position, though an earlier item reads alike
  // A position outside the list raises no event and leaves the earlier choice in place.
  list->UserSelected(5);
  EXPECT_EQ(chosen, std::vector<int>{1});
  EXPECT_EQ(list->Text(), "ROUMANIE");
}

TEST(Edit, MaxLengthLimitsTheUserNotTheProgram) {
  TComponent root(nullptr);
  auto* edit = new TEdit(&root);
  edit->SetMaxLength(9);
  edit->UserSetText("1234567890");
  // The user's ten characters are cut to nine, while the thirteen set by the program below stay
  // whole.
  EXPECT_EQ(edit->Text(), "123456789");
  edit->SetText("1234567890123");
  EXPECT_EQ(edit->Text(), "1234567890123");
}

TEST(Memo, LinesAreSavedWithCrLfAndTheUsersEditsKept) {
  TComponent root(nullptr);
  auto* memo = new TMemo(&root);
  memo->Lines().Add("");
  memo->Lines().Add("Début");
  // Text puts CR LF between lines and none after the last. The empty first line shows only as the
  // leading CR LF.
  EXPECT_EQ(memo->Lines().Text(), "\r\nDébut");
  // The user's text is split into lines again, so the Add that follows goes after the user's line
  // instead of restoring the old list.
  memo->UserSetText("\r\nDébut\r\najouté");
  memo->Lines().Add("fin");
  EXPECT_EQ(memo->Lines().All(), (Lines{"", "Début", "ajouté", "fin"}));
  const std::string path = ::testing::TempDir() + "memo-test.log";
  ASSERT_TRUE(memo->Lines().SaveToFile(path));
  std::ifstream in(path, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Unlike Text, the saved file ends each line with CR LF, the last one too.
  EXPECT_EQ(saved, "\r\nDébut\r\najouté\r\nfin\r\n");
  std::remove(path.c_str());
  EXPECT_FALSE(memo->Lines().SaveToFile(::testing::TempDir() + "no-such-folder/memo.log"));
}

TEST(Layout, AlignedChildrenShareTheClientAreaAnchoredOnesFollowTheirEdges) {
  TComponent root(nullptr);
  auto* form = new TForm(&root);
  form->SetBounds(0, 0, 400, 300);
  auto* top = new TPanel(&root);
  top->SetParent(form);
  // The width of 10 is there to be overridden: a control aligned to the top takes the full width
  // and keeps its height of 100.
  top->SetBounds(0, 0, 10, 100);
  top->SetAlign(TAlign::alTop);
  auto* bottom = new TPanel(&root);
  bottom->SetParent(form);
  bottom->SetHeight(40);
  bottom->SetAlign(TAlign::alBottom);
  auto* right = new TPanel(&root);
  right->SetParent(form);
  right->SetWidth(50);
  right->SetAlign(TAlign::alRight);
  auto* client = new TGroupBox(&root);
  client->SetParent(form);
  client->SetAlign(TAlign::alClient);
  auto* button = new TButton(&root);
  button->SetParent(bottom);
  button->SetBounds(300, 5, 90, 30);
  // The anchors hold the distances that the bounds just set give in a panel 400 wide: 400 - (300 +
  // 90) leaves 10 to the right edge.
  button->SetAnchors(akTop | akRight);
  auto* stretched = new TEdit(&root);
  stretched->SetParent(client);
  stretched->SetBounds(10, 10, 100, 20);
  stretched->SetAnchors(akLeft | akTop | akRight | akBottom);

  // Positions are counted from the form and not from the parent, so children of different
  // containers can be compared directly.
  auto bounds = [](const TControl* c) { return std::vector<int>{c->FormLeft(), c->FormTop(), c->Width(), c->Height()}; };
  EXPECT_EQ(bounds(top), (std::vector<int>{0, 0, 400, 100}));
  EXPECT_EQ(bounds(bottom), (std::vector<int>{0, 260, 400, 40}));
  // Top and bottom take the full width first, which leaves 300 - 100 - 40 = 160 in height for the
  // right panel and, beside it, 400 - 50 = 350 in width for the client.
  EXPECT_EQ(bounds(right), (std::vector<int>{350, 100, 50, 160}));
  EXPECT_EQ(bounds(client), (std::vector<int>{0, 100, 350, 160}));
  // The group starts at 0, 100 and the edit at 10, 10 within it. The remaining 6 across and 17
  // down are the group's frame.
  EXPECT_EQ(bounds(stretched), (std::vector<int>{16, 127, 100, 20}));  // inside the group's frame

  form->UserResized(500, 320);
  EXPECT_EQ(bounds(client), (std::vector<int>{0, 100, 450, 180}));
  // The right margin of 10 is kept, 500 - 10 - 90 = 400, and the top follows the bottom panel, 320
  // - 40 + 5 = 285.
  EXPECT_EQ(bounds(button), (std::vector<int>{400, 285, 90, 30}));
  // Anchored to all four edges, the edit grows by what its group gained, 100 in width and 20 in
  // height, and its corner stays.
  EXPECT_EQ(bounds(stretched), (std::vector<int>{16, 127, 200, 40}));

  top->SetVisible(false);  // the others take its room
  // With the top panel hidden the client starts at 0 and gets 320 - 40 = 280 in height.
  EXPECT_EQ(bounds(client), (std::vector<int>{0, 0, 450, 280}));
  EXPECT_FALSE(top->IsVisible());
}

TEST(Layout, TabSequenceFollowsTabOrderIntoContainers) {
  TComponent root(nullptr);
  auto* form = new TForm(&root);
  auto* group = new TGroupBox(&root);
  group->SetParent(form);
  auto* quit = new TButton(&root);
  quit->SetParent(form);
  auto* first = new TEdit(&root);
  first->SetParent(group);
  auto* label = new TLabel(&root);
  label->SetParent(group);
  auto* second = new TComboBox(&root);
  second->SetParent(group);
  second->SetTabOrder(-1);
  // The group's children stand at the group's own place, before quit. The order -1 moves second
  // ahead of first, and neither the label nor the group itself is a stop.
  EXPECT_EQ(form->TabSequence(), (std::vector<TControl*>{second, first, quit}));
  quit->SetTabOrder(-1);
  // Moving quit to the front puts it before the whole group, because an order counts only among
  // the children of one parent.
  EXPECT_EQ(form->TabSequence(), (std::vector<TControl*>{quit, second, first}));
}

}  // namespace

/*
 * Carries out the state changes of the standard controls. The setters here store the value and
 * call Changed with the TChange that tells what altered, while the User operations bring in what
 * the user did, several of them through the same setters. In the drop-down list, SetText,
 * SetItemIndex and SetItems all end in SetState, which keeps text and item index in step.
 */
#include "controls.h"

#include "ini_file.h"

namespace {

bool StartsWithText(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

}  // namespace

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {}

TButton::TButton(TComponent* AOwner) : TControl(AOwner) { SetTabStop(true); }

void TButton::Click() { onClick_(this); }

TCheckBox::TCheckBox(TComponent* AOwner) : TControl(AOwner) { SetTabStop(true); }

void TCheckBox::SetChecked(bool value) {
  if (value == checked_) return;
  checked_ = value;
  Changed(TChange::Checked);
}

TEdit::TEdit(TComponent* AOwner) : TControl(AOwner) { SetTabStop(true); }

void TEdit::SetMaxLength(int value) {
  // A negative limit becomes 0, no limit, so the cast to an unsigned size in UserSetText never
  // sees one below zero.
  maxLength_ = value < 0 ? 0 : value;
  Changed(TChange::MaxLength);
}

void TEdit::UserSetText(const std::string& value) {
  const auto limit = static_cast<std::size_t>(maxLength_);
  SetText(maxLength_ > 0 && value.size() > limit ? value.substr(0, limit) : value);
}

TComboBox::TComboBox(TComponent* AOwner) : TControl(AOwner) { SetTabStop(true); }

void TComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  Changed(TChange::Items);
  // The text stays and its index is looked up afresh: with text "B", going from A, B to B, C moves
  // the index from 1 to 0.
  SetState(Text(), IndexOfText(Text()));
}

void TComboBox::SetItemIndex(int value) {
  if (value < -1 || value >= static_cast<int>(items_.size())) return;
  SetState(value < 0 ? std::string() : items_[static_cast<std::size_t>(value)], value);
}

void TComboBox::SetText(const std::string& value) { SetState(value, IndexOfText(value)); }

// Of equal items the topmost wins. SetItemIndex passes its own index to SetState instead of
// searching, so a lower duplicate can still be selected.
int TComboBox::IndexOfText(const std::string& text) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i], text)) return static_cast<int>(i);
  return -1;
}

void TComboBox::SetState(const std::string& text, int index) {
  if (index != itemIndex_) {
    itemIndex_ = index;
    Changed(TChange::ItemIndex);
  }
  // The base class is named because the override of SetText calls SetState and would recurse
  // without end.
  TControl::SetText(text);
}

std::size_t TComboBox::UserTyped(const std::string& typed, bool grew) {
  // Completing after a deletion would put back what the user just removed, hence the test of grew.
  // With items Paris and Parma, typing "par" sets the text to "Paris" and the index to 0, and
  // returns 3.
  if (autoComplete_ && grew && !typed.empty()) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (StartsWithText(items_[i], typed)) {
        SetState(items_[i], static_cast<int>(i));
        return typed.size();
      }
    }
  }
  SetText(typed);
  return typed.size();
}

void TComboBox::UserSelected(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  // The new state is set before the event, so the handler reads the chosen item.
  SetItemIndex(index);
  onSelect_(this);
}

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner) { SetTabStop(true); }

void TMemo::TLines::Add(const std::string& line) {
  lines_.push_back(line);
  memo_.Changed(TChange::LineAdded);
}

std::string TMemo::TLines::Text() const {
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines_[i];
  }
  return text;
}

bool TMemo::TLines::SaveToFile(const std::string& path) const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\r\n";
  return WriteTextFile(path, text);
}

// Empty text gives one empty line, and "a\r\n" gives two, "a" and an empty one. Unlike Add, this
// replaces the lines without calling Changed.
void TMemo::UserSetText(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  lines_.lines_ = std::move(lines);
}

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner) {}

TWinControl::TInsets TGroupBox::ClientInsets() const { return {6, 17, 6, 6}; }

TPanel::TPanel(TComponent* AOwner) : TWinControl(AOwner) {}

TImage::TImage(TComponent* AOwner) : TControl(AOwner) {}

void TImage::LoadFromResourceName(const std::string& name) {
  pictureName_ = name;
  Changed(TChange::Picture);
}

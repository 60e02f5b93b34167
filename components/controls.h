#pragma once
// The standard controls: label, button, check box, text field, editable
// drop-down list, memo, group box, panel and picture. The program sets their
// state through the usual properties; the platform's peer reports what the
// user did through the User… operations, which keep the state as the user
// left it and raise the control's events.

#include <cstddef>
#include <string>
#include <vector>

#include "control.h"

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);
};

class TButton : public TControl {
 public:
  explicit TButton(TComponent* AOwner);
  const TNotifyEvent& OnClick() const { return onClick_; }
  void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
  // A press of the button, by the user or the program.
  void Click();

 private:
  TNotifyEvent onClick_;
};

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TComponent* AOwner);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  void UserSetChecked(bool value) { SetChecked(value); }

 private:
  bool checked_ = false;
};

// A one-line text field. MaxLength limits what the user types (0: no limit),
// never what the program puts in.
class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* AOwner);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int value);
  // The user's text, cut to MaxLength.
  void UserSetText(const std::string& value);

 private:
  int maxLength_ = 0;
};

// An editable drop-down list. Its text may be any text; ItemIndex is the item
// the text is (ASCII case aside), -1 when it is none. Setting ItemIndex
// outside -1 … count-1 changes nothing; -1 empties the text. With
// AutoComplete, text the user types is completed to the first item, from the
// top, that begins with it.
class TComboBox : public TControl {
 public:
  explicit TComboBox(TComponent* AOwner);

  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int value);
  void SetText(const std::string& value) override;
  bool AutoComplete() const { return autoComplete_; }
  void SetAutoComplete(bool value) { autoComplete_ = value; }

  // Raised when the user chooses an item from the list.
  const TNotifyEvent& OnSelect() const { return onSelect_; }
  void SetOnSelect(TNotifyEvent handler) { onSelect_ = std::move(handler); }

  // The user typed; `grew` when the text was lengthened at its end (only then
  // is it completed). Returns how much of the resulting text was typed: the
  // rest is the completion.
  std::size_t UserTyped(const std::string& typed, bool grew);
  // The user chose item `index`.
  void UserSelected(int index);

 private:
  int IndexOfText(const std::string& text) const;
  void SetState(const std::string& text, int index);

  std::vector<std::string> items_;
  int itemIndex_ = -1;
  bool autoComplete_ = false;
  TNotifyEvent onSelect_;
};

// A multi-line text box whose lines are appended by the program and may be
// edited by the user; SaveToFile writes them with CR LF after each line.
class TMemo : public TControl {
 public:
  explicit TMemo(TComponent* AOwner);

  class TLines {
   public:
    explicit TLines(TMemo& memo) : memo_(memo) {}
    void Add(const std::string& line);
    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& operator[](int index) const { return lines_[static_cast<std::size_t>(index)]; }
    const std::vector<std::string>& All() const { return lines_; }
    // The lines joined by CR LF, as a text box shows them.
    std::string Text() const;
    // False when the file cannot be written.
    bool SaveToFile(const std::string& path) const;

   private:
    friend class TMemo;
    TMemo& memo_;
    std::vector<std::string> lines_;
  };

  TLines& Lines() { return lines_; }
  const TLines& Lines() const { return lines_; }
  // The whole text as the user left it, lines separated by CR LF.
  void UserSetText(const std::string& text);

 private:
  TLines lines_{*this};
};

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* AOwner);

 protected:
  TInsets ClientInsets() const override;
};

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* AOwner);
};

// Shows a picture of the program's resources, by name, at its top left
// corner, neither stretched nor centred.
class TImage : public TControl {
 public:
  explicit TImage(TComponent* AOwner);
  const std::string& PictureName() const { return pictureName_; }
  void LoadFromResourceName(const std::string& name);

 private:
  std::string pictureName_;
};

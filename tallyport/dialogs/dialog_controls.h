#pragma once
// The controls of a dialog as its logic sees them, by id: the Win32 dialog
// in the program, a recording fake in the tests. So the dialog's rules run
// headless, and the dialog procedure only copies between the two.

#include <string>
#include <vector>

#include "window_handle.h"

class DialogControls {
 public:
  virtual ~DialogControls() = default;

  // The dialog's caption, and the program icon as its big icon.
  virtual void SetTitleAndIcon(const std::string& title) = 0;
  // False while the dialog is being filled, before it is first shown.
  virtual bool IsVisible() = 0;
  // The dialog window, as owner of message boxes and of the dialogs it opens.
  virtual WindowHandle Handle() = 0;
  // Ends the modal dialog with this result.
  virtual void End(int result) = 0;

  virtual std::string Text(int id) = 0;
  // An edit field reports the change of text as typing would.
  virtual void SetText(int id, const std::string& text) = 0;
  virtual void LimitText(int id, int characters) = 0;

  // Drop-down lists: items in the order given (not sorted); -1 is no selection.
  virtual void SetItems(int id, const std::vector<std::string>& items) = 0;
  virtual int Selection(int id) = 0;
  virtual void Select(int id, int index) = 0;

  virtual bool IsChecked(int id) = 0;
  virtual void SetCheck(int id, bool checked) = 0;

  virtual void Enable(int id, bool enabled) = 0;
  virtual void SetSpinRange(int id, int lowest, int highest) = 0;

  // The control of this dialog that has the keyboard focus (while a field is
  // told it lost the focus: the one that took it); 0 when the focus is
  // outside the dialog.
  virtual int FocusedControl() = 0;
  // Gives the focus to the control once the message in hand has been dealt
  // with (setting it while a field is losing it confuses the system), then
  // tells the logic through its OnFocusReturned.
  virtual void PostFocus(int id) = 0;
};

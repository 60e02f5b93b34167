#pragma once
// Window controls. Each control keeps its whole state (bounds, visibility,
// text, items, selection) in the object, so a window's code runs headless in
// unit tests exactly as on screen. When its form is shown on a platform with
// a window system, every control gets a peer (TControlPeer) that mirrors the
// state to a real control and hands the user's actions back through the
// User… operations of the control classes.
//
// Bounds are in pixels at 96 dots per inch, relative to the parent's client
// area; the peer scales them to the screen. A control with an Align is placed
// by its parent; one without keeps its place, and its Anchors say which edges
// follow the parent's when the parent is resized.

#include <memory>
#include <string>
#include <vector>

#include "component.h"

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

// What changed in a control, for its peer.
enum class TChange { Bounds, Visible, Enabled, Text, MaxLength, Items, ItemIndex, Checked, Picture, LineAdded, Font };

class TControl;

// The platform's mirror of one control. It reads the control's state when told
// that something changed; it never changes the control except through the
// User… operations, on the user's behalf.
class TControlPeer {
 public:
  virtual ~TControlPeer() = default;
  virtual void Changed(TChange what) = 0;
};

class TWinControl;
class TCustomForm;

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* AParent);

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
  void SetTop(int value) { SetBounds(left_, value, width_, height_); }
  void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
  void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
  // Left and top in the client area of the form that holds the control.
  int FormLeft() const;
  int FormTop() const;

  TAlign Align() const { return align_; }
  void SetAlign(TAlign value);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors value) { anchors_ = value; }

  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  // Visible, and so is every parent: what the screen shows.
  bool IsVisible() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);

  // Caption of buttons, labels, group boxes and forms; text of edits and lists.
  const std::string& Text() const { return text_; }
  virtual void SetText(const std::string& value);
  const std::string& Caption() const { return text_; }
  void SetCaption(const std::string& value) { SetText(value); }

  // Character height in pixels of the control's font; 0 for the usual font.
  int FontHeight() const { return fontHeight_; }
  void SetFontHeight(int value);

  // Id of the platform control, so that tools can find it; 0 for none.
  int ControlId() const { return controlId_; }
  void SetControlId(int value) { controlId_ = value; }

  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool value) { tabStop_ = value; }
  // Place in the parent's tab order; controls are numbered as they join.
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int value);

  TCustomForm* ParentForm() const;

  TControlPeer* Peer() const { return peer_.get(); }
  // Gives this control (and the controls it holds) their platform peers; a
  // platform without a window system gives none.
  virtual void CreatePeers();
  virtual void DestroyPeers();

 protected:
  void Changed(TChange what) {
    if (peer_) peer_->Changed(what);
  }
  // The control moved on the form (its own bounds or a parent's changed).
  virtual void PlacementChanged();
  // The control was shown or hidden on screen (its own flag or a parent's).
  virtual void VisibilityChanged();

 private:
  friend class TWinControl;
  void MoveTo(int ALeft, int ATop, int AWidth, int AHeight);

  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = TAlign::alNone;
  TAnchors anchors_ = akLeft | akTop;
  bool visible_ = true;
  bool enabled_ = true;
  std::string text_;
  int fontHeight_ = 0;
  int controlId_ = 0;
  bool tabStop_ = false;
  int tabOrder_ = 0;
  std::unique_ptr<TControlPeer> peer_;
};

// A control that holds other controls and places them.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_[static_cast<std::size_t>(index)]; }

  // Size of the area the children share.
  int ClientWidth() const;
  int ClientHeight() const;

  // The controls that take the keyboard focus, in tab order, those of held
  // containers at the container's place.
  std::vector<TControl*> TabSequence() const;

  void CreatePeers() override;
  void DestroyPeers() override;

 protected:
  struct TInsets {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  // Border and caption around the client area.
  virtual TInsets ClientInsets() const { return {}; }
  void PlacementChanged() override;
  void VisibilityChanged() override;

  // Places the aligned children in the client area and moves the anchored
  // ones by the change of its size.
  void Realign();

 private:
  friend class TControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);
  std::vector<TControl*> SortedByTabOrder() const;

  std::vector<TControl*> controls_;
  int alignedWidth_ = -1, alignedHeight_ = -1;  // client size at the last Realign
  bool realigning_ = false;
};

// The platform's peer for a control, or null where there is no window system.
std::unique_ptr<TControlPeer> CreatePlatformPeer(TControl& control);

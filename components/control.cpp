/*
 * Keeps the state of window controls, their place in a parent and the layout of children. A setter
 * stores the new value first and then reports it through Changed, because the peer reads the state
 * back from the control. Changes of placement and visibility also run down to the children. MoveTo
 * is where bounds are written; SetBounds adds a new layout of the parent for an aligned control,
 * while Realign calls MoveTo directly.
 */
#include "control.h"

#include <algorithm>

#include "forms.h"

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
  peer_.reset();
  if (parent_ != nullptr) parent_->RemoveControl(this);
}

void TControl::SetParent(TWinControl* AParent) {
  if (AParent == parent_) return;
  if (parent_ != nullptr) parent_->RemoveControl(this);
  parent_ = AParent;
  if (parent_ == nullptr) return;
  parent_->InsertControl(this);
  // A peer is made now only if the parent already has one; otherwise the parent's own CreatePeers
  // reaches this control later.
  if (parent_->Peer() != nullptr && peer_ == nullptr) CreatePeers();
  parent_->Realign();
  // Needed even if no bounds changed: the same left and top mean another place on the form under a
  // new parent, and MoveTo reports nothing for equal bounds.
  PlacementChanged();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  MoveTo(ALeft, ATop, AWidth, AHeight);
  // The parent has the last word on an aligned control: a visible alTop one keeps its new height,
  // but gets its left, top and width back from the layout.
  if (parent_ != nullptr && align_ != TAlign::alNone) parent_->Realign();
}

void TControl::MoveTo(int ALeft, int ATop, int AWidth, int AHeight) {
  AWidth = std::max(0, AWidth);
  AHeight = std::max(0, AHeight);
  if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
  left_ = ALeft;
  top_ = ATop;
  width_ = AWidth;
  height_ = AHeight;
  PlacementChanged();
}

int TControl::FormLeft() const {
  // Adds up the offsets from the outermost control, which counts as 0 whatever its own left is. A
  // control at 10 in a box at 20 with a left inset of 2, on a form without insets, gives 20 + 2 +
  // 10 = 32.
  return parent_ == nullptr ? 0 : parent_->FormLeft() + parent_->ClientInsets().left + left_;
}

int TControl::FormTop() const {
  return parent_ == nullptr ? 0 : parent_->FormTop() + parent_->ClientInsets().top + top_;
}

void TControl::SetAlign(TAlign value) {
  if (value == align_) return;
  align_ = value;
  if (parent_ != nullptr) parent_->Realign();
}

void TControl::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  VisibilityChanged();
  // The layout skips hidden controls, so an aligned one gives up its strip when hidden and takes
  // it again when shown.
  if (parent_ != nullptr && align_ != TAlign::alNone) parent_->Realign();
}

bool TControl::IsVisible() const { return visible_ && (parent_ == nullptr || parent_->IsVisible()); }

void TControl::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Changed(TChange::Enabled);
}

void TControl::SetText(const std::string& value) {
  if (value == text_) return;
  text_ = value;
  Changed(TChange::Text);
}

void TControl::SetFontHeight(int value) {
  if (value == fontHeight_) return;
  fontHeight_ = value;
  Changed(TChange::Font);
}

void TControl::SetTabOrder(int value) { tabOrder_ = value; }

TCustomForm* TControl::ParentForm() const {
  const TControl* control = this;
  while (control->parent_ != nullptr) control = control->parent_;
  // Null when the outermost control is not a form, as for a control not yet placed on one.
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(control));
}

void TControl::CreatePeers() {
  if (peer_ == nullptr) peer_ = CreatePlatformPeer(*this);
}

void TControl::DestroyPeers() { peer_.reset(); }

void TControl::PlacementChanged() { Changed(TChange::Bounds); }

void TControl::VisibilityChanged() { Changed(TChange::Visible); }

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Runs before the base destructor deletes the owned components, so a child that is also owned here
// finds no parent and does not call RemoveControl on a part already gone.
TWinControl::~TWinControl() {
  // The children stay with their owner; they only lose their place here.
  for (TControl* control : controls_) control->parent_ = nullptr;
  controls_.clear();
}

int TWinControl::ClientWidth() const {
  const TInsets insets = ClientInsets();
  return std::max(0, Width() - insets.left - insets.right);
}

int TWinControl::ClientHeight() const {
  const TInsets insets = ClientInsets();
  return std::max(0, Height() - insets.top - insets.bottom);
}

void TWinControl::InsertControl(TControl* control) {
  // Numbers can repeat after a removal: of 0, 1 and 2 the first leaves, and the next to join gets
  // 2 again. The stable sort then keeps such controls in the order they joined.
  control->tabOrder_ = static_cast<int>(controls_.size());
  controls_.push_back(control);
}

void TWinControl::RemoveControl(TControl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  if (control->align_ != TAlign::alNone) Realign();
}

std::vector<TControl*> TWinControl::SortedByTabOrder() const {
  std::vector<TControl*> sorted = controls_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
  return sorted;
}

std::vector<TControl*> TWinControl::TabSequence() const {
  std::vector<TControl*> sequence;
  for (TControl* control : SortedByTabOrder()) {
    // A container that is itself a tab stop is listed alone; the controls inside it are not
    // visited.
    if (control->TabStop()) {
      sequence.push_back(control);
    } else if (const auto* container = dynamic_cast<const TWinControl*>(control)) {
      const auto inner = container->TabSequence();
      sequence.insert(sequence.end(), inner.begin(), inner.end());
    }
  }
  return sequence;
}

void TWinControl::CreatePeers() {
  TControl::CreatePeers();
  for (TControl* control : controls_) control->CreatePeers();
}

void TWinControl::DestroyPeers() {
  for (TControl* control : controls_) control->DestroyPeers();
  TControl::DestroyPeers();
}

void TWinControl::PlacementChanged() {
  TControl::PlacementChanged();
  Realign();
  // Every child moved on the form with this control.
  for (TControl* control : controls_) control->PlacementChanged();
}

void TWinControl::VisibilityChanged() {
  TControl::VisibilityChanged();
  for (TControl* control : controls_) control->VisibilityChanged();
}

void TWinControl::Realign() {
  if (realigning_) return;
  realigning_ = true;
  const int width = ClientWidth(), height = ClientHeight();
  // Negative until the first layout, when there is no earlier size to measure a change from.
  if (alignedWidth_ >= 0) {
    const int dx = width - alignedWidth_, dy = height - alignedHeight_;
    for (TControl* c : controls_) {
      if (c->align_ != TAlign::alNone || (dx == 0 && dy == 0)) continue;
      int l = c->left_, t = c->top_, w = c->width_, h = c->height_;
      // If the client area grows from 200 to 250, dx is 50: a control anchored left and right
      // widens from 100 to 150, one anchored only right moves from 80 to 130, and one without
      // akRight stays.
      if (c->anchors_ & akRight) {
        if (c->anchors_ & akLeft) w += dx;
        else l += dx;
      }
      if (c->anchors_ & akBottom) {
        if (c->anchors_ & akTop) h += dy;
        else t += dy;
      }
      c->MoveTo(l, t, w, h);
    }
  }
  alignedWidth_ = width;
  alignedHeight_ = height;

  // The rectangle still free; each placed control cuts its strip off it. In 300 by 200, a top
  // control 20 high and a left one 50 wide leave the client control 250 by 180 at 50, 20.
  int left = 0, top = 0, right = width, bottom = height;
  // Goes through the children in the order they joined, so of two with the same align the earlier
  // one lies nearer the edge. The order of the calls below matters too: top and bottom take the
  // full width before left and right share the height that remains.
  auto place = [&](TAlign align, auto&& at) {
    for (TControl* c : controls_)
      if (c->align_ == align && c->visible_) at(c);
  };
  place(TAlign::alTop, [&](TControl* c) {
    c->MoveTo(left, top, right - left, c->height_);
    top += c->height_;
  });
  place(TAlign::alBottom, [&](TControl* c) {
    c->MoveTo(left, bottom - c->height_, right - left, c->height_);
    bottom -= c->height_;
  });
  place(TAlign::alLeft, [&](TControl* c) {
    c->MoveTo(left, top, c->width_, bottom - top);
    left += c->width_;
  });
  place(TAlign::alRight, [&](TControl* c) {
    c->MoveTo(right - c->width_, top, c->width_, bottom - top);
    right -= c->width_;
  });
  // Takes nothing off the rectangle, so several alClient children lie on top of each other. If the
  // strips used up more than there was, MoveTo turns the negative size into 0.
  place(TAlign::alClient, [&](TControl* c) { c->MoveTo(left, top, right - left, bottom - top); });
  realigning_ = false;
}

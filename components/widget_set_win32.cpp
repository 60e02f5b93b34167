// The Win32 face of the widget set: a form's peer is its top-level window
// (form_peer_win32.cpp), a control's peer the child window of its kind
// (control_peers_win32.cpp).

#include <windows.h>

#include <memory>
#include <string>

#include "forms.h"
#include "widget_set_win32.h"

std::unique_ptr<TControlPeer> CreatePlatformPeer(TControl& control) {
  if (auto* form = dynamic_cast<TCustomForm*>(&control)) return std::make_unique<FormPeer>(*form);
  TCustomForm* form = control.ParentForm();
  auto* formPeer = form == nullptr ? nullptr : static_cast<FormPeer*>(form->Peer());
  if (formPeer == nullptr) return nullptr;
  return MakeControlPeer(control, *formPeer);
}

void PlatformMessageBox(TCustomForm* owner, const std::string& text, const std::string& caption) {
  const auto* peer = owner == nullptr ? nullptr : static_cast<const FormPeer*>(owner->Peer());
  MessageBoxA(peer != nullptr ? peer->hwnd() : nullptr, text.c_str(), caption.c_str(), MB_OK);
}

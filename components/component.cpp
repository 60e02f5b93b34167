/*
 * Keeps the tree of owners and the paired notices between components. The constructor joins the
 * owner, which announces opInsert. The destructor first tells the notice partners, then deletes
 * the owned components, and last leaves the owner, which announces opRemove to itself and the
 * remaining siblings.
 */
#include "component.h"

#include <algorithm>

namespace {

void Erase(std::vector<TComponent*>& list, TComponent* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  const auto partners = freeNotifies_;
  freeNotifies_.clear();
  for (TComponent* partner : partners) {
    Erase(partner->freeNotifies_, this);
    partner->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) == freeNotifies_.end()) {
    freeNotifies_.push_back(AComponent);
    AComponent->freeNotifies_.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr) return;
  Erase(freeNotifies_, AComponent);
  Erase(AComponent->freeNotifies_, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove) Erase(freeNotifies_, AComponent);
  const auto owned = components_;
  for (TComponent* component : owned) {
    // A handler run by an earlier notification may have destroyed a sibling.
    if (std::find(components_.begin(), components_.end(), component) != components_.end())
      component->Notification(AComponent, Operation);
  }
}

// Each deleted component takes itself off the list, as its destructor calls RemoveComponent; the
// loop ends only because of that.
void TComponent::DestroyComponents() {
  while (!components_.empty()) delete components_.back();
}

void TComponent::InsertComponent(TComponent* AComponent) {
  components_.push_back(AComponent);
  AComponent->owner_ = this;
  // Reached from the base constructor, so AComponent is not yet its derived type; handlers may
  // keep the pointer but must not use it as more than a TComponent.
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  Erase(components_, AComponent);
  AComponent->owner_ = nullptr;
  Notification(AComponent, TOperation::opRemove);
}

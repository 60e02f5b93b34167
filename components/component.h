#pragma once
// Component base: every component has an owner that destroys it, a name, and
// hears when another component goes away (Notification with opRemove): its
// owner and its siblings always, any other component that asked for it with
// FreeNotification. This lets a component drop its reference to a port it does
// not own before the port is destroyed.
//
// Components are created with new and an owner, and destroyed by the owner
// (last created first). Deleting one earlier is allowed: it leaves its owner.

#include <string>
#include <vector>

#include "event.h"

enum class TOperation { opInsert, opRemove };

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_[static_cast<std::size_t>(index)]; }

  // AComponent is told (Notification opRemove) when this component goes away.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

 protected:
  // Called with opInsert when a component joins this owner, opRemove when a
  // component this one knows goes away. The base forwards both to the owned
  // components, so siblings hear of each other.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

  // Destroys the owned components now. A derived destructor calls it first
  // when its owned components' handlers point back into the derived part.
  void DestroyComponents();

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;  // both directions, as the pairs are symmetric
};

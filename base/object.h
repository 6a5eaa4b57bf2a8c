#pragma once
// TVXObject is the polymorphic root of library objects (what events receive as Sender).
// TVXComponent adds an owner that frees its owned children, and free notification: components
// that hold a pointer to another component ask to be told when it goes away.
#include <string>
#include <vector>

namespace vx {

class TVXObject {
public:
  TVXObject() = default;
  TVXObject(const TVXObject&) = delete;
  TVXObject& operator=(const TVXObject&) = delete;
  virtual ~TVXObject() = default;
};

enum TOperation { opInsert, opRemove };

class TVXComponent : public TVXObject {
public:
  explicit TVXComponent(TVXComponent* AOwner = nullptr);
  ~TVXComponent() override;

  TVXComponent* Owner() const { return fOwner; }
  const std::string& Name() const { return fName; }
  void SetName(const std::string& n) { fName = n; }

  int ComponentCount() const { return static_cast<int>(fComponents.size()); }
  TVXComponent* Components(int i) const { return fComponents.at(static_cast<size_t>(i)); }

  // Adds or removes a child. The owner frees its remaining children when it is destroyed.
  void InsertComponent(TVXComponent* c);
  void RemoveComponent(TVXComponent* c);

  // Asks to receive Notification(this-component, opRemove) when `c` is destroyed; symmetric.
  void FreeNotification(TVXComponent* c);
  void RemoveFreeNotification(TVXComponent* c);

protected:
  // Called with opRemove when a component this one is linked to is being destroyed, and with
  // opInsert/opRemove when a child is added to or removed from this owner.
  virtual void Notification(TVXComponent* AComponent, TOperation Operation);

private:
  TVXComponent* fOwner = nullptr;
  std::string fName;
  std::vector<TVXComponent*> fComponents;
  std::vector<TVXComponent*> fFreeNotifies;
};

}  // namespace vx

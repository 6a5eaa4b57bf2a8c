#include "base/object.h"

#include <algorithm>

namespace vx {

namespace {
void EraseOne(std::vector<TVXComponent*>& v, TVXComponent* c) {
  auto it = std::find(v.begin(), v.end(), c);
  if (it != v.end()) v.erase(it);
}
}  // namespace

TVXComponent::TVXComponent(TVXComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TVXComponent::~TVXComponent() {
  // Tell every linked component we are going, then unlink (they may unlink themselves meanwhile).
  while (!fFreeNotifies.empty()) {
    TVXComponent* c = fFreeNotifies.back();
    fFreeNotifies.pop_back();
    EraseOne(c->fFreeNotifies, this);
    c->Notification(this, opRemove);
  }
  // Free owned children, last first; each removes itself from our list.
  while (!fComponents.empty()) delete fComponents.back();
  if (fOwner) fOwner->RemoveComponent(this);
}

void TVXComponent::InsertComponent(TVXComponent* c) {
  if (!c || c->fOwner == this) return;
  // A component cannot own itself or one of its owners: the cycle would free it twice.
  for (const TVXComponent* o = this; o; o = o->fOwner)
    if (o == c) return;
  if (c->fOwner) c->fOwner->RemoveComponent(c);
  fComponents.push_back(c);
  c->fOwner = this;
  Notification(c, opInsert);
}

void TVXComponent::RemoveComponent(TVXComponent* c) {
  if (!c || c->fOwner != this) return;
  Notification(c, opRemove);
  EraseOne(fComponents, c);
  c->fOwner = nullptr;
}

void TVXComponent::FreeNotification(TVXComponent* c) {
  if (!c || c == this) return;
  if (std::find(fFreeNotifies.begin(), fFreeNotifies.end(), c) == fFreeNotifies.end()) {
    fFreeNotifies.push_back(c);
    c->fFreeNotifies.push_back(this);
  }
}

void TVXComponent::RemoveFreeNotification(TVXComponent* c) {
  if (!c) return;
  EraseOne(fFreeNotifies, c);
  EraseOne(c->fFreeNotifies, this);
}

void TVXComponent::Notification(TVXComponent*, TOperation) {}

}  // namespace vx

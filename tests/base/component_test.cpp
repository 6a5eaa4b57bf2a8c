// TVXComponent: ownership of children and free notification between linked components.
// These cases also guard against dangling pointers; the sanitizer build reports any slip.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"

using namespace vx;

namespace {

// A component that records its own destruction and every notification it receives.
class Probe : public TVXComponent {
public:
  // One notification as a probe saw it: who is the probe that received it, about is the component
  // it concerned, and op is the operation that was reported.
  struct Event {
    std::string who, about;
    TOperation op;
  };

  // Passing an owner makes the base constructor register this probe as that owner's child. Both
  // logs are optional and belong to the test, so they must outlive every probe that writes to
  // them.
  Probe(TVXComponent* owner, std::string name, std::vector<std::string>* destroyed,
        std::vector<Event>* events = nullptr)
      : TVXComponent(owner), fDestroyed(destroyed), fEvents(events) {
    SetName(std::move(name));
  }
  // Records the name before the base destructor runs. This means a probe freed by its owner still
  // shows up in the log.
  ~Probe() override {
    if (fDestroyed) fDestroyed->push_back(Name());
  }

  // A non-owning link to another component, cleared when that one goes away.
  TVXComponent* Linked = nullptr;
  // Deleted (and forgotten) when a notification arrives: a handler that frees things.
  TVXComponent* DeleteOnNotify = nullptr;

protected:
  // Calls the base first, then logs, then clears Linked if the departing component is the linked
  // one. DeleteOnNotify is cleared before the delete, so a notification raised while d is being
  // destroyed finds nothing left to delete again.
  void Notification(TVXComponent* c, TOperation op) override {
    TVXComponent::Notification(c, op);
    if (fEvents) fEvents->push_back({Name(), c->Name(), op});
    if (op == opRemove && c == Linked) Linked = nullptr;
    if (op == opRemove && DeleteOnNotify) {
      TVXComponent* d = DeleteOnNotify;
      DeleteOnNotify = nullptr;
      delete d;
    }
  }

private:
  // Non-owning pointers into the test's vectors; either may be null, which disables that log.
  std::vector<std::string>* fDestroyed;
  std::vector<Event>* fEvents;
};

// True if s occurs anywhere in v; only membership is checked, since destruction order is not
// asserted.
bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Names of the owned components in index order; the tests below expect this to be insertion order,
// with removals closing the gap.
std::vector<std::string> Children(const TVXComponent& c) {
  std::vector<std::string> names;
  for (int i = 0; i < c.ComponentCount(); ++i) names.push_back(c.Components(i)->Name());
  return names;
}

// a1 is owned by a, not root, so reaching four names shows the free recurses through
// grandchildren.
TEST(BaseComponent, OwnerFreesOwnedChildrenAndGrandchildren) {
  std::vector<std::string> destroyed;
  auto* root = new Probe(nullptr, "root", &destroyed);
  auto* a = new Probe(root, "a", &destroyed);
  new Probe(root, "b", &destroyed);
  new Probe(a, "a1", &destroyed);
  EXPECT_EQ(root->ComponentCount(), 2);
  EXPECT_EQ(a->Owner(), root);
  EXPECT_EQ(Children(*root), (std::vector<std::string>{"a", "b"}));

  delete root;
  ASSERT_EQ(destroyed.size(), 4u);
  for (const char* n : {"root", "a", "b", "a1"}) EXPECT_TRUE(Has(destroyed, n)) << n;
}

TEST(BaseComponent, ChildDestroyedFirstLeavesItsOwner) {
  std::vector<std::string> destroyed;
  std::vector<Probe::Event> events;
  // root lives on the stack, so its destructor at the end of the scope must only free children
  // that are still registered.
  Probe root(nullptr, "root", &destroyed, &events);
  auto* a = new Probe(&root, "a", &destroyed);
  auto* b = new Probe(&root, "b", &destroyed);
  new Probe(&root, "c", &destroyed);
  // Deleting a child removes it from its owner, and the owner's last logged notification is
  // opRemove about that child.
  delete b;
  EXPECT_EQ(Children(root), (std::vector<std::string>{"a", "c"}));
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().about, "b");
  EXPECT_EQ(events.back().op, opRemove);
  delete a;
  EXPECT_EQ(Children(root), std::vector<std::string>{"c"});
  // root (on the stack) frees only "c" now; a double free would show under the sanitizers.
}

TEST(BaseComponent, OwnerIsNotifiedOfInsertAndRemove) {
  std::vector<Probe::Event> events;
  Probe owner(nullptr, "owner", nullptr, &events);
  Probe child(nullptr, "child", nullptr);
  // child was built without an owner; InsertComponent sets the owner and sends exactly one
  // opInsert.
  owner.InsertComponent(&child);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].about, "child");
  EXPECT_EQ(events[0].op, opInsert);
  EXPECT_EQ(child.Owner(), &owner);
  // RemoveComponent sends opRemove and clears the child's owner; the stack child is never freed by
  // owner.
  owner.RemoveComponent(&child);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].op, opRemove);
  EXPECT_EQ(child.Owner(), nullptr);
  EXPECT_EQ(owner.ComponentCount(), 0);
  // Removing a component that is not a child changes nothing.
  owner.RemoveComponent(&child);
  EXPECT_EQ(events.size(), 2u);
}

TEST(BaseComponent, InsertingIntoAnotherOwnerMovesTheChild) {
  std::vector<std::string> destroyed;
  auto* first = new Probe(nullptr, "first", &destroyed);
  auto* second = new Probe(nullptr, "second", &destroyed);
  auto* child = new Probe(first, "child", &destroyed);
  // Inserting into a second owner first removes the child from the first, so deleting first leaves
  // it alive.
  second->InsertComponent(child);
  EXPECT_EQ(child->Owner(), second);
  EXPECT_EQ(first->ComponentCount(), 0);
  EXPECT_EQ(second->ComponentCount(), 1);
  delete first;
  EXPECT_FALSE(Has(destroyed, "child"));
  delete second;
  EXPECT_TRUE(Has(destroyed, "child"));
}

TEST(BaseComponent, RemovedChildIsNoLongerFreedByItsOwner) {
  std::vector<std::string> destroyed;
  auto* owner = new Probe(nullptr, "owner", &destroyed);
  auto child = std::make_unique<Probe>(owner, "child", &destroyed);
  // After removal only the unique_ptr owns child; were it still registered, deleting owner would
  // free it and reset would free it twice.
  owner->RemoveComponent(child.get());
  delete owner;
  EXPECT_FALSE(Has(destroyed, "child"));
  child.reset();
  EXPECT_TRUE(Has(destroyed, "child"));
}

TEST(BaseComponent, OwnershipCyclesAreRefused) {
  std::vector<std::string> destroyed;
  auto* root = new Probe(nullptr, "root", &destroyed);
  auto* child = new Probe(root, "child", &destroyed);
  auto* grandchild = new Probe(child, "grandchild", &destroyed);

  // Both refused inserts must leave the tree unchanged; exactly three destructions at the end
  // shows no component was freed twice or leaked into a loop.
  root->InsertComponent(root);  // a component cannot own itself
  EXPECT_EQ(root->Owner(), nullptr);
  EXPECT_EQ(Children(*root), std::vector<std::string>{"child"});

  grandchild->InsertComponent(root);  // nor one of its own owners
  EXPECT_EQ(root->Owner(), nullptr);
  EXPECT_EQ(grandchild->ComponentCount(), 0);

  delete root;
  EXPECT_EQ(destroyed.size(), 3u);
}

TEST(BaseComponent, FreeNotificationTellsTheWatcherAndClearsItsLink) {
  std::vector<Probe::Event> events;
  std::vector<std::string> destroyed;
  auto watcher = std::make_unique<Probe>(nullptr, "watcher", &destroyed, &events);
  auto* target = new Probe(nullptr, "target", &destroyed, &events);
  watcher->Linked = target;
  // Registering twice keeps a single link, so deleting target produces exactly one event rather
  // than two.
  watcher->FreeNotification(target);
  watcher->FreeNotification(target);  // asking twice still notifies once
  delete target;
  EXPECT_EQ(watcher->Linked, nullptr);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].who, "watcher");
  EXPECT_EQ(events[0].about, "target");
  EXPECT_EQ(events[0].op, opRemove);
  // The link was dropped when target died, so destroying watcher sends nothing and events stays at
  // one.
  watcher.reset();  // must not reach the freed target
  EXPECT_EQ(events.size(), 1u);
}

TEST(BaseComponent, FreeNotificationWorksBothWays) {
  std::vector<Probe::Event> events;
  auto* watcher = new Probe(nullptr, "watcher", nullptr, &events);
  Probe target(nullptr, "target", nullptr, &events);
  // The link is mutual: deleting the watcher notifies the target, with who and about reversed.
  watcher->FreeNotification(&target);
  delete watcher;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].who, "target");
  EXPECT_EQ(events[0].about, "watcher");
}

TEST(BaseComponent, NoNotificationAfterUnregistering) {
  std::vector<Probe::Event> events;
  Probe watcher(nullptr, "watcher", nullptr, &events);
  auto* target = new Probe(nullptr, "target", nullptr, &events);
  watcher.FreeNotification(target);
  // Unregistering breaks the link, so the later delete reports nothing.
  watcher.RemoveFreeNotification(target);
  delete target;
  EXPECT_TRUE(events.empty());

  // Unregistering from the other side removes the link as well.
  auto* other = new Probe(nullptr, "other", nullptr, &events);
  watcher.FreeNotification(other);
  // The link can be broken from either end: the target unregistering the watcher works the same
  // way.
  other->RemoveFreeNotification(&watcher);
  delete other;
  EXPECT_TRUE(events.empty());
}

TEST(BaseComponent, EveryWatcherIsNotifiedOnce) {
  std::vector<Probe::Event> events;
  std::vector<std::unique_ptr<Probe>> watchers;
  auto* target = new Probe(nullptr, "target", nullptr, &events);
  for (const char* n : {"w1", "w2", "w3"}) {
    watchers.push_back(std::make_unique<Probe>(nullptr, n, nullptr, &events));
    watchers.back()->FreeNotification(target);
  }
  delete target;
  std::vector<std::string> told;
  for (const auto& e : events) told.push_back(e.who);
  // Sorted because the order in which watchers are told is not fixed; only the once-each rule is
  // checked.
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, (std::vector<std::string>{"w1", "w2", "w3"}));
}

TEST(BaseComponent, HandlerMayFreeAnotherWatcherOfTheDyingComponent) {
  std::vector<std::string> destroyed;
  std::vector<Probe::Event> events;
  auto* target = new Probe(nullptr, "target", &destroyed, &events);
  auto* a = new Probe(nullptr, "a", &destroyed, &events);
  auto* b = new Probe(nullptr, "b", &destroyed, &events);
  a->FreeNotification(target);
  b->FreeNotification(target);
  // Whichever hears first frees the other before that one has been told.
  a->DeleteOnNotify = b;
  b->DeleteOnNotify = a;
  delete target;
  int told = 0;
  for (const auto& e : events)
    if (e.about == "target") ++told;
  EXPECT_EQ(told, 1);
  bool aGone = Has(destroyed, "a"), bGone = Has(destroyed, "b");
  EXPECT_NE(aGone, bGone);
  // The test frees the surviving probe itself; its link to target is already gone.
  if (!aGone) delete a;
  if (!bGone) delete b;
}

TEST(BaseComponent, OwnerLinkedToItsOwnChild) {
  // A child that watches its owner, and an owner that watches its child: both directions
  // are unlinked before the children are freed.
  std::vector<std::string> destroyed;
  std::vector<Probe::Event> events;
  auto* owner = new Probe(nullptr, "owner", &destroyed, &events);
  auto* child = new Probe(owner, "child", &destroyed, &events);
  auto* sibling = new Probe(owner, "sibling", &destroyed, &events);
  // child watches its owner and sibling watches child. Deleting owner must unlink both before
  // freeing the children, or Linked would be cleared on an already freed probe; three destructions
  // confirm each freed once.
  child->Linked = owner;
  child->FreeNotification(owner);
  sibling->Linked = child;
  sibling->FreeNotification(child);
  delete owner;
  EXPECT_EQ(destroyed.size(), 3u);
}

}  // namespace

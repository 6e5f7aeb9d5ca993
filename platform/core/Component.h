// Components: owner, name, free notification, component state.
//
// A component is created with an owner that destroys it (in reverse order of
// creation) or with no owner. Destroy components with Free() (or through
// their owner): Free() tells everyone who holds a reference (Notification with
// opRemove) while the component is still whole, then deletes it.
//
// Costs do not grow with the number of siblings: names are found through an
// index, a component leaves its owner's list in constant time, a free
// notification link is found from the end with fewer links, and the owner's
// broadcast of insertions and removals visits only the components that take
// owner notices (see SetOwnerNotices). Freeing and the broadcast walk the
// ownership tree with a stack of their own, so its depth costs no call stack.
#pragma once
#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Persistent.h"

namespace fw {

enum class Operation { opInsert = 0, opRemove = 1 };

// Component state flags.
enum ComponentStateFlag : unsigned {
    csLoading = 1u << 0,     // a form description is being read into it
    csReading = 1u << 1,
    csDesigning = 1u << 2,   // form designer: never set by this framework
    csDestroying = 1u << 3,
};

class Component : public Persistent {
    FW_CLASS(Component, Persistent)

    explicit Component(Component* owner);
    ~Component() override;

protected:
    // With the owner notices setting given from the start (see
    // SetOwnerNotices), so that the component never joins its owner's
    // broadcast when it does not take it.
    Component(Component* owner, bool ownerNotices);

public:

    // Destroys the component: runs Destroying(), tells everyone holding a
    // reference (free notification, then its owner's tree), destroys what it
    // owns, leaves its owner and is deleted.
    void Free();

    Component* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    // Renames the component. Raises Exception for a name that is not an
    // identifier or that a component with the same owner already has.
    virtual void SetName(const std::string& newName);

    int ComponentCount() const { return static_cast<int>(components_.size() - holes_); }
    // The owned components in order of insertion. Index outside
    // 0..ComponentCount()-1 raises std::out_of_range.
    Component* Components(int index) const;
    const std::vector<Component*>& OwnedComponents() const;
    Component* FindComponent(std::string_view name) const; // case-insensitive, direct children only

    unsigned ComponentState() const { return state_; }
    bool IsLoading() const { return (state_ & csLoading) != 0; }
    bool IsDesigning() const { return (state_ & csDesigning) != 0; }
    bool IsDestroying() const { return (state_ & csDestroying) != 0; }
    void SetLoading(bool on);   // set by the form reader while it runs

    // Asks to be told (Notification with opRemove) when `other` is freed,
    // also when it is owned elsewhere. Mutual, as both may be freed first.
    // The most recent link is told first.
    void FreeNotification(Component* other);
    void RemoveFreeNotification(Component* other);

    // Whether the component is told of components inserted into and removed
    // from its owner's tree (the owner's broadcast). On by default. A
    // component that asks for free notification of every component it
    // refers to needs no broadcast and turns it off, so that creating and
    // freeing its siblings does not visit it. The owner of an inserted or
    // removed component is always told; a free notification is always
    // delivered; what a component owns is told by the rules for it.
    bool OwnerNotices() const { return ownerNotices_; }
    void SetOwnerNotices(bool on);

    void InsertComponent(Component* c);
    void RemoveComponent(Component* c);

    // Called after a form description was read into the component.
    virtual void Loaded();

    // The component that contains this one in a form description (a control's
    // parent, a menu item's menu); null when it is contained by its owner.
    virtual Component* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(Component* parent);
    virtual bool HasParent() const { return false; }

    // Event handlers published for form descriptions: name to a std::any
    // holding the std::function of the event's type. The root of a form
    // description publishes them; null when none has that name.
    virtual const std::any* FindMethod(std::string_view name) const;
    // Names of the handlers bound to this component's events, for writing.
    void SetEventHandlerName(const std::string& event, const std::string& handler);
    std::string EventHandlerName(const std::string& event) const;

protected:
    // Told of components inserted into and removed from the ownership tree of
    // this component's owner (when it takes owner notices), and of freed
    // components it asked to be told of. After it returns, the components
    // this one owns that take owner notices are told too, the last first.
    virtual void Notification(Component* component, Operation operation);
    // First step of Free(), while the object is whole; then everyone holding
    // a reference is told (free notification, then the owner's tree).
    virtual void Destroying() {}
    // Tells everyone holding a reference now rather than after Destroying():
    // for a component whose Destroying takes away what they may still need
    // (a view's context). Once only; Free() does not tell again.
    void NotifyRemoval();

private:
    struct FreeLink;

    void BeforeDestruction();
    void StartDestruction();            // Destroying, then NotifyRemoval
    void DetachComponent(Component* c); // leaves the list without notifying
    void DestroyComponents();
    void SendRemoveNotifications();
    FreeLink* FindLink(Component* other) const;
    Component* LastComponent() const;
    void Compact() const;
    bool Listens() const { return ownerNotices_ || !listeners_.empty(); }
    void UpdateListening(bool listenedBefore);
    // Notification of `top`, then of everything below it that listens.
    static void Broadcast(Component* top, Component* component, Operation operation);

    Component* owner_ = nullptr;
    std::string name_;
    // Owned components in order of insertion; freed ones leave a null slot
    // (holes_ of them, lead_ at the front) until the list is compacted.
    mutable std::vector<Component*> components_;
    mutable size_t holes_ = 0;
    mutable size_t lead_ = 0;
    size_t slot_ = 0;                   // index in the owner's list
    size_t nameSlot_ = 0;               // index in the owner's name index, when named
    uint64_t order_ = 0;                // insertion order, for the broadcast
    // Owned components with a name, by name: open addressing over (hash of
    // the upper-cased name, component), a power-of-two size, at most half
    // full counting the slots of removed entries.
    struct NameSlot {
        size_t hash = 0;
        Component* c = nullptr;         // null: never used; Removed(): free again
    };
    std::vector<NameSlot> nameSlots_;
    size_t nameSlotsUsed_ = 0;
    size_t namesLive_ = 0;
    Component* FindName(std::string_view name, size_t hash) const;
    void IndexName(Component* c);
    void UnindexName(Component* c);
    // Asks the memory a component near the end of the list is going to
    // need when it is freed (itself, then its name's slot) to be loaded
    // ahead: freeing from the back walks the list in order, the name index
    // in no order.
    void PrefetchForFree(size_t end) const;
    std::map<uint64_t, Component*> listeners_;          // owned components that listen, by order_
    FreeLink* freeLinks_ = nullptr;     // the most recent link; each links to the one before
    size_t linkCount_ = 0;
    std::map<std::string, std::string> eventHandlerNames_;
    unsigned state_ = 0;
    bool beforeDestructionDone_ = false;
    bool removalNotified_ = false;
    bool ownerNotices_ = true;
};

inline void Free(Component* c) {
    if (c) c->Free();
}

// True when `name` can be a component name: empty, or letters, digits and
// underscores not starting with a digit.
bool IsValidIdent(std::string_view name);

} // namespace fw

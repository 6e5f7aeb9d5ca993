#include "platform/core/Component.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace fw {

FW_DEFINE_CLASS(Component, [](ClassBuilder<Component>& b) {
    b.String("Name", &Component::Name, &Component::SetName);
})

bool IsValidIdent(std::string_view name) {
    if (name.empty()) return true;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// =============================================================================
// Free notification links
// =============================================================================

// One mutual link between two components, in the list of each end (most
// recent last). A link is found from the end with fewer links, so asking
// twice, dropping a link and telling the other end cost the same however
// many links the other end has (a node with many children, a material many
// objects use).
struct Component::FreeLink {
    Component* end[2];
    FreeLink* prev[2] = {nullptr, nullptr};
    FreeLink* next[2] = {nullptr, nullptr};
    int SideOf(const Component* c) const { return end[0] == c ? 0 : 1; }
};

namespace {

// Names are identifiers (ASCII): upper-casing them is the case-insensitive
// rule, and the hash is of the upper-cased name (FNV-1a).
size_t NameHash(std::string_view name) {
    uint64_t h = 1469598103934665603ull;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return static_cast<size_t>(h ^ (h >> 29));
}

Component* Removed() {
    static char mark;
    return reinterpret_cast<Component*>(&mark);
}

uint64_t NextOrder() {
    static uint64_t order = 0;
    return ++order;
}

} // namespace

Component::FreeLink* Component::FindLink(Component* other) const {
    const Component* from = linkCount_ <= other->linkCount_ ? this : other;
    const Component* to = from == this ? other : this;
    for (FreeLink* l = from->freeLinks_; l; l = l->prev[l->SideOf(from)])
        if (l->end[0] == to || l->end[1] == to) return l;
    return nullptr;
}

void Component::FreeNotification(Component* other) {
    if (!other || other == this || FindLink(other)) return;
    auto* link = new FreeLink{{this, other}};
    for (int side = 0; side < 2; ++side) {
        Component* c = link->end[side];
        if (FreeLink* tail = c->freeLinks_) {
            link->prev[side] = tail;
            tail->next[tail->SideOf(c)] = link;
        }
        c->freeLinks_ = link;
        ++c->linkCount_;
    }
}

void Component::RemoveFreeNotification(Component* other) {
    if (!other || other == this || !freeLinks_ || !other->freeLinks_) return;
    FreeLink* link = FindLink(other);
    if (!link) return;
    for (int side = 0; side < 2; ++side) {
        Component* c = link->end[side];
        FreeLink* p = link->prev[side];
        FreeLink* n = link->next[side];
        if (p) p->next[p->SideOf(c)] = n;
        if (n) n->prev[n->SideOf(c)] = p;
        else c->freeLinks_ = p;
        --c->linkCount_;
    }
    delete link;
}

void Component::SendRemoveNotifications() {
    while (FreeLink* link = freeLinks_) {
        Component* other = link->end[1 - link->SideOf(this)];
        RemoveFreeNotification(other);
        Broadcast(other, this, Operation::opRemove);
    }
}

// =============================================================================
// The owner's broadcast
// =============================================================================

void Component::SetOwnerNotices(bool on) {
    if (on == ownerNotices_) return;
    const bool before = Listens();
    ownerNotices_ = on;
    UpdateListening(before);
}

// Enters or leaves the owner's listeners when Listens() changed, and so on up.
void Component::UpdateListening(bool listenedBefore) {
    Component* c = this;
    while (c->owner_ && c->Listens() != listenedBefore) {
        Component* owner = c->owner_;
        const bool ownerBefore = owner->Listens();
        if (c->Listens()) owner->listeners_.emplace(c->order_, c);
        else owner->listeners_.erase(c->order_);
        c = owner;
        listenedBefore = ownerBefore;
    }
}

// Depth first, each owner's listeners from the last to the first, with a
// stack of (owner, the order below which its next listener lies): the next
// one is looked up afresh each time, so handlers may free components.
void Component::Broadcast(Component* top, Component* component, Operation operation) {
    top->Notification(component, operation);
    if (top->listeners_.empty()) return;
    std::vector<std::pair<Component*, uint64_t>> stack{{top, UINT64_MAX}};
    while (!stack.empty()) {
        auto& [owner, below] = stack.back();
        auto it = owner->listeners_.lower_bound(below);
        if (it == owner->listeners_.begin()) {
            stack.pop_back();
            continue;
        }
        --it;
        below = it->first;
        Component* c = it->second;
        if (c->ownerNotices_) c->Notification(component, operation);
        // The handler may have freed the owner's list entry; c itself is
        // looked at only while it is still listed.
        auto again = owner->listeners_.find(below);
        if (again != owner->listeners_.end() && again->second == c && !c->listeners_.empty())
            stack.emplace_back(c, UINT64_MAX);
    }
}

void Component::Notification(Component* component, Operation operation) {
    if (operation == Operation::opRemove && component) RemoveFreeNotification(component);
}

// =============================================================================
// Ownership
// =============================================================================

Component::Component(Component* owner) : Component(owner, true) {}

Component::Component(Component* owner, bool ownerNotices) : ownerNotices_(ownerNotices) {
    if (owner) owner->InsertComponent(this);
}

Component::~Component() {
    // Components freed with delete rather than Free() still tell everyone.
    BeforeDestruction();
    while (freeLinks_) {
        FreeLink* link = freeLinks_;
        RemoveFreeNotification(link->end[1 - link->SideOf(this)]);
    }
}

void Component::Free() {
    BeforeDestruction();
    delete this;
}

void Component::StartDestruction() {
    beforeDestructionDone_ = true;
    state_ |= csDestroying;
    Destroying();
    NotifyRemoval();
}

void Component::BeforeDestruction() {
    if (beforeDestructionDone_) return;
    StartDestruction();
    DestroyComponents();
    if (owner_) owner_->DetachComponent(this);
}

// What the component owns goes depth first, the last first, each one as
// Free() would take it (Destroying and the notices first, then what it owns,
// then it leaves its owner and is deleted), with a stack instead of calls.
void Component::DestroyComponents() {
    std::vector<Component*> stack{this};
    while (!stack.empty()) {
        Component* top = stack.back();
        if (Component* last = top->LastComponent()) {
            top->PrefetchForFree(top->components_.size());
            if (!last->beforeDestructionDone_) {
                last->StartDestruction();
                // Its handlers may have freed it or taken it elsewhere.
                if (top->LastComponent() != last) continue;
            }
            stack.push_back(last);
            continue;
        }
        stack.pop_back();
        if (top == this) break;
        if (top->owner_) top->owner_->DetachComponent(top);
        delete top;
    }
}

void Component::NotifyRemoval() {
    if (removalNotified_) return;
    removalNotified_ = true;
    state_ |= csDestroying;
    SendRemoveNotifications();
    if (owner_) Broadcast(owner_, this, Operation::opRemove);
}

void Component::PrefetchForFree(size_t end) const {
    constexpr size_t kObjectAhead = 8, kSlotAhead = 4;
    if (end > kObjectAhead)
        if (const Component* c = components_[end - 1 - kObjectAhead]) __builtin_prefetch(c);
    if (end > kSlotAhead && !nameSlots_.empty())
        if (const Component* c = components_[end - 1 - kSlotAhead])
            if (!c->name_.empty() && c->nameSlot_ < nameSlots_.size()) __builtin_prefetch(&nameSlots_[c->nameSlot_]);
}

Component* Component::LastComponent() const { return components_.empty() ? nullptr : components_.back(); }

void Component::Compact() const {
    if (holes_ == 0) return;
    size_t n = 0;
    for (Component* c : components_)
        if (c) {
            c->slot_ = n;
            components_[n++] = c;
        }
    components_.resize(n);
    holes_ = lead_ = 0;
}

Component* Component::Components(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= components_.size() - holes_)
        throw std::out_of_range("Component.Components: expected an index in 0.." +
                                std::to_string(ComponentCount() - 1) + ", found " + std::to_string(index));
    if (holes_ != lead_) Compact();
    return components_[lead_ + static_cast<size_t>(index)];
}

const std::vector<Component*>& Component::OwnedComponents() const {
    Compact();
    return components_;
}

void Component::DetachComponent(Component* c) {
    const size_t slot = c->slot_;
    if (slot >= components_.size() || components_[slot] != c) return;
    const bool listened = c->Listens();
    if (listened) listeners_.erase(c->order_);
    UnindexName(c);
    c->owner_ = nullptr;
    components_[slot] = nullptr;
    ++holes_;
    while (lead_ < components_.size() && !components_[lead_]) ++lead_;
    while (!components_.empty() && !components_.back()) {
        components_.pop_back();
        --holes_;
        if (lead_ > components_.size()) lead_ = components_.size();
    }
    // Keep the holes to at most half the list (amortised constant time).
    if (holes_ > 16 && holes_ * 2 > components_.size()) Compact();
    if (listened && listeners_.empty() && !ownerNotices_) UpdateListening(true);
}

void Component::InsertComponent(Component* c) {
    if (!c || c->owner_ == this) return;
    if (c->owner_) c->owner_->RemoveComponent(c);
    if (!c->name_.empty() && FindComponent(c->name_))
        throw Exception("Component.InsertComponent: expected a name unique among the owned components, "
                        "found a second " + c->name_);
    c->slot_ = components_.size();
    c->order_ = NextOrder();
    components_.push_back(c);
    c->owner_ = this;
    if (!c->name_.empty()) IndexName(c);
    if (c->Listens()) {
        const bool before = Listens();
        listeners_.emplace(c->order_, c);
        UpdateListening(before);
    }
    Broadcast(this, c, Operation::opInsert);
}

void Component::RemoveComponent(Component* c) {
    if (!c || c->owner_ != this) return;
    Broadcast(this, c, Operation::opRemove);
    if (c->owner_ == this) DetachComponent(c);
}

void Component::SetName(const std::string& newName) {
    if (newName == name_) return;
    if (!IsValidIdent(newName))
        throw Exception("Component.SetName: expected an identifier or an empty name, found \"" + newName + "\"");
    if (!owner_) {
        name_ = newName;
        return;
    }
    if (!newName.empty()) {
        Component* same = owner_->FindName(newName, NameHash(newName));
        if (same && same != this)
            throw Exception("Component.SetName: expected a name unique among the owner's components, found a second " +
                            newName);
    }
    owner_->UnindexName(this);
    name_ = newName;
    if (!name_.empty()) owner_->IndexName(this);
}

Component* Component::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    return FindName(name, NameHash(name));
}

Component* Component::FindName(std::string_view name, size_t hash) const {
    if (nameSlots_.empty()) return nullptr;
    const size_t mask = nameSlots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const NameSlot& s = nameSlots_[i];
        if (!s.c) return nullptr;
        if (s.c != Removed() && s.hash == hash && SameText(s.c->name_, name)) return s.c;
    }
}

void Component::IndexName(Component* c) {
    if ((nameSlotsUsed_ + 1) * 2 > nameSlots_.size()) {
        // Grow (or only drop the removed entries when half are live at most).
        std::vector<NameSlot> old;
        old.swap(nameSlots_);
        size_t size = 16;
        while (size < (namesLive_ + 1) * 4) size *= 2;
        nameSlots_.assign(size, NameSlot{});
        nameSlotsUsed_ = 0;
        for (const NameSlot& s : old)
            if (s.c && s.c != Removed()) {
                size_t i = s.hash & (size - 1);
                while (nameSlots_[i].c) i = (i + 1) & (size - 1);
                nameSlots_[i] = s;
                s.c->nameSlot_ = i;
                ++nameSlotsUsed_;
            }
    }
    const size_t hash = NameHash(c->name_);
    const size_t mask = nameSlots_.size() - 1;
    size_t i = hash & mask;
    while (nameSlots_[i].c && nameSlots_[i].c != Removed()) i = (i + 1) & mask;
    if (!nameSlots_[i].c) ++nameSlotsUsed_;
    nameSlots_[i] = {hash, c};
    c->nameSlot_ = i;
    ++namesLive_;
}

void Component::UnindexName(Component* c) {
    if (nameSlots_.empty() || c->name_.empty()) return;
    if (c->nameSlot_ < nameSlots_.size() && nameSlots_[c->nameSlot_].c == c) {
        nameSlots_[c->nameSlot_].c = Removed();
        --namesLive_;
        return;
    }
    const size_t hash = NameHash(c->name_);
    const size_t mask = nameSlots_.size() - 1;
    for (size_t i = hash & mask; nameSlots_[i].c; i = (i + 1) & mask)
        if (nameSlots_[i].c == c) {
            nameSlots_[i].c = Removed();
            --namesLive_;
            return;
        }
}

void Component::SetLoading(bool on) {
    if (on) state_ |= csLoading | csReading;
    else state_ &= ~(csLoading | csReading);
}

void Component::Loaded() { state_ &= ~(csLoading | csReading); }

void Component::SetParentComponent(Component*) {}

const std::any* Component::FindMethod(std::string_view) const { return nullptr; }

void Component::SetEventHandlerName(const std::string& event, const std::string& handler) {
    if (handler.empty()) eventHandlerNames_.erase(event);
    else eventHandlerNames_[event] = handler;
}

std::string Component::EventHandlerName(const std::string& event) const {
    auto it = eventHandlerNames_.find(event);
    return it == eventHandlerNames_.end() ? std::string() : it->second;
}

// Raised by a published reference's setter (Persistent.h); here, where the
// component it got is a complete type.
namespace detail {
void ThrowBadReference(const std::string& prop, const std::string& cls, const Component& found) {
    throw Exception(prop + ": expected a component of class " + cls + ", found " +
                    (found.Name().empty() ? "an unnamed " + found.ClassName()
                                          : found.Name() + " of class " + found.ClassName()));
}
} // namespace detail

} // namespace fw

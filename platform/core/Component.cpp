#include "platform/core/Component.h"

#include <algorithm>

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

Component::Component(Component* owner) {
    if (owner) owner->InsertComponent(this);
}

Component::~Component() {
    // Components freed with delete rather than Free() still tell everyone.
    BeforeDestruction();
}

void Component::Free() {
    BeforeDestruction();
    delete this;
}

void Component::BeforeDestruction() {
    if (beforeDestructionDone_) return;
    beforeDestructionDone_ = true;
    state_ |= csDestroying;
    Destroying();
    NotifyRemoval();
    DestroyComponents();
    if (owner_) owner_->DetachComponent(this);
}

void Component::NotifyRemoval() {
    if (removalNotified_) return;
    removalNotified_ = true;
    state_ |= csDestroying;
    SendRemoveNotifications();
    if (owner_) owner_->Notification(this, Operation::opRemove);
}

void Component::DetachComponent(Component* c) {
    auto it = std::find(components_.begin(), components_.end(), c);
    if (it != components_.end()) components_.erase(it);
    c->owner_ = nullptr;
}

void Component::SendRemoveNotifications() {
    while (!freeNotifies_.empty()) {
        Component* other = freeNotifies_.back();
        freeNotifies_.pop_back();
        auto& back = other->freeNotifies_;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        other->Notification(this, Operation::opRemove);
    }
}

void Component::DestroyComponents() {
    while (!components_.empty()) {
        Component* c = components_.back();
        // Leaves the list through RemoveComponent, which tells the remaining ones.
        c->Free();
    }
}

void Component::InsertComponent(Component* c) {
    if (!c || c->owner_ == this) return;
    if (c->owner_) c->owner_->RemoveComponent(c);
    if (!c->name_.empty() && FindComponent(c->name_))
        throw Exception("A component named " + c->name_ + " already exists");
    components_.push_back(c);
    c->owner_ = this;
    Notification(c, Operation::opInsert);
}

void Component::RemoveComponent(Component* c) {
    if (std::find(components_.begin(), components_.end(), c) == components_.end()) return;
    Notification(c, Operation::opRemove);
    DetachComponent(c);
}

void Component::Notification(Component* component, Operation operation) {
    if (operation == Operation::opRemove && component) RemoveFreeNotification(component);
    // Tell everything this component owns, from the last one down; the list
    // may shrink while handlers run.
    for (size_t i = components_.size(); i-- > 0;) {
        if (i >= components_.size()) continue;
        components_[i]->Notification(component, operation);
    }
}

void Component::FreeNotification(Component* other) {
    if (!other || other == this) return;
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end())
        freeNotifies_.push_back(other);
    auto& back = other->freeNotifies_;
    if (std::find(back.begin(), back.end(), this) == back.end()) back.push_back(this);
}

void Component::RemoveFreeNotification(Component* other) {
    if (!other) return;
    freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), other), freeNotifies_.end());
    auto& back = other->freeNotifies_;
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
}

void Component::SetName(const std::string& newName) {
    if (newName == name_) return;
    if (!IsValidIdent(newName)) throw Exception("\"" + newName + "\" is not a valid component name");
    if (owner_ && !newName.empty()) {
        Component* same = owner_->FindComponent(newName);
        if (same && same != this) throw Exception("A component named " + newName + " already exists");
    }
    name_ = newName;
}

Component* Component::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (Component* c : components_)
        if (SameText(c->name_, name)) return c;
    return nullptr;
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

} // namespace fw

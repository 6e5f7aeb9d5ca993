#include "OrvObj.h"

#include <GL/gl.h> // glPushName, glColor4fv, glColorMaterial

#include <algorithm>
#include <typeinfo>

#include "OrvCustomView.h"
#include "OrvExchange.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "detail/Culling.h"
#include "detail/PickNames.h"

// =============================================================================
// [SECTION] TOrvNode
// =============================================================================

FW_DEFINE_CLASS(TOrvNode, [](fw::ClassBuilder<TOrvNode>& b) {
    b.template Event<TNotifyEvent>("OnTransform", &TOrvNode::OnTransform);
    b.template Event<TOrvRenderEvent>("OnAfterRender", &TOrvNode::OnAfterRender);
    b.template Event<TOrvRenderEvent>("OnBeforeRender", &TOrvNode::OnBeforeRender);
    b.Object("Transformation", &TOrvNode::Transformation);
    b.template Event<TOrvRenderEvent>("OnRender", &TOrvNode::OnRender);
})

namespace {
std::string NameOf(const fw::Component* c) {
    if (!c) return "(null)";
    return c->Name().empty() ? "an unnamed " + c->ClassName() : c->Name();
}
} // namespace

TOrvItemNotificationSlot& TOrvItemNotificationSlot::operator=(TNotificationEvent Handler) {
    FHandler = std::move(Handler);
    FNode.SetOwnerNotices(static_cast<bool>(FHandler));
    return *this;
}

TOrvNode::TOrvNode(fw::Component* AOwner) : TOrvCustomNode(AOwner) {}

TOrvNode::~TOrvNode() { ReleaseItems(); }

void TOrvNode::Destroying() {
    ReleaseItems();
    TOrvCustomNode::Destroying();
}

void TOrvNode::ReleaseItems() {
    if (FReleased) return;
    FReleased = true;
    if (OnItemNotification) OnItemNotification(this, fw::Operation::opRemove);
    Clear();
}

void TOrvNode::CheckIndex(int32_t Index, const char* Call) const {
    if (Index < 0 || Index >= Count())
        throw fw::Exception(std::string(Call) + ": expected an index in 0.." + std::to_string(Count() - 1) +
                            ", found " + std::to_string(Index));
}

// Entries and their counts ------------------------------------------------

size_t TOrvEntryCounts::Home(const fw::Component* Item) const {
    // Fibonacci hashing of the address: the high bits of the product.
    const uint64_t h = (reinterpret_cast<uintptr_t>(Item) >> 4) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (FSlots.size() - 1);
}

size_t TOrvEntryCounts::Find(const fw::Component* Item) const {
    const size_t mask = FSlots.size() - 1;
    size_t i = Home(Item);
    while (FSlots[i].key && FSlots[i].key != Item) i = (i + 1) & mask;
    return i;
}

int32_t TOrvEntryCounts::Get(const fw::Component* Item) const {
    if (!Item) return FNullCount;
    if (FUsed == 0) return 0;
    return FSlots[Find(Item)].count;
}

void TOrvEntryCounts::Grow() {
    std::vector<Slot> old;
    old.swap(FSlots);
    FSlots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    for (const Slot& s : old)
        if (s.key) FSlots[Find(s.key)] = s;
}

void TOrvEntryCounts::Add(const fw::Component* Item) {
    if (!Item) {
        ++FNullCount;
        return;
    }
    if ((FUsed + 1) * 2 > FSlots.size()) Grow();
    Slot& s = FSlots[Find(Item)];
    if (!s.key) {
        s.key = Item;
        ++FUsed;
    }
    ++s.count;
}

void TOrvEntryCounts::Sub(const fw::Component* Item) {
    if (!Item) {
        if (FNullCount > 0) --FNullCount;
        return;
    }
    if (FUsed == 0) return;
    const size_t mask = FSlots.size() - 1;
    size_t i = Find(Item);
    if (!FSlots[i].key || --FSlots[i].count > 0) return;
    // Move later entries of the run back over the hole when their home
    // slot is not between the hole and them (cyclically).
    for (size_t j = (i + 1) & mask; FSlots[j].key; j = (j + 1) & mask) {
        const size_t home = Home(FSlots[j].key);
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        FSlots[i] = FSlots[j];
        i = j;
    }
    FSlots[i] = Slot{};
    --FUsed;
}

void TOrvEntryCounts::Clear() {
    FSlots.clear();
    FUsed = 0;
    FNullCount = 0;
}

void TOrvNode::InsertEntry(size_t Index, TOrvRender* Item, bool Indirect) {
    OrvBoundsChanged();
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(Index), Item);
    FIndirect.insert(FIndirect.begin() + static_cast<std::ptrdiff_t>(Index), Indirect);
    FCounts.Add(Item);
}

void TOrvNode::EraseEntry(size_t Index) {
    OrvBoundsChanged();
    FCounts.Sub(FItems[Index]);
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(Index));
    FIndirect.erase(FIndirect.begin() + static_cast<std::ptrdiff_t>(Index));
}

size_t TOrvNode::OnlyPosition(const fw::Component* Item) const {
    for (size_t lo = 0, hi = FItems.size(); lo < hi;) {
        if (FItems[--hi] == Item) return hi;
        if (FItems[lo] == Item) return lo;
        ++lo;
    }
    return FItems.size();
}

std::vector<size_t> TOrvNode::Positions(const fw::Component* Item) const {
    std::vector<size_t> found;
    size_t wanted = static_cast<size_t>(Occurrences(Item));
    if (wanted == 0) return found;
    found.reserve(wanted);
    std::vector<size_t> fromBack;
    // From both ends towards the middle: an entry near either end is found
    // after a few steps.
    size_t lo = 0, hi = FItems.size();
    while (lo < hi && found.size() + fromBack.size() < wanted) {
        if (FItems[lo] == Item) found.push_back(lo);
        ++lo;
        if (lo < hi && found.size() + fromBack.size() < wanted) {
            --hi;
            if (FItems[hi] == Item) fromBack.push_back(hi);
        }
    }
    found.insert(found.end(), fromBack.rbegin(), fromBack.rend());
    return found;
}

// Links ---------------------------------------------------------------------

// Depth first over linked and indirect children alike, each node once, with
// the levels below each node remembered when it is left.
int32_t TOrvNode::LevelsBelow(const TOrvRender* Avoid) const {
    struct Frame {
        const TOrvNode* node;
        size_t next;
        int32_t levels;
    };
    std::vector<Frame> stack{{this, 0, 0}};
    std::unordered_map<const TOrvNode*, int32_t> done;
    int32_t result = 0;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.node->FItems.size()) {
            const Frame left = f;
            done[left.node] = left.levels;
            stack.pop_back();
            if (stack.empty()) result = left.levels;
            else stack.back().levels = std::max(stack.back().levels, left.levels + 1);
            continue;
        }
        TOrvRender* child = f.node->FItems[f.next++];
        if (!child) continue;
        if (child == Avoid) return -1;
        f.levels = std::max(f.levels, int32_t{1});
        auto* sub = dynamic_cast<const TOrvNode*>(child);
        if (!sub) continue;
        // Links never make a cycle, so a node is not met again while it is
        // on the stack.
        auto known = done.find(sub);
        if (known != done.end()) f.levels = std::max(f.levels, known->second + 1);
        else stack.push_back({sub, 0, 0});
    }
    return result;
}

void TOrvNode::CheckLink(TOrvRender* Item, const char* Call) const {
    if (Item == this) throw fw::Exception("Can not create a link to myself.");
    if (!Item) return;
    // Is this node already below Item, and how many levels does Item bring?
    int32_t below = 0;
    if (auto* node = dynamic_cast<TOrvNode*>(Item)) {
        below = node->LevelsBelow(this);
        if (below < 0)
            throw fw::Exception(std::string(Call) + ": expected an item that " + NameOf(this) +
                                " is not already below, found " + NameOf(Item) + " (linking it into " +
                                NameOf(this) + " would make a cycle)");
    }
    const int32_t depth = LevelsAbove() + 1 + below;
    if (depth > OrvMaxNodeDepth)
        throw fw::Exception(std::string(Call) + ": expected a scene at most " + std::to_string(OrvMaxNodeDepth) +
                            " levels deep, found " + std::to_string(depth) + " levels with " + NameOf(Item) +
                            " linked into " + NameOf(this));
}

TOrvRender* TOrvNode::Items(int32_t Index) const {
    CheckIndex(Index, "TOrvNode.Items");
    return FItems[Index];
}

void TOrvNode::SetItems(int32_t Index, TOrvRender* Item) {
    CheckIndex(Index, "TOrvNode.SetItems");
    CheckLink(Item, "TOrvNode.SetItems");
    OrvBoundsChanged();
    const size_t i = static_cast<size_t>(Index);
    FCounts.Sub(FItems[i]);
    FItems[i] = Item;
    FCounts.Add(Item);
    if (Item) FreeNotification(Item);
}

bool TOrvNode::Indirect(int32_t Index) const {
    CheckIndex(Index, "TOrvNode.Indirect");
    return FIndirect[Index];
}

int32_t TOrvNode::IndexOf(TOrvRender* Item) const {
    const int32_t n = Occurrences(Item);
    if (n == 0) return -1;
    if (n == 1) return static_cast<int32_t>(OnlyPosition(Item));
    // Several entries: the first one.
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return static_cast<int32_t>(it - FItems.begin());
}

void TOrvNode::Insert(int32_t Index, TOrvRender* Item) {
    if (!Item) throw fw::Exception("TOrvNode.Insert: expected a render component, found null");
    if (Index < 0 || Index > Count())
        throw fw::Exception("TOrvNode.Insert: expected an index in 0.." + std::to_string(Count()) + ", found " +
                            std::to_string(Index));
    CheckLink(Item, "TOrvNode.Insert");

    // Leave the node it belonged to (this one too: re-inserting moves it).
    Item->SetNodeDirect(this);
    Index = std::min(Index, Count());

    InsertEntry(static_cast<size_t>(Index), Item, false);
    Item->OnChange = [this](fw::Persistent* Sender) { SubChange(Sender); };
    if (OnItemNotification) OnItemNotification(Item, fw::Operation::opInsert);
}

int32_t TOrvNode::Add(TOrvRender* Item) {
    Insert(Count(), Item);
    if (!FItems.empty() && FItems.back() == Item) return Count() - 1;
    return IndexOf(Item) >= 0 ? Count() - 1 : -1;
}

int32_t TOrvNode::AddIndirect(TOrvRender* Item) {
    CheckLink(Item, "TOrvNode.AddIndirect");
    InsertEntry(FItems.size(), Item, true);
    // Told when Item is freed, to drop it (see Notification).
    if (Item) FreeNotification(Item);
    return Count() - 1;
}

int32_t TOrvNode::Remove(TOrvRender* Item) {
    const int32_t index = IndexOf(Item);
    if (index >= 0) {
        const bool indirect = FIndirect[index];
        EraseEntry(static_cast<size_t>(index));
        if (!indirect && Item) {
            Item->OnChange = nullptr;
            Item->DetachNode(this);
        }
    }
    if (OnItemNotification) OnItemNotification(Item, fw::Operation::opRemove);
    return index;
}

void TOrvNode::Delete(int32_t Index) {
    CheckIndex(Index, "TOrvNode.Delete");
    Remove(FItems[Index]);
}

void TOrvNode::Exchange(int32_t Index1, int32_t Index2) {
    CheckIndex(Index1, "TOrvNode.Exchange");
    CheckIndex(Index2, "TOrvNode.Exchange");
    std::swap(FItems[Index1], FItems[Index2]);
    const bool flag = FIndirect[Index1];
    FIndirect[Index1] = FIndirect[Index2];
    FIndirect[Index2] = flag;
}

void TOrvNode::Move(int32_t CurIndex, int32_t NewIndex) {
    CheckIndex(CurIndex, "TOrvNode.Move");
    NewIndex = std::clamp(NewIndex, 0, Count() - 1);
    if (NewIndex == CurIndex) return;
    TOrvRender* item = FItems[CurIndex];
    const bool flag = FIndirect[CurIndex];
    EraseEntry(static_cast<size_t>(CurIndex));
    InsertEntry(static_cast<size_t>(NewIndex), item, flag);
}

void TOrvNode::Clear() {
    for (int32_t i = Count() - 1; i >= 0; --i) {
        if (i >= Count()) continue; // a notification handler may have taken more
        // The children are taken from the back, their counts in no order:
        // ask for what the next few need ahead.
        if (i >= 8) __builtin_prefetch(FItems[i - 8]);
        if (i >= 4) FCounts.Prefetch(FItems[i - 4]);
        Delete(i);
    }
    FItems.clear();
    FIndirect.clear();
    FCounts.Clear();
}

int32_t TOrvNode::CountAllItems() const {
    // Every path to a leaf counts, as the children of each node are counted
    // in full wherever the node is reached.
    int64_t n = 0;
    std::vector<const TOrvNode*> stack{this};
    while (!stack.empty()) {
        const TOrvNode* node = stack.back();
        stack.pop_back();
        for (TOrvRender* child : node->FItems) {
            if (auto* sub = dynamic_cast<const TOrvNode*>(child)) stack.push_back(sub);
            else ++n;
        }
    }
    return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

int32_t TOrvNode::NestingDepth() const { return LevelsBelow(nullptr); }

int32_t TOrvNode::LevelsAbove() const {
    // Linked chains never exceed the limit; the bound only guards the count.
    int32_t above = 0;
    for (const TOrvCustomNode* n = Node(); n && above <= OrvMaxNodeDepth; n = n->Node()) ++above;
    return above;
}

namespace {
// One more level of a recursion over the scene (rendering, saving), refused
// past OrvMaxNodeDepth. Window thread only.
class SceneLevel {
public:
    SceneLevel(int& Levels, const TOrvNode* Node, const char* Call) : FLevels(Levels) {
        if (FLevels >= OrvMaxNodeDepth)
            throw fw::Exception(std::string(Call) + ": expected a scene at most " + std::to_string(OrvMaxNodeDepth) +
                                " levels deep, found deeper children below " + NameOf(Node));
        ++FLevels;
    }
    ~SceneLevel() { --FLevels; }
    SceneLevel(const SceneLevel&) = delete;
    SceneLevel& operator=(const SceneLevel&) = delete;

private:
    int& FLevels;
};
int gRenderLevels = 0;
int gWriteLevels = 0;
} // namespace

void TOrvNode::RenderItems(TOrvCustomView* View) {
    if (FItems.empty()) return;
    const SceneLevel level(gRenderLevels, this, "TOrvNode.RenderItems");
    const size_t n = FItems.size();
    for (size_t i = 0; i < n && i < FItems.size(); ++i)
        if (TOrvRender* child = FItems[i]) child->Render(View);
}

void TOrvNode::SubChange(fw::Persistent* Sender) {
    TOrvCustomNode::SubChange(Sender);
    ClearCache();
}

void TOrvNode::DoRender(TOrvCustomView* View) {
    if (OnRender) OnRender(View);
    else RenderItems(View);
}

void TOrvNode::PrepareCompile(TOrvCustomView* View, std::vector<std::shared_ptr<void>>& Prepared) {
    // Deeper scenes than the render allows raise there; the walk just stops.
    static int levels = 0; // window thread only
    if (!Enabled() || OnRender || levels >= OrvMaxNodeDepth) return;
    ++levels;
    struct Leave {
        ~Leave() { --levels; }
    } leave;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (TOrvRender* child = FItems[i]) child->PrepareCompile(View, Prepared);
}

// Culling -----------------------------------------------------------------

bool TOrvNode::PlainNode() const { return typeid(*this) == typeid(TOrvNode) && !OnRender; }

bool TOrvNode::PassesCullFrame() { return PlainNode(); }

bool TOrvNode::CullsByBounds() {
    // Asked only of a node outside the view, so the walk costs less than
    // the render it saves; not kept, since handlers are assigned unannounced.
    if (!PlainNode() || HasRenderHandlers()) return false;
    for (TOrvRender* child : FItems)
        if (child && !child->CullsWithItsNode()) return false;
    return true;
}

bool TOrvNode::CullsWithItsNode() { return !Cached() && CullsByBounds(); }

bool TOrvNode::CullsInsideList() {
    if (!PlainNode() || HasRenderHandlers()) return false;
    for (TOrvRender* child : FItems)
        if (child && !child->CullsInsideList()) return false;
    return true;
}

bool TOrvNode::CullsWithItsList() { return CullsInsideList(); }

bool TOrvNode::RenderCulled(TOrvCustomView* View) {
    // What the children leave is what the last of them that issues anything
    // leaves (a disabled child issues nothing: its DoDisable is the base's).
    for (size_t i = FItems.size(); i-- > 0;)
        if (TOrvRender* child = FItems[i])
            if (child->Enabled() && child->RenderCulled(View)) return true;
    return false;
}

void TOrvNode::Notification(fw::Component* AComponent, fw::Operation Operation) {
    TOrvCustomNode::Notification(AComponent, Operation);
    // A freed component leaves every entry that it would not leave itself:
    // indirect ones, and entries set through SetItems without a link.
    if (Operation == fw::Operation::opRemove && AComponent && AComponent->IsDestroying() &&
        Occurrences(AComponent) > 0) {
        const std::vector<size_t> at = Positions(AComponent);
        for (auto i = at.rbegin(); i != at.rend(); ++i) {
            if (*i >= FItems.size() || FItems[*i] != AComponent) continue;
            if (FIndirect[*i] || FItems[*i]->Node() != this) EraseEntry(*i);
        }
    }
    if (OnItemNotification) OnItemNotification(AComponent, Operation);
}

void TOrvNode::WriteValues(TOrvExchange& Exchange) {
    TOrvCustomNode::WriteValues(Exchange);
    if (FItems.empty()) return;
    const SceneLevel level(gWriteLevels, this, "TOrvNode.WriteValues");
    for (int32_t i = 0; i < Count(); ++i) {
        TOrvRender* item = Items(i);
        item->WriteComp(Exchange, fw::UpperCase(item->ClassName()));
        Exchange.ObjStep();
    }
}

// The element names a registered render class: a new one, owned by this node,
// is added, reads its values and receives the element's children.
fw::Persistent* TOrvNode::ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) {
    const fw::ClassInfo* cls = GetRenderClass(Tag->Name);
    if (!cls || !cls->CanCreate()) return TOrvCustomNode::ReadComp(Exchange, Tag);
    fw::Persistent* created = cls->Create(this);
    auto* item = dynamic_cast<TOrvRender*>(created);
    if (!item) {
        delete created;
        return nullptr;
    }
    Add(item);
    item->ReadValues(Exchange);
    return item;
}

TOrvNestingLimit TOrvNode::NestingLimit(const std::string& ElementName) const {
    const int32_t above = LevelsAbove();
    if (above < OrvMaxNodeDepth || !GetRenderClass(ElementName)) return {0, OrvMaxNodeDepth};
    return {above + 1, OrvMaxNodeDepth};
}

// =============================================================================
// [SECTION] TOrvNode: bounds
// =============================================================================

TOrvBoundingBox TOrvNode::GetLocalBounds() {
    TOrvBoundingBox box;
    for (TOrvRender* child : FItems)
        if (child) box.Include(child->GetBounds());
    return box;
}

// =============================================================================
// [SECTION] TOrvObject
// =============================================================================

FW_DEFINE_CLASS(TOrvObject, [](fw::ClassBuilder<TOrvObject>& b) {
    using T = TOrvObject;
    b.Integer("ObjectID", &T::ObjectID, &T::SetObjectID).Field(&T::FObjectID).Default(-1).Unpublished().Doc()
        .ReadsField();
    b.String("ObjectName", &T::ObjectName, &T::SetObjectName).Field(&T::FObjectName).Doc().ReadsField();
    b.Object("Color", &TOrvObject::Color);
    b.Reference<TOrvRender>("Attributes", &TOrvObject::Attributes, &TOrvObject::SetAttributes);
    b.Reference<TOrvRender>("Material", &TOrvObject::Material, &TOrvObject::SetMaterial);
    b.Object("Transformation", &TOrvObject::Transformation);
    b.template Event<TNotifyEvent>("OnTransform", &TOrvObject::OnTransform);
    b.template Event<TOrvRenderEvent>("OnAfterRender", &TOrvObject::OnAfterRender);
    b.template Event<TOrvRenderEvent>("OnBeforeRender", &TOrvObject::OnBeforeRender);
    b.Boolean("ProjectionEnabled", &TOrvObject::ProjectionEnabled, &TOrvObject::SetProjectionEnabled, false);
})

TOrvObject::TOrvObject(fw::Component* AOwner) : TOrvRender(AOwner) {
    fw::InitFields(*this, StaticClass());
    FColor.OnChange = [this](fw::Persistent* Sender) { SubChange(Sender); };
    FColor.SetColor(0xFFFFFF);
}

TOrvObject::~TOrvObject() = default;

void TOrvObject::SetObjectName(const std::string& Value) {
    if (Value == FObjectName) return;
    FObjectName = Value;
    Changed();
}

void TOrvObject::SetObjectID(int32_t Value) {
    if (Value == FObjectID) return;
    FObjectID = Value;
    Changed();
}

void TOrvObject::SetColor(TOrvColor* Value) {
    if (Value) FColor.Assign(Value);
}

void TOrvObject::SetStateRef(TOrvRender*& Field, TOrvRender* Value, const char* ClassName, const char* Call) {
    if (Value == Field) return;
    if (Value) {
        bool ok = false;
        for (const fw::ClassInfo* c = &Value->ClassType(); c && !ok; c = c->Parent()) ok = c->Name() == ClassName;
        if (!ok)
            throw fw::Exception(std::string(Call) + ": expected a " + ClassName + ", found " + NameOf(Value) +
                                " of class " + Value->ClassName());
    }
    Field = Value;
    // Told when a component owned elsewhere is freed.
    if (Value) FreeNotification(Value);
}

void TOrvObject::SetAttributes(TOrvRender* Value) {
    SetStateRef(FAttributes, Value, "TOrvAttributes", "TOrvObject.SetAttributes");
}

void TOrvObject::SetMaterial(TOrvRender* Value) {
    SetStateRef(FMaterial, Value, "TOrvMaterial", "TOrvObject.SetMaterial");
}

void TOrvObject::SetColorAsMaterial(TOrvColorAsMaterial Value) {
    if (Value == FColorAsMaterial || Value < cmNone || Value > cmAmbientDiffuse) return;
    FColorAsMaterial = Value;
    Changed();
}

void TOrvObject::SetName(const std::string& NewName) {
    const bool loading = Owner() && Owner()->IsLoading();
    const bool follow = FObjectName == Name() && !loading;
    TOrvRender::SetName(NewName);
    if (follow) FObjectName = NewName;
}

void TOrvObject::Assign(fw::Persistent* Source) {
    TOrvRender::Assign(Source);
    if (auto* src = dynamic_cast<TOrvObject*>(Source)) FColor.Assign(&src->FColor);
}

void TOrvObject::BeforeRender(TOrvCustomView* View) {
    TOrvRender::BeforeRender(View);
    // Picking passes only: a name of its own, from the view's id counter.
    FNamePushed = OrvPickNamesActive(View);
    if (FNamePushed) glPushName(static_cast<GLuint>(View->GetNextID(this, -1)));
}

namespace {
GLenum ColorMaterialParameter(TOrvColorAsMaterial Value) {
    switch (Value) {
    case cmAmbient: return GL_AMBIENT;
    case cmDiffuse: return GL_DIFFUSE;
    case cmSpecular: return GL_SPECULAR;
    case cmEmission: return GL_EMISSION;
    case cmAmbientDiffuse: return GL_AMBIENT_AND_DIFFUSE;
    case cmNone: break;
    }
    return GL_AMBIENT_AND_DIFFUSE;
}
} // namespace

void TOrvObject::DoRender(TOrvCustomView* View) {
    TOrvRender::DoRender(View);
    const TOrvColorParams params = FColor.GetParams();
    glColor4fv(params.data());
    if (FAttributes) FAttributes->Render(View);
    if (FMaterial) FMaterial->Render(View);
    if (FColorAsMaterial != cmNone) {
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, ColorMaterialParameter(FColorAsMaterial));
    }
}

bool TOrvObject::RenderCulledState(TOrvCustomView* View) {
    const TOrvColorParams params = FColor.GetParams();
    if (!HasStateComponents()) {
        orv::detail::DeferCulledColor(params.data());
        return true;
    }
    orv::detail::FlushCulledState();
    glPushMatrix();
    Transformation()->Execute();
    TOrvObject::DoRender(View);
    if (FColorAsMaterial != cmNone) glDisable(GL_COLOR_MATERIAL);
    glPopMatrix();
    return true;
}

void TOrvObject::AfterRender(TOrvCustomView* View) {
    TOrvRender::AfterRender(View);
    if (FColorAsMaterial != cmNone) glDisable(GL_COLOR_MATERIAL);
    if (FNamePushed) {
        FNamePushed = false;
        glPopName();
    }
}

void TOrvObject::Notification(fw::Component* AComponent, fw::Operation Operation) {
    TOrvRender::Notification(AComponent, Operation);
    if (Operation != fw::Operation::opRemove || !AComponent) return;
    if (AComponent == FAttributes) FAttributes = nullptr;
    if (AComponent == FMaterial) FMaterial = nullptr;
}

void TOrvObject::WriteValues(TOrvExchange& Exchange) {
    TOrvRender::WriteValues(Exchange);
    FColor.WriteComp(Exchange, "Color");
}

fw::Persistent* TOrvObject::ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) {
    if (Tag->Name == "Color") {
        FColor.ReadValues(Exchange);
        return &FColor;
    }
    return TOrvRender::ReadComp(Exchange, Tag);
}

// =============================================================================
// [SECTION] Render-class registry
// =============================================================================

namespace {
// Names upper-cased for the duplicate test; created on the first registration.
std::unique_ptr<fw::StringList>& RenderClassList() {
    static std::unique_ptr<fw::StringList> list;
    return list;
}
} // namespace

void RegisterRenderClass(const fw::ClassInfo& Class) {
    auto& list = RenderClassList();
    if (!list) list = std::make_unique<fw::StringList>();
    try {
        const std::string upper = fw::UpperCase(Class.Name());
        for (int i = 0; i < list->Count(); ++i)
            if (fw::UpperCase((*list)[i]) == upper) throw fw::Exception("This class was already registered.");
        list->Add(Class.Name(), const_cast<fw::ClassInfo*>(&Class));
        fw::RegisterClass(Class);
    } catch (const fw::Exception&) {
        // A duplicate registration ends without a change.
    }
}

const fw::ClassInfo* GetRenderClass(std::string_view Name) {
    OrvRegisterAllClasses();
    const auto& list = RenderClassList();
    if (!list) return nullptr;
    const int i = list->IndexOf(Name);
    return i < 0 ? nullptr : static_cast<const fw::ClassInfo*>(list->Objects(i));
}

void GetRenderClassList(fw::StringList& List) {
    OrvRegisterAllClasses();
    List.Clear();
    if (const auto& list = RenderClassList())
        for (const auto& item : list->Items()) List.Add(item.text, item.object);
}

// TOrvObject for form descriptions only; the render-class registry takes the shapes.
FW_REGISTRATION(RegisterOrvObj) {
    fw::RegisterClass(TOrvObject::StaticClass());
    RegisterRenderClass(TOrvNode::StaticClass());
}

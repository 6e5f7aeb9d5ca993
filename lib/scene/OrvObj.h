// Nodes, visible objects and the render-class registry.
//
//   TOrvNode    a grouping node: an ordered list of render components, each
//               either linked (its Node is this node, its changes reach this
//               node's SubChange) or referenced indirectly (rendered here
//               too, nothing else set). Rendering renders the children in
//               order inside the node's own transformation.
//   TOrvObject  the base of every visible object: colour, optional render
//               attributes and material, colour as material, and a picking
//               name of its own in picking passes.
//   Registry    render classes by class name, for reading scene documents.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OrvClass.h"
#include "OrvComp.h"
#include "platform/core/Component.h"
#include "platform/core/Text.h"

class TOrvAttributes; // render attributes (OrvAttr.h), a TOrvRender
class TOrvMaterial;   // material (OrvMat.h), a TOrvRender

// Told of a node's insertions, removals and free notifications.
using TNotificationEvent = std::function<void(fw::Component* aComponent, fw::Operation Operation)>;

class TOrvNode;

// How many entries a node's list has of each component: open addressing over
// (component, count), a power-of-two size at most half full, entries moved
// back on removal instead of leaving marks. One flat array, so that counting
// an entry allocates nothing and costs one probe near the hashed slot.
class TOrvEntryCounts {
public:
    int32_t Get(const fw::Component* Item) const;
    void Add(const fw::Component* Item);
    // One entry fewer; the component is forgotten at zero.
    void Sub(const fw::Component* Item);
    void Clear();
    // Asks for the slot of Item to be loaded ahead of a use.
    void Prefetch(const fw::Component* Item) const {
        if (Item && !FSlots.empty()) __builtin_prefetch(&FSlots[Home(Item)]);
    }

private:
    struct Slot {
        const fw::Component* key = nullptr; // null: free
        int32_t count = 0;
    };
    size_t Home(const fw::Component* Item) const;
    size_t Find(const fw::Component* Item) const; // its slot, or the free one ending its run
    void Grow();

    std::vector<Slot> FSlots;
    size_t FUsed = 0;
    int32_t FNullCount = 0; // null entries (AddIndirect and SetItems take null)
};

// How many levels of children a scene may have below its top node: a node
// with leaves has one, a node holding such a node two. Linking that would go
// deeper is refused (Insert, Add, AddIndirect, SetItems), a scene document
// nested deeper is refused when it is read, and rendering or saving a scene
// that is deeper all the same (through indirect children added before their
// own children) raises instead of running out of stack. Chosen from
// measurement: rendering, saving and propagating a change from the bottom of
// a scene at this depth uses a small part of the stack, also in the
// sanitizer build, and the saved document of such a chain stays small (its
// indentation grows with the square of the depth).
inline constexpr int32_t OrvMaxNodeDepth = 1000;

// A node's OnItemNotification: holds the handler like a TNotificationEvent
// (assign, test, call) and tells its node whether it needs the owner's
// broadcast of insertions and removals, which only a node with a handler
// does.
class TOrvItemNotificationSlot {
public:
    explicit TOrvItemNotificationSlot(TOrvNode& Node) : FNode(Node) {}
    TOrvItemNotificationSlot(const TOrvItemNotificationSlot&) = delete;
    TOrvItemNotificationSlot& operator=(const TOrvItemNotificationSlot&) = delete;
    TOrvItemNotificationSlot& operator=(TNotificationEvent Handler);

    explicit operator bool() const { return static_cast<bool>(FHandler); }
    void operator()(fw::Component* aComponent, fw::Operation Operation) const { FHandler(aComponent, Operation); }

private:
    TOrvNode& FNode;
    TNotificationEvent FHandler;
};

// =============================================================================
// [SECTION] TOrvNode
// =============================================================================

// A grouping node. Published: Enabled, Node, OnTransform, OnAfterRender,
// OnBeforeRender, Transformation, OnRender.
//
// A child belongs to at most one node directly (Add, Insert) and may be
// referenced by any number of nodes indirectly (AddIndirect). A change of a
// linked child reaches SubChange, which passes it up and drops this node's
// display list, so every cached node up to the root recompiles. Links that
// would make a node reachable from itself are refused. A node forgets an
// indirect child that is freed; a linked child leaves its node when freed.
// A node does not free its children unless it owns them as components.
//
// Scene document: the render values, then one element per child in list
// order, named by the child's class name in upper case.
class TOrvNode : public TOrvCustomNode {
    FW_CLASS(TOrvNode, TOrvCustomNode)

    explicit TOrvNode(fw::Component* AOwner);
    ~TOrvNode() override;

    // Told of insertions (Item, opInsert), removals (Item, opRemove, also for
    // an absent item), the node's own destruction (Self, opRemove), of free
    // notifications and, while assigned, of the owner's broadcast.
    TOrvItemNotificationSlot OnItemNotification{*this};
    // Replaces the rendering of the children when assigned (the handler may
    // call RenderItems).
    TOrvRenderEvent OnRender;

    // The children in render order. Index outside 0..Count-1 raises
    // fw::Exception.
    TOrvRender* Items(int32_t Index) const;
    // Replaces the entry at Index: no linking, no flag change, no
    // notification. A value that would make a cycle raises (nothing changes).
    void SetItems(int32_t Index, TOrvRender* Item);
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // True when the child at Index was added indirectly.
    bool Indirect(int32_t Index) const;

    // Takes out the first occurrence of Item (unlinking it when it was
    // linked here); answers its former index or -1. Notifies in both cases.
    int32_t Remove(TOrvRender* Item) override;
    // Appends Item linked; answers its index.
    int32_t Add(TOrvRender* Item) override;
    // Appends Item without linking it; answers its index. Null is accepted
    // (rendering skips it).
    virtual int32_t AddIndirect(TOrvRender* Item);
    // Links Item at Index (0..Count): it leaves the node it belonged to (also
    // this one: re-inserting moves it; Index is then taken within the
    // shortened list). Raises "Can not create a link to myself." for the node
    // itself, a message naming both nodes when Item already holds this node,
    // and one naming the depth when the scene would get more than
    // OrvMaxNodeDepth levels.
    virtual void Insert(int32_t Index, TOrvRender* Item);
    // Remove(Items[Index]).
    virtual void Delete(int32_t Index);
    // Exchanges two children with their flags.
    virtual void Exchange(int32_t Index1, int32_t Index2);
    // Moves the child at CurIndex (a valid index) to NewIndex (clamped to
    // 0..Count-1); each child keeps its flag.
    virtual void Move(int32_t CurIndex, int32_t NewIndex);
    virtual int32_t IndexOf(TOrvRender* Item) const;
    // Deletes every child from the last to the first.
    virtual void Clear();

    // Leaves below this node: a child node counts its own leaves, every other
    // child counts 1 (a child reached on two paths counts twice). Without
    // recursion.
    int32_t CountAllItems() const;
    // Renders every non-null child in order. Raises fw::Exception instead of
    // going more than OrvMaxNodeDepth levels deep.
    void RenderItems(TOrvCustomView* View);
    // Levels of children below this node (0 for none, 1 for leaves only),
    // over linked and indirect children. Without recursion.
    int32_t NestingDepth() const;
    // The nodes this one is linked below (0 for a node linked to none).
    int32_t LevelsAbove() const;

    // Changed (reaching the parent), then drops this node's list.
    void SubChange(fw::Persistent* Sender) override;
    // OnRender when assigned, otherwise RenderItems.
    void DoRender(TOrvCustomView* View) override;
    // Without OnRender: the children's PrepareCompile, in order (what
    // RenderItems will draw into this node's list).
    void PrepareCompile(TOrvCustomView* View, std::vector<std::shared_ptr<void>>& Prepared) override;

    // Culling: the library's node without OnRender is skipped by its box when
    // every child may go with it (CullsWithItsNode), issuing only what its
    // last enabled child would leave; it hands its children their matrix, so
    // each of them is culled on its own otherwise.
    // A cached node is culled on its own: by the box of its list while it
    // replays one (its children drawn into it), by its children's boxes
    // otherwise.
    bool CullsByBounds() override;
    bool CullsWithItsNode() override;
    bool CullsInsideList() override;
    bool CullsWithItsList() override;
    bool RenderCulled(TOrvCustomView* View) override;
    // The union of the children's GetBounds.
    TOrvBoundingBox GetLocalBounds() override;

    void WriteValues(TOrvExchange& Exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;
    // For the exchange: a node is a scene (true); the items a save writes
    // below it (CountAllItems); an element naming a render class, read into a
    // node OrvMaxNodeDepth levels deep, goes past the limit.
    bool IsSceneNode() const override { return true; }
    int32_t SceneItemCount() const override { return CountAllItems(); }
    TOrvNestingLimit NestingLimit(const std::string& ElementName) const override;

protected:
    bool PassesCullFrame() override;
    // The render handling, dropping freed indirect children, then
    // OnItemNotification.
    void Notification(fw::Component* AComponent, fw::Operation Operation) override;
    void Destroying() override;

private:
    // Whether this is exactly the library's node without OnRender.
    bool PlainNode() const;

    void CheckIndex(int32_t Index, const char* Call) const;
    // Raises when linking Item into this node would make a cycle or a scene
    // deeper than OrvMaxNodeDepth.
    void CheckLink(TOrvRender* Item, const char* Call) const;
    void ReleaseItems();
    // Levels of children below this node; -1 when Avoid is among them.
    int32_t LevelsBelow(const TOrvRender* Avoid) const;
    // The list with the count of each entry kept alongside, so that finding
    // an entry near either end, or learning that it is absent, takes
    // constant time however many children there are.
    void InsertEntry(size_t Index, TOrvRender* Item, bool Indirect);
    void EraseEntry(size_t Index);
    int32_t Occurrences(const fw::Component* Item) const { return FCounts.Get(Item); }
    // Positions of every entry of Item, ascending; scanned from both ends.
    std::vector<size_t> Positions(const fw::Component* Item) const;
    // The position of the one entry of Item, scanned from both ends.
    size_t OnlyPosition(const fw::Component* Item) const;

    std::vector<TOrvRender*> FItems;
    std::vector<bool> FIndirect;
    TOrvEntryCounts FCounts;
    bool FReleased = false;
};

// =============================================================================
// [SECTION] TOrvObject
// =============================================================================

// Which material parameter the current colour drives (glColorMaterial).
enum TOrvColorAsMaterial : int { cmNone, cmAmbient, cmDiffuse, cmSpecular, cmEmission, cmAmbientDiffuse };
inline constexpr const char* TOrvColorAsMaterialStr[] = {"cmNone",     "cmAmbient",  "cmDiffuse",
                                                         "cmSpecular", "cmEmission", "cmAmbientDiffuse"};

// The base of every visible object. Published: ObjectName, Color (white),
// Attributes, Material, Transformation, OnTransform, OnAfterRender,
// OnBeforeRender, ProjectionEnabled, with Enabled and Node.
//
// Rendering: in picking passes a name of its own (GetNextID(Self, -1))
// around it; glColor4fv of the colour; Attributes.Render, Material.Render;
// colour material when ColorAsMaterial is set; subclasses draw after that.
// State set by attributes and material is not undone after the object.
//
// Scene document: the render values, "ObjectID" (default -1), "ObjectName"
// (default empty) and the element "Color".
class TOrvObject : public TOrvRender {
    FW_CLASS(TOrvObject, TOrvRender)

    explicit TOrvObject(fw::Component* AOwner);
    ~TOrvObject() override;

    // Free text that follows the component name until it is given another
    // value (see SetName).
    const std::string& ObjectName() const { return FObjectName; }
    void SetObjectName(const std::string& Value);
    // Application-defined; copied and stored, not otherwise used.
    int32_t ObjectID() const { return FObjectID; }
    void SetObjectID(int32_t Value);

    TOrvColor* Color() const { return &FColor; }
    // The owned colour assigns from Value; null is ignored.
    void SetColor(TOrvColor* Value);

    // Render attributes (a TOrvAttributes) or null. A component of any other
    // class raises fw::Exception.
    TOrvRender* Attributes() const { return FAttributes; }
    void SetAttributes(TOrvRender* Value);
    // Material (a TOrvMaterial) or null. A component of any other class
    // raises fw::Exception.
    TOrvRender* Material() const { return FMaterial; }
    void SetMaterial(TOrvRender* Value);

    TOrvColorAsMaterial ColorAsMaterial() const { return FColorAsMaterial; }
    void SetColorAsMaterial(TOrvColorAsMaterial Value);

    // Renames the component; ObjectName follows when it equalled the old name
    // and the owner is not loading.
    void SetName(const std::string& NewName) override;

    // The render assignment (with ObjectName and ObjectID, the property
    // table), then from a TOrvObject the colour's values. Attributes, Material and ColorAsMaterial are not
    // copied.
    void Assign(fw::Persistent* Source) override;

    void BeforeRender(TOrvCustomView* View) override;
    void DoRender(TOrvCustomView* View) override;
    void AfterRender(TOrvCustomView* View) override;

    void WriteValues(TOrvExchange& Exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;

protected:
    // The render handling, then Attributes and Material are cleared when
    // their component is removed.
    void Notification(fw::Component* AComponent, fw::Operation Operation) override;

    // Culling, for the subclasses that draw geometry: what the object's
    // render leaves behind without its geometry (the colour; with attributes,
    // material or colour material their state, under the object's own
    // matrix, as DoRender and AfterRender issue it). Answers true.
    bool RenderCulledState(TOrvCustomView* View);
    // Attributes, Material or ColorAsMaterial set.
    bool HasStateComponents() const { return FAttributes || FMaterial || FColorAsMaterial != cmNone; }

private:
    void SetStateRef(TOrvRender*& Field, TOrvRender* Value, const char* ClassName, const char* Call);

    std::string FObjectName;
    int32_t FObjectID{}; // the property table's default
    mutable TOrvColor FColor; // held in the object: one allocation fewer
    TOrvRender* FAttributes = nullptr;
    TOrvRender* FMaterial = nullptr;
    TOrvColorAsMaterial FColorAsMaterial = cmNone;
    bool FNamePushed = false; // the name pushed in BeforeRender, popped in AfterRender
};

// =============================================================================
// [SECTION] Render-class registry
// =============================================================================

// Runs the registration of every module of the library, each once (the
// lookups below call it first; defined in lib/product/OrvRegister.cpp).
void OrvRegisterAllClasses();
// Adds Class under its class name and registers it with the streaming class
// registry. A name registered before (compared case-insensitively) changes
// nothing and raises nothing.
void RegisterRenderClass(const fw::ClassInfo& Class);
// The class registered under Name (case-insensitive), or null.
const fw::ClassInfo* GetRenderClass(std::string_view Name);
// Copies the registered names into List, each with its const fw::ClassInfo*
// as the attached object.
void GetRenderClassList(fw::StringList& List);

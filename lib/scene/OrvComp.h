// The base classes of every scene component and the render protocol.
//
//   TOrvComponent    change notification (OnChange) and the scene-document hooks
//   TOrvTransformed  owns a TOrvTransformation whose changes reach Changed
//   TOrvRender       anything drawn into a view: enable flag, node link,
//                    display-list cache bound to one view, before/after events,
//                    optional capture of its model-view matrix
//   TOrvCustomNode   the abstract container (TOrvNode in OrvObj.h)
//
// Render(View), the protocol every renderable component follows:
//   1. not Enabled: DoDisable(View) and nothing else;
//   2. BeforeRender: glPushMatrix; OnTransform (when assigned) or
//      Transformation.Execute; RenderMatrix := model-view (when it exists);
//      OnBeforeRender(View);
//   3. a cached component not yet bound binds to View (the first view that
//      renders it while cached);
//   4. in the bound view: replay the list, or compile it while drawing
//      (GL_COMPILE_AND_EXECUTE) around DoRender, after PrepareCompile has
//      made ready the shared geometry lists it may call; inside the list of
//      another component being compiled: DoRender into that list (lists do
//      not nest); in any other view: DoRender;
//   5. AfterRender: OnAfterRender(View); glPopMatrix.
// Only DoRender's output is cached: transformation and events run every frame.
//
// Picking passes (dmSelection, dmPick, dmNothing of a TOrvView) never replay a
// list: Mesa's llvmpipe crashes replaying lists with runs of glDrawElements of
// mixed modes in GL_SELECT. A cached component draws DoRender directly instead,
// with picking names and id hand-out suppressed inside it (see
// detail/PickNames.h), so the names and ids are exactly those the list
// replay would give: a list holds neither.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvBounds.h"
#include "OrvClass.h"
#include "OrvMath.h"
#include "OrvPersistent.h" // TOrvPersistentObject, what the exchange saves and loads
#include "platform/core/Component.h"

class TOrvCustomNode;
class TOrvExchange;   // scene-document writer and reader (OrvExchange.h)
class TXMLTag;        // one open element of a scene document (XMLParser.h)
class TOrvCustomView; // the abstract view (OrvCustomView.h)

// =============================================================================
// [SECTION] Picking names
// =============================================================================

// Whether components push picking names now, and the suppression around
// cached components: detail/PickNames.h.

// True when View is a TOrvView running a picking pass (dmSelection, dmPick or
// dmNothing).
bool OrvIsPickingPass(TOrvCustomView* View);

// =============================================================================
// [SECTION] TOrvComponent
// =============================================================================

// Base of every scene component. No published properties.
//
// Scene document: parameter "name" (the component name).
class TOrvComponent : public fw::Component, public TOrvPersistentObject {
    FW_CLASS(TOrvComponent, fw::Component)

    explicit TOrvComponent(fw::Component* AOwner);

    // Told by Changed; set by whoever listens: the node the component is
    // linked to, or the view that uses it as camera. Never copied by Assign.
    TNotifyEvent OnChange;

    // Calls OnChange with this component, when it is assigned.
    virtual void Changed();

    // Scene documents.
    virtual void WriteValues(TOrvExchange& Exchange);
    void ReadValues(TOrvExchange& Exchange) override;
    // Opens an element TagName, writes the values, closes it.
    void WriteComp(TOrvExchange& Exchange, const std::string& TagName) override;
    // The object that receives the nested element Tag; null here.
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;

    // From a TOrvComponent: Changed (OnChange is not copied). Other sources:
    // nothing.
    void Assign(fw::Persistent* Source) override;
};

// =============================================================================
// [SECTION] TOrvTransformed
// =============================================================================

// A component that owns a transformation; its changes call SubChange.
// Subclasses publish Transformation.
//
// Scene document: the component's values, then the element "Transformation".
class TOrvTransformed : public TOrvComponent {
    FW_CLASS(TOrvTransformed, TOrvComponent)

    explicit TOrvTransformed(fw::Component* AOwner);
    ~TOrvTransformed() override;

    TOrvTransformation* Transformation() const { return &FTransformation; }
    // Assigns Value's values to the owned transformation, then Changed; null
    // is ignored.
    void SetTransformation(TOrvTransformation* Value);

    // Change handler of the owned property objects: Changed. A node also drops
    // its cache.
    virtual void SubChange(fw::Persistent* Sender);

    // From a TOrvTransformed: its transformation's values; then the component
    // assignment.
    void Assign(fw::Persistent* Source) override;
    void WriteValues(TOrvExchange& Exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) override;

private:
    // Held in the component, not beside it: one allocation fewer per
    // component and its parts close to it in memory.
    mutable TOrvTransformation FTransformation;
};

// =============================================================================
// [SECTION] TOrvRender
// =============================================================================

// Anything that can be rendered into a view. Published: Enabled (default
// true) and Node. Subclasses publish View, Cached, ProjectionEnabled,
// OnTransform, OnBeforeRender and OnAfterRender as they need.
//
// Display-list cache: compiled in the bound view (the first view that renders
// the component while Cached), replayed there, drawn directly in every other
// view. What drops the list, the complete set: SetCached(false); SetView while
// a view is bound (also SetView(null) when that view is freed); OpenCache
// before it allocates; destruction; and a node's SubChange when one of its
// children changes. A cached leaf's own changes do not show until then.
//
// Scene document: the transformed values, then "Enabled" (default true) and
// "Cached" (default false).
class TOrvRender : public TOrvTransformed {
    FW_CLASS(TOrvRender, TOrvTransformed)

    explicit TOrvRender(fw::Component* AOwner);
    ~TOrvRender() override;

    // Replaces Transformation.Execute in BeforeRender when assigned; the
    // handler applies its own transformation.
    TNotifyEvent OnTransform;
    // Raised at the start of AfterRender, with the view.
    TOrvRenderEvent OnAfterRender;
    // Raised at the end of BeforeRender, with the view.
    TOrvRenderEvent OnBeforeRender;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value); // Changed when it changes

    // The node this component belongs to directly.
    TOrvCustomNode* Node() const { return FNode; }
    // Leaves the current node (Node.Remove) and joins Value (Value.Add, which
    // links back through SetNodeDirect). The current node: nothing changes.
    void SetNode(TOrvCustomNode* Value);
    // Called by a node's insertion: leaves the current node, then Node := Value.
    void SetNodeDirect(TOrvCustomNode* Value);
    // Called by a node that has just taken this component out of its list:
    // forgets Node without calling back into it. Does nothing when Node is
    // not Node.
    void DetachNode(TOrvCustomNode* Node);

    // The view that owns the cached display list.
    TOrvCustomView* View() const { return FView; }
    // Drops the list of the bound view first (ClearCache), then binds Value.
    virtual void SetView(TOrvCustomView* Value);
    bool Cached() const { return FCached; }
    // To true only stores; to false stores and drops the list.
    virtual void SetCached(bool Value);
    // The display-list name; 0 means no list.
    uint32_t CacheList() const { return FCacheList; }

    bool ProjectionEnabled() const { return FProjectionEnabled; }
    // On: creates an empty RenderMatrix; off: frees it.
    void SetProjectionEnabled(bool Value);
    // The model-view matrix of the last render; exists while
    // ProjectionEnabled is true.
    TOrvMatrix* RenderMatrix() const { return FRenderMatrix.get(); }

    // The protocol (see the top of this file).
    virtual void Render(TOrvCustomView* View);
    // Calls DoDisable: render-state components switch their state off.
    virtual void Disable(TOrvCustomView* View);

    // A point V of Render's coordinates in this component's coordinates, both
    // as of their last render: RenderMatrix.ProjectMatrix(Render.RenderMatrix,
    // V), that is (RenderMatrix^-1 * Render.RenderMatrix) * (V, 1). (0, 0, 0)
    // unless both have a RenderMatrix.
    virtual TOrvMathVector ProjectVector(TOrvRender* Render, const TOrvMathVector& V);
    // A point V of the scene's root coordinates in this component's
    // coordinates, through View's camera (whose Matrix is the model-view of the
    // camera's transformation alone): (RenderMatrix^-1 * Camera.Matrix) * (V, 1).
    // (0, 0, 0) unless this component has a RenderMatrix and View is a
    // TOrvView with a camera that has a Matrix.
    virtual TOrvMathVector ProjectVector(TOrvCustomView* View, const TOrvMathVector& V);

    // The display-list cache. Each needs a bound view and does nothing without.
    void OpenCache();   // drop the list, glGenLists, glNewList(COMPILE_AND_EXECUTE)
    void CloseCache();  // glEndList, when a list is open
    void CallCache();   // glCallList
    // Deletes the list with the bound view (a TOrvView) made current when it
    // is not; a view that cannot be made current keeps the name.
    void ClearCache();
    // View is the bound view and not null.
    bool IsMyView(TOrvCustomView* View) const { return View != nullptr && View == FView; }
    // Called before this component's list opens (lists do not nest): makes
    // ready, in the shared list space, the shared lists that DoRender's draws
    // may call from inside the list, and hands their references to Prepared
    // (see detail/ListCompile.h). Nothing here; a primitive object prepares
    // its geometry-only list, a node walks the children it draws. Correctness
    // never depends on it: a draw finding nothing prepared draws inline.
    virtual void PrepareCompile(TOrvCustomView* View, std::vector<std::shared_ptr<void>>& Prepared);
    // The shared lists this component's list calls (held while it exists).
    size_t SharedListsCalled() const { return FCacheRecord ? FCacheRecord->SharedLists.size() : 0; }
    // GetLocalBounds as of the compile of the list (invalid without a list):
    // what the list draws, whatever changed since.
    TOrvBoundingBox ListBounds() const { return FCacheRecord ? FCacheRecord->Local : TOrvBoundingBox{}; }

    // From a TOrvRender: Enabled (the property table) and OnTransform; then
    // the transformed assignment. View, Cached, Node, the other events and
    // ProjectionEnabled are not copied.
    void Assign(fw::Persistent* Source) override;

    // --- Bounds ------------------------------------------------------------

    // The axis-aligned box of what the component draws, in the coordinates it
    // is rendered in: GetLocalBounds carried through its own transformation
    // (the matrix Render pushes). Invalid when the component is disabled or
    // draws nothing the CPU knows of (lights, materials, attributes, an object
    // class without geometry). With OnTransform assigned, whose matrix only
    // the handler knows, Transformation is used all the same. Cached; the
    // cache holds until the bounds generation moves on (OrvBounds.h lists
    // the changes that move it).
    virtual TOrvBoundingBox GetBounds();
    // The box in the component's own coordinates, before its transformation:
    // invalid here. A node gives the union of its children's boxes (linked
    // and indirect, also when OnRender replaces the rendering of the
    // children); a primitive object the box of its built geometry.
    virtual TOrvBoundingBox GetLocalBounds();
    // Drops every cached box (OrvBoundsChanged); a primitive object also
    // forgets the box of its geometry. Call it after editing built geometry
    // by hand, which the point lists do not report.
    virtual void InvalidateBounds();

    // --- Culling -----------------------------------------------------------
    // In ordinary frames of a view with culling on, Render skips a component
    // whose box lies wholly outside the view volume when the matrix it is
    // drawn under is known (see scene/detail/Culling.h) and CullsByBounds
    // says so; RenderCulled then issues what the render would leave behind
    // for later components (the state, never the geometry), so the picture
    // is the same. The box: for a component replaying its list in this view,
    // ListBounds (what the list draws) carried through its current
    // transformation (applied outside the list), asked of
    // CullsWithItsList; otherwise GetBounds, which a component about to
    // compile its list draws. Never with OnTransform, OnBeforeRender,
    // OnAfterRender or ProjectionEnabled (HasRenderHandlers), nor in picking
    // passes or while a display list is compiled.

    // Whether the component may be skipped by its box: it draws nothing
    // outside GetBounds and RenderCulled gives what else its render leaves.
    // False here: render-state components and unknown classes always render.
    virtual bool CullsByBounds();
    // Whether a node may skip this component together with its other
    // children, issuing only RenderCulled of its last child: CullsByBounds,
    // and the render leaves at most what RenderCulled issues without state
    // components (attributes, materials), and it replays no list of its own
    // (which may draw other than its box). False here.
    virtual bool CullsWithItsNode();
    // The same inside the list of a cached node, where every component is
    // drawn directly (its own list, if any, not replayed). False here.
    virtual bool CullsInsideList();
    // Whether a component replaying its list may be skipped by ListBounds:
    // CullsByBounds here; a node asks CullsInsideList of its children.
    virtual bool CullsWithItsList();
    // What a render that was skipped leaves behind; answers whether it issued
    // anything. Nothing here.
    virtual bool RenderCulled(TOrvCustomView* View);
    // OnTransform, OnBeforeRender or OnAfterRender assigned, or a
    // RenderMatrix to capture: the CPU cannot know what the render does.
    bool HasRenderHandlers() const;

    // The steps of Render, for subclasses to extend.
    virtual void BeforeRender(TOrvCustomView* View);
    // Draws the component; nothing here.
    virtual void DoRender(TOrvCustomView* View);
    virtual void AfterRender(TOrvCustomView* View);
    // Switches the component's state off; nothing here.
    virtual void DoDisable(TOrvCustomView* View);

protected:
    // Whether Render hands its children the matrix they are drawn under (a
    // node that renders them itself, with its transformation). False here.
    virtual bool PassesCullFrame();

protected:
    // Removal of the bound view: SetView(null); of the node: SetNode(null).
    void Notification(fw::Component* AComponent, fw::Operation Operation) override;
    // Drops the list and leaves the node while the component is still whole.
    void Destroying() override;

private:
    void ReleaseRender();
    fw::Component* ViewComponent() const;

    bool FEnabled{}; // Enabled and Cached: the property table's defaults
    TOrvCustomView* FView = nullptr;
    uint32_t FCacheList = 0;
    // What goes with FCacheList: the shared lists it calls and the box it
    // draws (the local one, and carried through the transformation at a
    // bounds generation); dropped with it.
    struct CacheRecord {
        std::vector<std::shared_ptr<void>> SharedLists;
        TOrvBoundingBox Local;
        TOrvBoundingBox Bounds;
        uint64_t Generation = 0;
    };
    std::unique_ptr<CacheRecord> FCacheRecord;
    // ListBounds carried through the current transformation.
    TOrvBoundingBox CurrentListBounds();
    bool FCached{};
    TOrvCustomNode* FNode = nullptr;
    std::unique_ptr<TOrvMatrix> FRenderMatrix;
    bool FProjectionEnabled = false;
    bool FReleased = false;
    TOrvBoundingBox FBounds;         // GetBounds' cache,
    uint64_t FBoundsGeneration = 0;  // valid at this generation
};

// =============================================================================
// [SECTION] TOrvCustomNode
// =============================================================================

// The abstract container of render components (TOrvNode implements it).
class TOrvCustomNode : public TOrvRender {
    FW_CLASS(TOrvCustomNode, TOrvRender)

    explicit TOrvCustomNode(fw::Component* AOwner) : TOrvRender(AOwner) {}

    // Takes Item out; answers the index it had, or -1.
    virtual int32_t Remove(TOrvRender* Item) = 0;
    // Appends Item linked (its Node becomes this node); answers its index.
    virtual int32_t Add(TOrvRender* Item) = 0;
};

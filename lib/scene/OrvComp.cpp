#include "OrvComp.h"

#include <GL/gl.h> // glPushMatrix, glPopMatrix, display lists

#include <optional>

#include "OrvCustomView.h"
#include "OrvExchange.h"
#include "OrvPropertyTable.h"
#include "detail/Culling.h"
#include "detail/FrameHooks.h"
#include "detail/ListCompile.h"
#include "detail/PickNames.h"
#include "platform/core/Exception.h"

// =============================================================================
// [SECTION] Picking names
// =============================================================================

namespace {
int gPickNameSuppression = 0; // window thread only
} // namespace

TOrvPickNameSuppression::TOrvPickNameSuppression() { ++gPickNameSuppression; }
TOrvPickNameSuppression::~TOrvPickNameSuppression() { --gPickNameSuppression; }
int TOrvPickNameSuppression::Depth() { return gPickNameSuppression; }

bool OrvIsPickingPass(TOrvCustomView* View) { return View && View->IsPickingPass(); }

bool OrvPickNamesActive(TOrvCustomView* View) {
    return gPickNameSuppression == 0 && OrvIsPickingPass(View);
}

// =============================================================================
// [SECTION] TOrvComponent
// =============================================================================

FW_DEFINE_CLASS_NOPROPS(TOrvComponent)

// Every component of the library links this unit: it installs the library's
// registration list into the framework's registry (lib/product/OrvRegister.cpp).
bool OrvInstallRegistration();
[[maybe_unused]] static const bool kRegistrationInstalled = OrvInstallRegistration();

// Scene components ask for free notification of every component they refer
// to, so the owner's broadcast need not visit them.
TOrvComponent::TOrvComponent(fw::Component* AOwner) : fw::Component(AOwner, false) {}

void TOrvComponent::Changed() {
    OrvBoundsChanged();
    if (OnChange) OnChange(this);
}

// The entries of the property table of every level, with "name" in this
// level's place (OrvPropertyTable.h).
void TOrvComponent::WriteValues(TOrvExchange& Exchange) {
    OrvWriteTable(Exchange, *this, StaticClass(),
                  [&] { Exchange.addtag("name", TOrvVariant(Name()), TOrvVariant("")); });
}

void TOrvComponent::ReadValues(TOrvExchange& Exchange) {
    OrvReadTable(Exchange, *this, StaticClass(), [&] {
        // A duplicate or invalid name keeps the old one
        const std::string name = Exchange.getvalue("name", TOrvVariant(Name())).AsString();
        if (name == Name()) return;
        try {
            SetName(name);
        } catch (const fw::Exception&) {
        }
    });
}

void TOrvComponent::WriteComp(TOrvExchange& Exchange, const std::string& TagName) {
    Exchange.StartTag(TagName);
    WriteValues(Exchange);
    Exchange.addreferences(this); // by name, when the exchange is asked to keep them
    Exchange.EndTag();
}

fw::Persistent* TOrvComponent::ReadComp(TOrvExchange&, TXMLTag*) { return nullptr; }

// The fields the property tables of every level copy, then one change.
void TOrvComponent::Assign(fw::Persistent* Source) {
    if (!dynamic_cast<TOrvComponent*>(Source)) return;
    fw::AssignFields(*this, Source, ClassType());
    Changed();
}

// =============================================================================
// [SECTION] TOrvTransformed
// =============================================================================

FW_DEFINE_CLASS_NOPROPS(TOrvTransformed)

TOrvTransformed::TOrvTransformed(fw::Component* AOwner)
    : TOrvComponent(AOwner) {
    // SubChange is virtual: the call reaches the most derived override.
    FTransformation.OnChange = [this](fw::Persistent* Sender) { SubChange(Sender); };
}

TOrvTransformed::~TOrvTransformed() = default;

void TOrvTransformed::SetTransformation(TOrvTransformation* Value) {
    if (!Value) return;
    FTransformation.Assign(Value);
    Changed();
}

void TOrvTransformed::SubChange(fw::Persistent*) { Changed(); }

void TOrvTransformed::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvTransformed*>(Source)) FTransformation.Assign(src->Transformation());
    TOrvComponent::Assign(Source);
}

void TOrvTransformed::WriteValues(TOrvExchange& Exchange) {
    TOrvComponent::WriteValues(Exchange);
    FTransformation.WriteComp(Exchange, "Transformation");
}

fw::Persistent* TOrvTransformed::ReadComp(TOrvExchange& Exchange, TXMLTag* Tag) {
    if (Tag->Name == "Transformation") {
        FTransformation.ReadValues(Exchange);
        return &FTransformation;
    }
    return TOrvComponent::ReadComp(Exchange, Tag);
}

// =============================================================================
// [SECTION] TOrvRender
// =============================================================================

FW_DEFINE_CLASS(TOrvRender, [](fw::ClassBuilder<TOrvRender>& b) {
    using T = TOrvRender;
    b.ReadsOwnFirst();
    b.Boolean("Enabled", &T::Enabled, &T::SetEnabled).Field(&T::FEnabled).Default(true).Declared().Doc();
    b.Boolean("Cached", &T::Cached, &T::SetCached).Field(&T::FCached).Default(false).NoAssign().Unpublished().Doc();
    b.Reference<TOrvCustomNode>("Node", &TOrvRender::Node, &TOrvRender::SetNode);
})

TOrvRender::TOrvRender(fw::Component* AOwner) : TOrvTransformed(AOwner) { fw::InitFields(*this, StaticClass()); }

TOrvRender::~TOrvRender() { ReleaseRender(); }

void TOrvRender::Destroying() {
    ReleaseRender();
    TOrvTransformed::Destroying();
}

void TOrvRender::ReleaseRender() {
    if (FReleased) return;
    FReleased = true;
    OrvBoundsChanged();
    ClearCache();
    FRenderMatrix.reset();
    SetNode(nullptr);
}

fw::Component* TOrvRender::ViewComponent() const { return FView; }

void TOrvRender::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    Changed();
}

void TOrvRender::SetNode(TOrvCustomNode* Value) {
    if (Value == FNode) return;
    if (Value) {
        // The node's Add links back through SetNodeDirect, which leaves the
        // old node; a refused link raises before anything changed.
        Value->Add(this);
        if (FNode == Value) return;
    }
    // Forget the old node before telling it, so that its Remove does not
    // come back here.
    if (TOrvCustomNode* old = FNode) {
        FNode = nullptr;
        old->Remove(this);
    }
}

void TOrvRender::SetNodeDirect(TOrvCustomNode* Value) {
    OrvBoundsChanged();
    if (TOrvCustomNode* old = FNode) {
        FNode = nullptr;
        old->Remove(this);
    }
    FNode = Value;
    // Told when a node owned elsewhere is freed.
    if (Value) FreeNotification(Value);
}

void TOrvRender::DetachNode(TOrvCustomNode* Node) {
    if (FNode == Node) FNode = nullptr;
}

void TOrvRender::SetView(TOrvCustomView* Value) {
    OrvBoundsChanged();
    if (FView) ClearCache();
    FView = Value;
    if (Value) FreeNotification(ViewComponent());
}

void TOrvRender::SetCached(bool Value) {
    if (Value == FCached) return;
    FCached = Value;
    OrvBoundsChanged();
    if (!Value) ClearCache();
}

void TOrvRender::SetProjectionEnabled(bool Value) {
    if (!IsDesigning()) {
        if (!Value) FRenderMatrix.reset();
        else FRenderMatrix = std::make_unique<TOrvMatrix>();
    }
    FProjectionEnabled = Value;
}

// Render protocol ---------------------------------------------------------

void TOrvRender::Render(TOrvCustomView* View) {
    if (!FEnabled) {
        DoDisable(View);
        return;
    }
    orv::detail::CullScope cull(View);
    if (cull.Trusted() && !HasRenderHandlers()) {
        using orv::detail::ViewSide;
        // Under a node wholly in view nothing is tested: all it draws is in view.
        const bool passes = PassesCullFrame();
        bool inside = cull.Inside();
        if (!inside) {
            // A list draws what it was compiled from; without one the render
            // draws (or compiles) what is there now.
            // (A list made by hand, without its record, is never skipped.)
            bool culled = false;
            if (FCacheList != 0 && IsMyView(View)) {
                culled = FCacheRecord && CullsWithItsList() &&
                         orv::detail::OutsideView(CurrentListBounds(), cull.Clip());
            } else if (passes) {
                // A node: its box also tells whether its children need testing.
                const ViewSide side = orv::detail::SideOfView(GetBounds(), cull.Clip());
                culled = side == ViewSide::Outside && CullsByBounds();
                inside = side == ViewSide::Inside;
            } else {
                culled = CullsByBounds() && orv::detail::OutsideView(GetBounds(), cull.Clip());
            }
            if (culled) {
                RenderCulled(View);
                return;
            }
        }
        if (passes)
            cull.PassFrame(Transformation()->GetEmpty() ? OrvIdentityMatrix() : OrvTransformMatrix(*Transformation()),
                           inside);
    }
    orv::detail::FlushCulledState();

    BeforeRender(View);

    // Cache binding: the first view that renders the component while cached.
    if (!FView && FCached) {
        SetView(View);
        FCacheList = 0;
        FCacheRecord.reset();
    }

    if (IsMyView(View)) {
        if ((FCached || FCacheList != 0) && OrvIsPickingPass(View)) {
            // No list replay in picking passes (the platform crashes replaying
            // some lists in GL_SELECT): draw directly, with the names and ids
            // a list would hold (none).
            TOrvPickNameSuppression suppress;
            DoRender(View);
        } else if ((FCached || FCacheList != 0) && orv::detail::ListCompile::Current()) {
            // Inside the list of an enclosing cached component: drawn into
            // it. Lists do not nest, and the enclosing list must not call
            // this one, which may be dropped without the enclosing one.
            DoRender(View);
        } else if (FCacheList != 0) {
            CallCache();
            ForgetLastRenderedState(); // GL now holds what the list set
        } else {
            std::vector<std::shared_ptr<void>> prepared; // until the list is closed
            std::optional<orv::detail::ListCompile> compile;
            if (FCached) {
                ForgetLastRenderedState(); // the list must hold all of its state
                PrepareCompile(View, prepared);
                OpenCache();
                if (FCacheList != 0) compile.emplace();
            }
            std::optional<orv::detail::CullCompile> compiling; // nothing is culled into a list
            if (FCached) compiling.emplace();
            DoRender(View);
            if (FCached) {
                CloseCache();
                ForgetLastRenderedState();
            }
            if (compile && FCacheList != 0) {
                FCacheRecord = std::make_unique<CacheRecord>();
                FCacheRecord->SharedLists = compile->TakeCalled();
                FCacheRecord->Local = GetLocalBounds(); // what DoRender just drew
            }
        }
    } else {
        DoRender(View);
    }

    AfterRender(View);
}

void TOrvRender::Disable(TOrvCustomView* View) { DoDisable(View); }

bool TOrvRender::HasRenderHandlers() const { return OnTransform || OnBeforeRender || OnAfterRender || FRenderMatrix; }
bool TOrvRender::CullsByBounds() { return false; }
bool TOrvRender::CullsWithItsNode() { return false; }
bool TOrvRender::CullsInsideList() { return false; }
bool TOrvRender::CullsWithItsList() { return CullsByBounds(); }

TOrvBoundingBox TOrvRender::CurrentListBounds() {
    CacheRecord& r = *FCacheRecord;
    if (r.Generation != OrvBoundsGeneration() || r.Generation == 0) {
        r.Bounds = Transformation()->GetEmpty() ? r.Local : r.Local.Transformed(OrvTransformMatrix(*Transformation()));
        r.Generation = OrvBoundsGeneration();
    }
    return r.Bounds;
}
bool TOrvRender::RenderCulled(TOrvCustomView*) { return false; }
bool TOrvRender::PassesCullFrame() { return false; }

void TOrvRender::BeforeRender(TOrvCustomView* View) {
    glPushMatrix();
    if (OnTransform) OnTransform(this);
    else Transformation()->Execute();
    if (FRenderMatrix) FRenderMatrix->PickGLModelviewMatrix();
    if (OnBeforeRender) OnBeforeRender(View);
}

void TOrvRender::DoRender(TOrvCustomView*) {}

void TOrvRender::PrepareCompile(TOrvCustomView*, std::vector<std::shared_ptr<void>>&) {}

void TOrvRender::AfterRender(TOrvCustomView* View) {
    if (OnAfterRender) OnAfterRender(View);
    glPopMatrix();
}

void TOrvRender::DoDisable(TOrvCustomView*) {}

// Display-list cache ------------------------------------------------------

void TOrvRender::OpenCache() {
    if (!FView) return;
    ClearCache();
    FCacheList = glGenLists(1);
    // Compile while drawing, so the first cached frame costs no extra pass.
    glNewList(FCacheList, GL_COMPILE_AND_EXECUTE);
    if (!glIsList(FCacheList)) FCacheList = 0;
}

void TOrvRender::CloseCache() {
    if (FView && FCacheList != 0) glEndList();
}

void TOrvRender::CallCache() {
    if (FView) glCallList(FCacheList);
}

void TOrvRender::ClearCache() {
    if (!FView || FCacheList == 0) return;
    const bool wasCurrent = FView->Current();
    if (!wasCurrent) FView->SetCurrent(true);
    if (!FView->Current()) return; // keep the name for a later ClearCache
    glDeleteLists(FCacheList, 1);
    FCacheList = 0;
    // While the context is current: a shared list whose last caller this was
    // goes now.
    FCacheRecord.reset();
    if (!wasCurrent) FView->SetCurrent(false);
}

// Projection --------------------------------------------------------------

TOrvMathVector TOrvRender::ProjectVector(TOrvRender* Render, const TOrvMathVector& V) {
    TOrvMathVector result{0, 0, 0};
    if (FRenderMatrix && Render && Render->FRenderMatrix)
        result = FRenderMatrix->ProjectMatrix(*Render->FRenderMatrix, V);
    return result;
}

TOrvMathVector TOrvRender::ProjectVector(TOrvCustomView* View, const TOrvMathVector& V) {
    TOrvMathVector result{0, 0, 0};
    TOrvMatrix* camera = View ? View->CameraMatrix() : nullptr;
    if (!FRenderMatrix || !camera) return result;
    TOrvMatrix a;
    a.Assign(FRenderMatrix.get());
    a.Invert();
    TOrvMatrix b;
    b.Assign(camera);
    b.MultMatrix(a);
    const TOrvMathVector4d r = b.MultVector({V.X, V.Y, V.Z, 1.0});
    result = {r.X, r.Y, r.Z};
    return result;
}

// Assignment, notification, persistence -------------------------------------

void TOrvRender::Assign(fw::Persistent* Source) {
    if (auto* src = dynamic_cast<TOrvRender*>(Source)) OnTransform = src->OnTransform;
    TOrvTransformed::Assign(Source);
}

void TOrvRender::Notification(fw::Component* AComponent, fw::Operation Operation) {
    TOrvTransformed::Notification(AComponent, Operation);
    if (Operation != fw::Operation::opRemove || !AComponent) return;
    if (FView && AComponent == ViewComponent()) SetView(nullptr);
    if (FNode && AComponent == FNode) SetNode(nullptr);
}


// =============================================================================
// [SECTION] TOrvRender: bounds
// =============================================================================

TOrvBoundingBox TOrvRender::GetBounds() {
    if (!Enabled()) return {};
    if (FBoundsGeneration == OrvBoundsGeneration()) return FBounds;
    const TOrvBoundingBox local = GetLocalBounds();
    // Taken after the local box: building stale geometry moves the generation.
    FBounds = Transformation()->GetEmpty() ? local : local.Transformed(OrvTransformMatrix(*Transformation()));
    FBoundsGeneration = OrvBoundsGeneration();
    return FBounds;
}

TOrvBoundingBox TOrvRender::GetLocalBounds() { return {}; }

void TOrvRender::InvalidateBounds() { OrvBoundsChanged(); }

// =============================================================================
// [SECTION] TOrvCustomNode
// =============================================================================

FW_DEFINE_CLASS_NOPROPS(TOrvCustomNode)

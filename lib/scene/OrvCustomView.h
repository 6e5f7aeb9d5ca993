// The abstract view that every render call receives. The chain is the
// framework's custom control, TOrvCustomView, TOrvCanvasView, TOrvView.
// OrvClass.h forward-declares it (with TOrvRenderEvent), so the scene modules
// need this header only where they use the view.
//
// This level declares the services the scene components ask of the view they
// render into, so that they never need the concrete view. Each answers
// neutrally here (a view of another class: no picking pass, no context, no
// picking ids, no camera); TOrvView implements them.
#pragma once
#include <cstdint>

#include "OrvClass.h"
#include "platform/ui/Control.h"

class TOrvCustomView : public fw::CustomControl {
    FW_CLASS(TOrvCustomView, fw::CustomControl)

    explicit TOrvCustomView(fw::Component* AOwner) : fw::CustomControl(AOwner) {}

    // The view is running a picking pass: components push picking names and
    // take ids from GetNextID (TOrvView: DrawMode dmSelection, dmPick or
    // dmNothing). False here.
    virtual bool IsPickingPass() const { return false; }

    // The view's context is the current one. False here.
    virtual bool GetCurrent() const { return false; }
    bool Current() const { return GetCurrent(); }
    // true: make the view's context current; false: release the current
    // context. Reports nothing: test Current. Nothing here.
    virtual void SetCurrent(bool Value) { (void)Value; }

    // Hands out the next picking id for Obj (num: its part, -1 for a whole).
    // 0 here: a view of this class counts no ids. TOrvCanvasView makes it
    // abstract again; TOrvView implements it.
    virtual int32_t GetNextID(fw::Persistent* Obj, int32_t num) {
        (void)Obj;
        (void)num;
        return 0;
    }

    // The model-view matrix of the view's camera alone (TOrvCamera::Matrix),
    // or null: without a camera, and here.
    virtual TOrvMatrix* CameraMatrix() const { return nullptr; }

    // The view is drawing an ordinary frame in which components whose box
    // lies outside the view volume are skipped (TOrvView: FrustumCulling in
    // dmWindow and dmBitmap). False here.
    virtual bool FrustumCullingActive() const { return false; }
};

// Defined here rather than with FW_DEFINE_CLASS in a source file, so that the
// header is the whole unit.
inline const fw::ClassInfo& TOrvCustomView::StaticClass() {
    static const fw::ClassInfo info =
        fw::detail::BuildClass<TOrvCustomView>("TOrvCustomView", &inherited::StaticClass(), [](auto&) {});
    return info;
}

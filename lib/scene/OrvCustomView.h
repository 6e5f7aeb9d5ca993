// The abstract view that every render call receives. The chain is the
// framework's custom control, TOrvCustomView, TOrvCanvasView, TOrvView; this
// level adds nothing. OrvClass.h forward-declares it (with TOrvRenderEvent),
// so the scene modules need this header only where they use the control.
#pragma once
#include "OrvClass.h"
#include "platform/ui/Control.h"

class TOrvCustomView : public fw::CustomControl {
    FW_CLASS(TOrvCustomView, fw::CustomControl)

    explicit TOrvCustomView(fw::Component* AOwner) : fw::CustomControl(AOwner) {}
};

// Defined here rather than with FW_DEFINE_CLASS in a source file, so that the
// header is the whole unit.
inline const fw::ClassInfo& TOrvCustomView::StaticClass() {
    static const fw::ClassInfo info =
        fw::detail::BuildClass<TOrvCustomView>("TOrvCustomView", &inherited::StaticClass(), [](auto&) {});
    return info;
}

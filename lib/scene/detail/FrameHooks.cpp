#include "detail/FrameHooks.h"

#include <initializer_list> // the slots of ForgetLastRenderedState

namespace {
struct FrameHookSlot {
    TOrvFrameHook window;
    TOrvFrameHook bitmap;
};
// Constant-initialised, so that registrations from static initialisers of
// other modules are safe whatever the order of start-up.
FrameHookSlot frameHooks[3] = {};
} // namespace

void RegisterFrameHooks(TOrvFrameHookSlot Slot, TOrvFrameHook WindowFrame, TOrvFrameHook BitmapFrame) {
    if (Slot < fhTextures || Slot > fhMaterials) return;
    frameHooks[Slot] = {WindowFrame, BitmapFrame};
}

void RunWindowFrameHooks() {
    for (const FrameHookSlot& s : frameHooks)
        if (s.window) s.window();
}

void RunBitmapFrameHooks() {
    for (const FrameHookSlot& s : frameHooks)
        if (s.bitmap) s.bitmap();
}

void ForgetLastRenderedState() {
    for (TOrvFrameHookSlot slot : {fhTextures, fhAttributes, fhMaterials})
        if (frameHooks[slot].window) frameHooks[slot].window();
}

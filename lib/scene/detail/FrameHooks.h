// The per-frame resets of the render-state modules, which the view runs
// without depending on them, and the render protocol runs around display
// lists. Each module registers its pair at start-up (a static initialiser in
// its own source file); a slot left empty is skipped.
//   window frame (RenderScene): RedrawTextures(), SetLastRenderedAttributes(null),
//                               SetLastRenderedMaterial(null)
//   bitmap frame (GetImage):    InvalidateTextures(), SetLastRenderedAttributes(null),
//                               SetLastRenderedMaterial(null)
// The slots run in the order of the enumeration, whatever the order of
// registration.
#pragma once

enum TOrvFrameHookSlot { fhTextures, fhAttributes, fhMaterials };
using TOrvFrameHook = void (*)();

// Installs the two resets of a slot (either may be null); a later call
// replaces the earlier one. A slot outside the enumeration is ignored.
void RegisterFrameHooks(TOrvFrameHookSlot Slot, TOrvFrameHook WindowFrame, TOrvFrameHook BitmapFrame);

// Runs the window-frame or the bitmap-frame resets, slot by slot.
void RunWindowFrameHooks();
void RunBitmapFrameHooks();
// Forgets which texture, material and attributes were issued last (the
// window-frame resets of those slots). A display list makes the records stale: while
// one is compiled every state must be issued into it, and after one is
// replayed GL holds whatever state the list set.
void ForgetLastRenderedState();

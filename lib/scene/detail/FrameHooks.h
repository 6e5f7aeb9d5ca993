// Running the per-frame resets the render-state modules register with
// RegisterFrameHooks (OrvView.h): the view runs them at each frame, the
// render protocol around display lists.
#pragma once

// Runs the window-frame or the bitmap-frame resets, slot by slot.
void RunWindowFrameHooks();
void RunBitmapFrameHooks();
// Forgets which texture, material and attributes were issued last (the
// window-frame resets of those slots). A display list makes the records stale: while
// one is compiled every state must be issued into it, and after one is
// replayed GL holds whatever state the list set.
void ForgetLastRenderedState();

// GL work in the display-list space that all views share, for modules below
// the view: the canvas font deletes its glyph lists and the texture its
// texture name through it. The view supplies, at start-up, the walk over its
// connected views.
#pragma once
#include <functional>

// Runs Body with a context of the shared list space current: the current
// context, or else the first connected view's (released again afterwards).
// False, and Body does not run, when there is neither.
bool WithSharedContext(const std::function<void()>& Body);

// Runs Body with the context of the first connected view that can be made
// current, released again afterwards; false, and Body does not run, when
// none can. WithSharedContext calls it when no context is current.
using TOrvViewContextRunner = bool (*)(const std::function<void()>& Body);
// Installs the runner (the view module, at start-up); a later call replaces
// the earlier one. Until then only a current context serves.
void RegisterViewContextRunner(TOrvViewContextRunner Runner);

#include "detail/SharedContext.h"

#include "platform/gl/Wgl.h" // wglGetCurrentContext

namespace {
// Constant-initialised: safe for a registration from any static initialiser.
TOrvViewContextRunner viewContextRunner = nullptr;
} // namespace

void RegisterViewContextRunner(TOrvViewContextRunner Runner) { viewContextRunner = Runner; }

bool WithSharedContext(const std::function<void()>& Body) {
    if (fw::gl::wglGetCurrentContext()) {
        Body();
        return true;
    }
    return viewContextRunner != nullptr && viewContextRunner(Body);
}

// Whether rendering a component through the render protocol would do nothing
// but push the matrix, run DoRender and pop it. The render-state modules
// (materials, attributes) skip such a render of the state they issued last.
#pragma once
#include "OrvComp.h" // TOrvRender

namespace orv::detail {

// True when rendering R would raise no event, run no OnTransform, capture no
// matrix and compile or replay no display list.
inline bool OrvRenderIsBare(const TOrvRender& R) {
    return R.Enabled() && !R.Cached() && R.CacheList() == 0 && !R.OnTransform && !R.OnBeforeRender &&
           !R.OnAfterRender && R.RenderMatrix() == nullptr;
}

} // namespace orv::detail

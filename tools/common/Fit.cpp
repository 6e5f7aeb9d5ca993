// Placing a camera around the bounds of a scene.
#include <algorithm>
#include <cmath>

#include "SceneTool.h"

namespace orvtool {

bool SceneExtent(TOrvRender& Root, TOrvMathVector& Centre, double& Diagonal) {
    const TOrvBoundingBox box = Root.GetBounds();
    if (!box.Valid) return false;
    Centre = box.Center();
    Diagonal = box.Diagonal();
    return true;
}

bool FitAll(TOrvCamera& Camera, TOrvRender& Root, double Aspect) {
    const TOrvBoundingBox box = Root.GetBounds();
    if (!box.Valid) return false;
    Camera.ViewAll(box, 0.05, Aspect);
    return true;
}

void SetClipPlanes(TOrvCamera& Camera, const TOrvMathVector& Eye, TOrvRender& Root) {
    const TOrvBoundingBox box = Root.GetBounds();
    if (!box.Valid) return;
    // The sphere around the box, seen from the eye, with a little room.
    const TOrvMathVector c = box.Center();
    const double radius = std::max(box.Diagonal() / 2, 1e-3);
    const double distance = std::sqrt((c.X - Eye.X) * (c.X - Eye.X) + (c.Y - Eye.Y) * (c.Y - Eye.Y) + (c.Z - Eye.Z) * (c.Z - Eye.Z));
    const double farPlane = (distance + radius) * 1.05;
    const double nearPlane = std::max(distance - radius * 1.05, farPlane * 1e-4);
    Camera.SetViewFar(float(farPlane));
    Camera.SetViewNear(float(nearPlane));
}

} // namespace orvtool

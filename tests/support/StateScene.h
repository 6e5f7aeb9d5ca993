// The render-state tests' and benchmark's scene: the shared headless scene
// (support/SceneFixture.h) and a quad object lit from +z.
//
//     statetest::StateScene scene;          // 64 x 64, camera at z = 2
//     auto* quad = new statetest::TQuad(scene.Owner());
//     scene.OnScene = [&](TOrvView* v) { quad->Render(v); };
//     EXPECT_GT(scene.Snapshot().At(32, 32).r, 200);
#pragma once
#include <GL/gl.h>

#include "OrvObj.h"
#include "support/SceneFixture.h"

namespace statetest {

using StateScene = orvtest::SceneFixture;
using Pixels = orvtest::Pixels;
using RGBA = orvtest::RGBA;

// A square of side 2 * Half in the object's z = 0 plane, wound counter-
// clockwise seen from +z, with the normal (0, 0, 1). Drawn after the object's
// colour, attributes and material.
class TQuad : public TOrvObject {
public:
    explicit TQuad(fw::Component* AOwner, float Half = 0.5f) : TOrvObject(AOwner), Half(Half) {}
    float Half;

    void DoRender(TOrvCustomView* View) override {
        TOrvObject::DoRender(View);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glVertex3f(-Half, -Half, 0);
        glVertex3f(Half, -Half, 0);
        glVertex3f(Half, Half, 0);
        glVertex3f(-Half, Half, 0);
        glEnd();
    }
};

} // namespace statetest

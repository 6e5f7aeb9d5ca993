// The geometry tests' and benchmark's scene: the shared headless scene
// (support/SceneFixture.h) and a primitive object filled by hand.
//
//     geomtest::Scene scene;                      // 64 x 64, eye at (0, 0, 2)
//     auto* obj = new geomtest::THandObj(scene.Owner());
//     obj->PointsFn = [](TOrvPrimitiveObj& o) { ... };
//     scene.OnScene = [&](TOrvView* v) { obj->Render(v); };
//     scene.Pass(dmSelection);                    // one frame run as that pass
#pragma once
#include <functional>

#include "OrvPrimitiveObj.h"
#include "support/SceneFixture.h"

namespace geomtest {

using Scene = orvtest::SceneFixture;
using TPassView = orvtest::TPassView;
using Pixels = orvtest::Pixels;
using RGBA = orvtest::RGBA;

// A primitive object whose InitPoints runs PointsFn and whose InitPrimitives
// runs PrimitivesFn; counts both.
class THandObj : public TOrvPrimitiveObj {
public:
    using TOrvPrimitiveObj::TOrvPrimitiveObj;
    std::function<void(TOrvPrimitiveObj&)> PointsFn;
    std::function<void(TOrvPrimitiveObj&)> PrimitivesFn;
    int initPoints = 0;
    int initPrimitives = 0;

    void InitPoints() override {
        ++initPoints;
        if (PointsFn) PointsFn(*this);
    }
    void InitPrimitives() override {
        ++initPrimitives;
        if (PrimitivesFn) PrimitivesFn(*this);
    }
};

} // namespace geomtest

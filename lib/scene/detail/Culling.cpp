#include "detail/Culling.h"

#include <GL/gl.h>

#include <cmath> // std::abs()
#include <vector>

#include "OrvCustomView.h"

namespace orv::detail {

namespace {

// A frame's matrix is made when a render first asks for it, so that renders
// that cannot be culled cost no matrix and no read of OpenGL's matrices.
struct Frame {
    TOrvMatrix16 M;     // resolved: the clip matrix; otherwise the node's local matrix
    int Parent;         // the frame it is passed under; -1: a top render's own
    int Level;          // the level of the render that passed it (-1: a top render's)
    bool Resolved;
    bool Inside = false; // the node that passed it lies wholly inside the view volume
};

int gLevel = 0;     // renders in progress
int gCompiling = 0; // display lists being compiled
std::vector<Frame> gFrames;
long gViewTests = 0;

bool gColorPending = false;
float gColor[4];
bool gTextureOffPending = false;

const TOrvMatrix16& Resolve(int I) {
    const Frame& f = gFrames[static_cast<size_t>(I)]; // resolving pushes no frame
    if (!f.Resolved) {
        if (f.Parent < 0) {
            // No render encloses the top one: the matrices OpenGL holds.
            TOrvMatrix16 p, m;
            glGetDoublev(GL_PROJECTION_MATRIX, p.data());
            glGetDoublev(GL_MODELVIEW_MATRIX, m.data());
            gFrames[static_cast<size_t>(I)].M = OrvMultMatrix(p, m);
        } else {
            const TOrvMatrix16 local = f.M;
            gFrames[static_cast<size_t>(I)].M = OrvMultMatrix(Resolve(f.Parent), local);
        }
        gFrames[static_cast<size_t>(I)].Resolved = true;
    }
    return gFrames[static_cast<size_t>(I)].M;
}

} // namespace

CullScope::CullScope(TOrvCustomView* View) : FLevel(gLevel++) {
    if (gCompiling > 0 || !View || !View->FrustumCullingActive()) return;
    if (FLevel == 0) {
        gFrames.push_back({{}, -1, -1, false});
        FFrame = static_cast<int>(gFrames.size()) - 1;
        FTop = true;
        return;
    }
    if (!gFrames.empty() && gFrames.back().Level == FLevel - 1) FFrame = static_cast<int>(gFrames.size()) - 1;
}

CullScope::~CullScope() {
    if (FPassed) gFrames.pop_back();
    if (FTop) {
        gFrames.pop_back();
        FlushCulledState();
    }
    --gLevel;
}

void DeferCulledColor(const float* RGBA) {
    for (int i = 0; i < 4; ++i) gColor[i] = RGBA[i];
    gColorPending = true;
}

void DeferCulledTextureOff() { gTextureOffPending = true; }

void FlushCulledState() {
    if (gColorPending) {
        gColorPending = false;
        glColor4fv(gColor);
        GLfloat taken[4];
        glGetFloatv(GL_CURRENT_COLOR, taken);
    }
    if (gTextureOffPending) {
        gTextureOffPending = false;
        glDisable(GL_TEXTURE_2D);
    }
}

const TOrvMatrix16& CullScope::Clip() const { return Resolve(FFrame); }

bool CullScope::Inside() const { return FFrame >= 0 && gFrames[static_cast<size_t>(FFrame)].Inside; }

void CullScope::PassFrame(const TOrvMatrix16& Local, bool Inside) {
    if (FFrame < 0 || FPassed) return;
    gFrames.push_back({Local, FFrame, FLevel, false, Inside});
    FFrame = static_cast<int>(gFrames.size()) - 1;
    FPassed = true;
}

CullCompile::CullCompile() { ++gCompiling; }
CullCompile::~CullCompile() { --gCompiling; }

ViewSide SideOfView(const TOrvBoundingBox& Box, const TOrvMatrix16& M) {
    if (!Box.Valid) return ViewSide::Across;
    ++gViewTests;
    // Bits of the planes every corner lies beyond: -x, +x, -y, +y, -z, +z;
    // and whether every corner so far lies strictly inside all six.
    unsigned all = 0x3F;
    bool inside = true;
    for (int i = 0; i < 8; ++i) {
        const TOrvMathVector p = Box.Corner(i);
        const double x = M[0] * p.X + M[4] * p.Y + M[8] * p.Z + M[12];
        const double y = M[1] * p.X + M[5] * p.Y + M[9] * p.Z + M[13];
        const double z = M[2] * p.X + M[6] * p.Y + M[10] * p.Z + M[14];
        const double w = M[3] * p.X + M[7] * p.Y + M[11] * p.Z + M[15];
        const double lim = w * (1 + 1e-5) + 1e-9; // beyond a plane by more than rounding
        unsigned out = 0;
        if (x < -lim) out |= 1;
        if (x > lim) out |= 2;
        if (y < -lim) out |= 4;
        if (y > lim) out |= 8;
        if (z < -lim) out |= 16;
        if (z > lim) out |= 32;
        all &= out;
        inside = inside && std::abs(x) < w && std::abs(y) < w && std::abs(z) < w;
        if (!all && !inside) return ViewSide::Across;
    }
    return all ? ViewSide::Outside : ViewSide::Inside;
}

long TakeViewTests() {
    const long n = gViewTests;
    gViewTests = 0;
    return n;
}

} // namespace orv::detail

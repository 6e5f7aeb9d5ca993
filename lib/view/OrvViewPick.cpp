// Picking and window/world mapping of TOrvView.
//
//   GetSelection   the selection pass: hit records around a window point
//   GetObj         the selection pass, then an ordinary pass that finds the
//                  call which received the nearest hit's innermost id
//   GetPoint       the scene point under a window point, from the depth buffer
//   WinTo3D, WinFrom3D, ProjectVector   window <-> scene coordinates
#include <GL/gl.h>
#include <GL/glu.h> // gluPickMatrix is applied by InitCamera; gluProject, gluUnProject here

#include <vector>

#include "OrvView.h"

#include "OrvCam.h"
#include "OrvComp.h"

namespace {

constexpr int kSelectBufferSize = 4096;
constexpr double kDepthScale = 4294967295.0;

// Restores the view's draw mode when the pass ends, however it ends.
class DrawModeGuard {
public:
    DrawModeGuard(TOrvDrawMode& slot) : slot_(slot), saved_(slot) {}
    ~DrawModeGuard() { slot_ = saved_; }
    DrawModeGuard(const DrawModeGuard&) = delete;
    DrawModeGuard& operator=(const DrawModeGuard&) = delete;

private:
    TOrvDrawMode& slot_;
    TOrvDrawMode saved_;
};

struct CurrentMatrices {
    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    CurrentMatrices() {
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
};

} // namespace

// [SECTION] Hit records

uint32_t TOrvSelection::GetNames(int32_t Index) const {
    if (Index < 0 || Index >= GetCount()) return 0;
    return FNames[Index]->Value;
}

int32_t TOrvSelection::SetHitRecord(const uint32_t* Record, size_t Available) {
    Clear();
    if (Available == 0) return 1;
    uint32_t n = Record[0];
    // A record that claims more names than the buffer holds is cut to what is there.
    size_t names = n;
    if (Available < 3) names = 0;
    else if (names > Available - 3) names = Available - 3;
    if (n > 0 && Available >= 3) {
        ZMin = static_cast<float>(Record[1] / kDepthScale);
        ZMax = static_cast<float>(Record[2] / kDepthScale);
    }
    for (size_t i = 0; i < names; ++i) FNames.push_back(std::make_unique<TOrvName>(Record[3 + i]));
    return static_cast<int32_t>(n) + 3;
}

bool TOrvSelection::IsSelected(uint32_t Name) const {
    for (const auto& n : FNames)
        if (n->Value == Name) return true;
    return false;
}

void TOrvSelection::Clear() {
    FNames.clear();
    ZMin = ZMax = 1.0f;
}

TOrvSelection* TOrvSelectionList::Items(int32_t Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    return FItems[Index].get();
}

void TOrvSelectionList::SetHitRecords(const uint32_t* Buffer, int32_t Hits, size_t Size) {
    Clear();
    if (Hits < 1 || !Buffer) return;
    size_t pos = 0;
    for (int32_t i = 0; i < Hits && pos < Size; ++i) {
        auto sel = std::make_unique<TOrvSelection>();
        int64_t used = sel->SetHitRecord(Buffer + pos, Size - pos);
        FItems.push_back(std::move(sel));
        pos += static_cast<size_t>(used);
    }
}

bool TOrvSelectionList::IsSelected(uint32_t Name) const {
    for (const auto& s : FItems)
        if (s->IsSelected(Name)) return true;
    return false;
}

TOrvSelection* TOrvSelectionList::GetTopMost() const {
    TOrvSelection* top = nullptr;
    for (const auto& s : FItems)
        if (!top || s->ZMin < top->ZMin) top = s.get();
    return top;
}

void TOrvSelectionList::Clear() { FItems.clear(); }

// [SECTION] Selection and identification

void TOrvView::GetSelection(int32_t X, int32_t Y, TOrvSelectionList* List) {
    if (List) List->Clear();
    ContextNeeded();
    DrawModeGuard restore(FDrawMode);
    FDrawMode = dmSelection;
    std::vector<GLuint> buffer(kSelectBufferSize, 0);
    PickX = X;
    PickY = Y;

    SetCurrent(true);
    if (!Current()) {
        SetCurrent(false);
        return; // no context: no hits
    }
    glSelectBuffer(kSelectBufferSize, buffer.data());
    glInitNames();
    glRenderMode(GL_SELECT);
    SetCurrent(false);
    try {
        RenderScene();
    } catch (...) {
        // Leave selection mode before the buffer goes away.
        SetCurrent(true);
        glRenderMode(GL_RENDER);
        SetCurrent(false);
        throw;
    }
    SetCurrent(true);
    GLint hits = glRenderMode(GL_RENDER);
    SetCurrent(false);
    if (List) List->SetHitRecords(buffer.data(), hits, buffer.size());
}

int32_t TOrvView::GetObj(int32_t X, int32_t Y, fw::Persistent*& Obj) {
    FoundNum = -2;
    SearchID = 0;
    FoundObj = nullptr;
    TOrvNotifyNextID saved = std::move(OnNextID);
    OnNextID = [this](fw::Persistent* o, int32_t num) { GetNextIdObj(o, num); };
    try {
        TOrvSelectionList list;
        GetSelection(X, Y, &list);
        TOrvSelection* top = list.GetTopMost();
        if (top && top->Count() > 0) {
            SearchID = top->Names(top->Count() - 1);
            FDrawMode = dmNothing;
            try {
                RenderScene();
            } catch (...) {
                FDrawMode = dmWindow;
                throw;
            }
            FDrawMode = dmWindow;
        }
    } catch (...) {
        OnNextID = std::move(saved);
        throw;
    }
    OnNextID = std::move(saved);
    Obj = FoundObj;
    return FoundNum;
}

void TOrvView::GetNextIdObj(fw::Persistent* Obj, int32_t num) {
    if (SearchID == static_cast<uint32_t>(LastID)) {
        FoundObj = Obj;
        FoundNum = num;
    }
}

// [SECTION] Depth pick and window mapping

bool TOrvView::GetPoint(int32_t X, int32_t Y, TOrvMathVector& V) {
    bool result = false;
    SearchID = 0;
    DrawModeGuard restore(FDrawMode);
    const bool wasCurrent = Current();
    if (!wasCurrent) {
        ContextNeeded();
        SetCurrent(true);
        if (!Current()) {
            SetCurrent(false);
            return false;
        }
        PickX = X;
        PickY = Y;
        FDrawMode = dmPick;
        if (FCamera) InitCamera(ClientWidth(), ClientHeight());
        try {
            RenderSceneGL();
        } catch (...) {
            SetCurrent(false);
            throw;
        }
    }
    CurrentMatrices m;
    const int32_t winY = Height() - Y - 1;
    GLfloat depth = 1.0f;
    glReadPixels(X, winY, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    GLdouble px, py, pz;
    if (depth != 1.0f &&
        gluUnProject(X, winY, depth, m.modelview, m.projection, m.viewport, &px, &py, &pz) == GL_TRUE) {
        V = {px, py, pz};
        result = true;
    }
    if (!wasCurrent) SetCurrent(false);
    return result;
}

// Both mappings read the matrices of the current context; without one there
// is nothing to read (the reads would leave the arrays undefined).
TOrvMathVector TOrvView::WinTo3D(int32_t X, int32_t Y, double Z) {
    if (!fw::gl::wglGetCurrentContext()) return ZEROVEC;
    CurrentMatrices m;
    GLdouble px, py, pz;
    if (gluUnProject(X, Height() - Y, Z, m.modelview, m.projection, m.viewport, &px, &py, &pz) == GL_TRUE)
        return {px, py, pz};
    return ZEROVEC;
}

TOrvMathVector TOrvView::WinFrom3D(const TOrvMathVector& V) {
    if (!fw::gl::wglGetCurrentContext()) return ZEROVEC;
    CurrentMatrices m;
    GLdouble wx = 0, wy = 0, wz = 0;
    gluProject(V.X, V.Y, V.Z, m.modelview, m.projection, m.viewport, &wx, &wy, &wz);
    return {wx, (m.viewport[3] - m.viewport[1]) - wy, wz};
}

TOrvMathVector TOrvView::ProjectVector(TOrvRender* Render, const TOrvMathVector& V) {
    if (!Render || !Render->RenderMatrix() || !FCamera || !FCamera->Matrix()) return ZEROVEC;
    TOrvMatrix a, b;
    a.Assign(FCamera->Matrix());
    a.Invert();
    b.Assign(Render->RenderMatrix());
    b.MultMatrix(a);
    TOrvMathVector4d r = b.MultVector(ToVec4D(V.X, V.Y, V.Z, 1.0));
    return {r.X, r.Y, r.Z};
}

// TOrvView::RayPick: GetObj's answer computed on the CPU.
//
// The selection pass keeps one hit record per stretch of drawing under one
// name stack: a record is written when the stack changes after a hit, with
// the smallest window depth of the primitives that reached the pick volume
// since (a primitive's depth is the smallest over its part inside the
// volume). GetObj takes the record of the smallest depth (the earliest on
// ties) and identifies its innermost name. This file replays that on the CPU:
// the pick volume is the camera's projection narrowed to the pick region,
// every primitive is clipped against it in clip coordinates, the name pushes
// of objects and primitive arrays are followed in render order (none inside
// a display-list cache, as the picking passes draw them), and so are the face
// culling and polygon mode that attributes leave behind them.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility> // std::as_const()
#include <vector>

#include "OrvView.h"

#include "OrvAttr.h"
#include "OrvBounds.h"
#include "OrvCam.h"
#include "OrvComp.h"
#include "OrvGeom.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "OrvShape.h"
#include "OrvTex.h"

namespace {

struct ClipVertex {
    double x, y, z, w;
    TOrvMathVector p; // in the component's own coordinates
};

// Outcode bits of the six planes of the pick volume, in clip coordinates:
// x >= l w, x <= r w, y >= b w, y <= t w, z >= -w, z <= w.
struct PickVolume {
    double l = -1, r = 1, b = -1, t = 1;

    double Distance(int Plane, const ClipVertex& v) const {
        switch (Plane) {
        case 0: return v.x - l * v.w;
        case 1: return r * v.w - v.x;
        case 2: return v.y - b * v.w;
        case 3: return t * v.w - v.y;
        case 4: return v.z + v.w;
        default: return v.w - v.z;
        }
    }
    unsigned Outcode(const ClipVertex& v) const {
        unsigned c = 0;
        for (int k = 0; k < 6; ++k)
            if (Distance(k, v) < 0) c |= 1u << k;
        return c;
    }
};

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t) {
    return {a.x + (b.x - a.x) * t,
            a.y + (b.y - a.y) * t,
            a.z + (b.z - a.z) * t,
            a.w + (b.w - a.w) * t,
            {a.p.X + (b.p.X - a.p.X) * t, a.p.Y + (b.p.Y - a.p.Y) * t, a.p.Z + (b.p.Z - a.p.Z) * t}};
}

double WindowDepth(const ClipVertex& v) { return (v.z / v.w) * 0.5 + 0.5; }

// The names a picking pass has pushed: (component, num), -1 for an object's
// own name.
struct Name {
    fw::Persistent* obj;
    int32_t num;
};

// One hit record as GetObj reads it.
struct Record {
    bool named = false;
    Name name{nullptr, -2};
    float zmin = 1.0f; // as the record stores it
    double depth = 1.0;
    TOrvMathVector point{0, 0, 0};
};

class RayPicker {
public:
    RayPicker(TOrvView* View, const PickVolume& Volume, const TOrvMatrix16& ProjView)
        : view_(View), volume_(Volume), projView_(ProjView) {}

    bool unknown = false; // met drawing it cannot follow

    void Walk(TOrvRender* R);
    void Finish() { Flush(); }
    const Record& Best() const { return best_; }
    double NextDepth() const { return next_; }

private:
    // Render protocol of one component.
    void Visit(TOrvRender* R, const TOrvMatrix16& Parent, const TOrvMatrix16& ParentClip);
    void DrawPrimitiveObj(TOrvPrimitiveObj* O, const TOrvBoundingBox& Box, const TOrvMatrix16& M,
                          const TOrvMatrix16& C);
    void Attributes(TOrvRender* A, const TOrvMatrix16& M);
    bool HasEvents(TOrvRender* R) const {
        return R->OnTransform || R->OnBeforeRender || R->OnAfterRender;
    }
    bool Suppressed(TOrvRender* R) const {
        return (R->Cached() || R->CacheList() != 0) && (R->View() == view_ || (!R->View() && R->Cached()));
    }

    // Name stack and records, as the selection pass keeps them.
    void Push(fw::Persistent* Obj, int32_t Num) {
        Flush();
        names_.push_back({Obj, Num});
    }
    void Pop() {
        Flush();
        if (!names_.empty()) names_.pop_back();
    }
    void Hit(const ClipVertex& V, const TOrvMatrix16& M) {
        const double d = WindowDepth(V);
        if (!hit_ || d < hitDepth_) {
            hitDepth_ = d;
            hitPoint_ = OrvTransformPoint(M, V.p);
        }
        hit_ = true;
    }
    void Flush();

    // Primitives; M carries their own coordinates into the root's.
    void Point(const ClipVertex& A, const TOrvMatrix16& M);
    void Segment(const ClipVertex& A, const ClipVertex& B, const TOrvMatrix16& M);
    void Face(const ClipVertex* const* V, int N, const TOrvMatrix16& M);
    void FacePoints(const ClipVertex* const* V, unsigned Edges, const TOrvMatrix16& M);

    TOrvView* view_;
    PickVolume volume_;
    TOrvMatrix16 projView_;
    int suppress_ = 0;
    GLenum cull_ = 0;            // 0: no culling, GL_FRONT or GL_BACK
    TOrvPolygonMode mode_ = pmFill;
    bool twoSide_ = false;       // two-sided lighting

    std::vector<Name> names_;
    bool hit_ = false;
    double hitDepth_ = 1.0;
    TOrvMathVector hitPoint_{0, 0, 0};

    Record best_;
    bool haveBest_ = false;
    double next_ = 1.0;

    std::vector<ClipVertex> clip_;      // the object's points in clip coordinates
    std::vector<unsigned> codes_;       // and their outcodes
    std::vector<ClipVertex> polyA_, polyB_;
};

void RayPicker::Flush() {
    if (!hit_) return;
    Record r;
    r.named = !names_.empty();
    if (r.named) {
        r.name = names_.back();
        r.zmin = static_cast<float>(hitDepth_);
        r.depth = hitDepth_;
        r.point = hitPoint_;
    } // a record without names keeps depth 1 (it never names anything)
    hit_ = false;
    if (!haveBest_ || r.zmin < best_.zmin) {
        if (haveBest_ && best_.named) next_ = std::min(next_, best_.depth);
        best_ = r;
        haveBest_ = true;
    } else if (r.named && !(r.name.obj == best_.name.obj && r.name.num == best_.name.num)) {
        next_ = std::min(next_, r.depth);
    }
}

void RayPicker::Point(const ClipVertex& A, const TOrvMatrix16& M) {
    if (volume_.Outcode(A) == 0) Hit(A, M);
}

void RayPicker::Segment(const ClipVertex& A, const ClipVertex& B, const TOrvMatrix16& M) {
    const unsigned ca = volume_.Outcode(A), cb = volume_.Outcode(B);
    if (ca & cb) return;
    if ((ca | cb) == 0) {
        Hit(A, M);
        Hit(B, M);
        return;
    }
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 6; ++k) {
        const double da = volume_.Distance(k, A), db = volume_.Distance(k, B);
        if (da < 0 && db < 0) return;
        if (da < 0) t0 = std::max(t0, da / (da - db));
        else if (db < 0) t1 = std::min(t1, da / (da - db));
    }
    if (t0 > t1) return;
    Hit(Lerp(A, B, t0), M);
    Hit(Lerp(A, B, t1), M);
}

void RayPicker::Face(const ClipVertex* const* V, int N, const TOrvMatrix16& M) {
    unsigned all = ~0u, any = 0;
    for (int i = 0; i < N; ++i) {
        const unsigned c = volume_.Outcode(*V[i]);
        all &= c;
        any |= c;
    }
    if (all) return;
    if (any == 0) {
        for (int i = 0; i < N; ++i) Hit(*V[i], M);
        return;
    }
    // Sutherland-Hodgman against the planes the face crosses.
    polyA_.clear();
    for (int i = 0; i < N; ++i) polyA_.push_back(*V[i]);
    for (int k = 0; k < 6 && !polyA_.empty(); ++k) {
        if (!(any & (1u << k))) continue;
        polyB_.clear();
        const size_t n = polyA_.size();
        for (size_t i = 0; i < n; ++i) {
            const ClipVertex& a = polyA_[i];
            const ClipVertex& b = polyA_[(i + 1) % n];
            const double da = volume_.Distance(k, a), db = volume_.Distance(k, b);
            if (da >= 0) polyB_.push_back(a);
            if ((da >= 0) != (db >= 0)) polyB_.push_back(Lerp(a, b, da / (da - db)));
        }
        polyA_.swap(polyB_);
    }
    for (const ClipVertex& v : polyA_) Hit(v, M);
}

void RayPicker::FacePoints(const ClipVertex* const* V, unsigned Edges, const TOrvMatrix16& M) {
    // The driver clips the face first and then draws a point at every vertex
    // of the clipped face that starts a boundary edge: the original corners
    // that do, and the points where a boundary edge enters the volume.
    struct Flagged {
        ClipVertex v;
        bool edge; // the edge from this vertex to the next is a boundary edge
    };
    std::vector<Flagged> a, b;
    for (int i = 0; i < 3; ++i) a.push_back({*V[i], (Edges & (1u << i)) != 0});
    for (int k = 0; k < 6 && !a.empty(); ++k) {
        b.clear();
        const size_t n = a.size();
        for (size_t i = 0; i < n; ++i) {
            const Flagged& p = a[i];
            const Flagged& q = a[(i + 1) % n];
            const double dp = volume_.Distance(k, p.v), dq = volume_.Distance(k, q.v);
            if (dp >= 0) b.push_back(p);
            if ((dp >= 0) != (dq >= 0)) {
                const ClipVertex x = Lerp(p.v, q.v, dp / (dp - dq));
                // Leaving: the next edge runs along the plane (no boundary);
                // entering: it continues the edge from p to q.
                b.push_back({x, dp >= 0 ? false : p.edge});
            }
        }
        a.swap(b);
    }
    for (const Flagged& f : a)
        if (f.edge) Hit(f.v, M);
}

void RayPicker::Attributes(TOrvRender* A, const TOrvMatrix16&) {
    if (!A) return;
    if (!A->Enabled()) return; // DoDisable of attributes sets nothing
    if (HasEvents(A) || typeid(*A) != typeid(TOrvAttributes)) {
        unknown = true;
        return;
    }
    auto* attr = static_cast<TOrvAttributes*>(A);
    // A stipple pattern leaves gaps in lines that the driver may or may not
    // keep in its selection pass: left to the pass itself.
    if (attr->LineStipple() != lsSolid) {
        unknown = true;
        return;
    }
    cull_ = attr->CullFace() == cfFront ? GL_FRONT : attr->CullFace() == cfBack ? GL_BACK : 0;
    mode_ = attr->PolygonMode();
    twoSide_ = attr->Lighting() && attr->LightTwoSide();
}

// The classes whose drawing is known: what they draw and which names they
// push. Anything else falls back to the selection pass.
enum class Kind { Unknown, Nothing, State, Node, Object, Primitive };

Kind KindOfType(const std::type_info& t) {
    if (t == typeid(TOrvNode)) return Kind::Node;
    if (t == typeid(TOrvAttributes)) return Kind::State;
    if (t == typeid(TOrvLight) || t == typeid(TOrvMaterial) || t == typeid(TOrvFog) || t == typeid(TOrvTexture))
        return Kind::Nothing;
    if (t == typeid(TOrvObject)) return Kind::Object;
    if (t == typeid(TOrvPrimitiveObj) || t == typeid(TOrvPoint) || t == typeid(TOrvLine) ||
        t == typeid(TOrvTriangle) || t == typeid(TOrvRectangle) || t == typeid(TOrvSphere) ||
        t == typeid(TOrvCylinder) || t == typeid(TOrvDisc) || t == typeid(TOrvTorus) || t == typeid(TOrvBox))
        return Kind::Primitive;
    return Kind::Unknown;
}

// The answers for the classes met so far, by the address of their type
// information (a name comparison per class, not per component).
Kind KindOf(const TOrvRender& R) {
    static std::vector<std::pair<const std::type_info*, Kind>> known; // window thread only
    const std::type_info* t = &typeid(R);
    for (const auto& [type, kind] : known)
        if (type == t) return kind;
    const Kind kind = KindOfType(*t);
    known.push_back({t, kind});
    return kind;
}

void RayPicker::Walk(TOrvRender* R) {
    if (R && !unknown) Visit(R, OrvIdentityMatrix(), projView_);
}

void RayPicker::Visit(TOrvRender* R, const TOrvMatrix16& Parent, const TOrvMatrix16& ParentClip) {
    if (!R->Enabled()) return; // DoDisable draws nothing and pushes no name
    const Kind kind = KindOf(*R);
    if (kind == Kind::Unknown || HasEvents(R)) {
        unknown = true;
        return;
    }
    if (kind == Kind::Nothing) return;
    // The component's matrices: into the root's coordinates and into clip
    // coordinates.
    TOrvMatrix16 M = Parent, C = ParentClip;
    if (!R->Transformation()->GetEmpty()) {
        OrvApplyTransformation(M, *R->Transformation());
        OrvApplyTransformation(C, *R->Transformation());
    }
    if (kind == Kind::State) {
        Attributes(R, M);
        return;
    }
    if (kind == Kind::Node) {
        auto* node = static_cast<TOrvNode*>(R);
        if (node->OnRender) {
            unknown = true;
            return;
        }
        const bool hide = Suppressed(R);
        suppress_ += hide;
        for (int32_t i = 0; i < node->Count() && !unknown; ++i)
            if (TOrvRender* child = node->Items(i)) Visit(child, M, C);
        suppress_ -= hide;
        return;
    }

    // An object: its own name (unless hidden by a cache around it), colour,
    // attributes and material, then its geometry under its own cache.
    auto* obj = static_cast<TOrvObject*>(R);
    const bool named = suppress_ == 0;
    if (named) Push(obj, -1);
    const bool hide = Suppressed(R);
    suppress_ += hide;
    if (kind == Kind::Primitive) {
        auto* prim = static_cast<TOrvPrimitiveObj*>(obj);
        // Built before drawing, as DoRender builds it.
        const TOrvBoundingBox box = prim->GetLocalBounds();
        Attributes(obj->Attributes(), M);
        if (obj->Material() && (HasEvents(obj->Material()) || typeid(*obj->Material()) != typeid(TOrvMaterial)))
            unknown = true;
        if (!unknown) DrawPrimitiveObj(prim, box, M, C);
    } else {
        Attributes(obj->Attributes(), M);
        if (obj->Material() && (HasEvents(obj->Material()) || typeid(*obj->Material()) != typeid(TOrvMaterial)))
            unknown = true;
    }
    suppress_ -= hide;
    if (named) Pop();
}

void RayPicker::DrawPrimitiveObj(TOrvPrimitiveObj* O, const TOrvBoundingBox& Box, const TOrvMatrix16& M,
                                 const TOrvMatrix16& C) {
    const TOrvPrimitivePoints& pts = *O->Points();
    const TOrvMathVector* v = pts.Vertices();
    // Without a vertex array handed over OpenGL draws nothing.
    if (!v || !pts.RenderArrays().Contains(daVertex)) return;
    const int32_t size = pts.Size();
    const TOrvMatrix16& pvm = C;

    // The whole object misses when its box lies beyond one plane. (Its names
    // would be pushed all the same, but without hits they write no record.)
    if (Box.Valid) {
        // Corner i = Min + the edges its bits pick, carried into clip
        // coordinates: the clip image of Min plus the images of the edges.
        const TOrvMathVector d = Box.Size();
        const TOrvMathVector4d o = TOrvMatrix::MultVector(pvm, {Box.Min.X, Box.Min.Y, Box.Min.Z, 1});
        const TOrvMathVector4d e[3] = {{pvm[0] * d.X, pvm[1] * d.X, pvm[2] * d.X, pvm[3] * d.X},
                                       {pvm[4] * d.Y, pvm[5] * d.Y, pvm[6] * d.Y, pvm[7] * d.Y},
                                       {pvm[8] * d.Z, pvm[9] * d.Z, pvm[10] * d.Z, pvm[11] * d.Z}};
        unsigned all = ~0u;
        for (int i = 0; i < 8 && all; ++i) {
            ClipVertex q{o.X, o.Y, o.Z, o.W, ZEROVEC};
            for (int k = 0; k < 3; ++k)
                if (i & (1 << k)) {
                    q.x += e[k].X;
                    q.y += e[k].Y;
                    q.z += e[k].Z;
                    q.w += e[k].W;
                }
            all &= volume_.Outcode(q);
        }
        if (all) return;
    }

    clip_.resize(size);
    codes_.resize(size);
    for (int32_t i = 0; i < size; ++i) {
        const TOrvMathVector4d q = TOrvMatrix::MultVector(pvm, {v[i].X, v[i].Y, v[i].Z, 1});
        clip_[i] = {q.X, q.Y, q.Z, q.W, v[i]};
        codes_[i] = volume_.Outcode(clip_[i]);
    }
    const uint8_t* edge = pts.RenderArrays().Contains(daEdgeFlag) ? pts.EdgeFlags() : nullptr;

    const bool names = suppress_ == 0;
    for (int32_t a = 0; a < O->GetPrimitiveCount(); ++a) {
        const TOrvPrimitiveArray& arr = *std::as_const(*O).GetPrimitive(a);
        if (!arr.Enabled() || !arr.IndicesWithin(size)) continue;
        // A texture is bound through its render protocol: its events could draw.
        if (arr.Textured() && arr.Texture() && HasEvents(arr.Texture())) {
            unknown = true;
            return;
        }
        if (names) Push(O, a);
        const int32_t n = arr.Count();
        const int32_t* idx = arr.Indices();
        const GLenum type = static_cast<GLenum>(arr.Type());

        // A triangle with the edges it owns (bit k: the edge from corner k
        // to corner k + 1), culled by its winding in window coordinates.
        auto tri = [&](int32_t i0, int32_t i1, int32_t i2, unsigned edges) {
            const unsigned c0 = codes_[i0], c1 = codes_[i1], c2 = codes_[i2];
            if (c0 & c1 & c2) return;
            const ClipVertex& A = clip_[i0];
            const ClipVertex& B = clip_[i1];
            const ClipVertex& C = clip_[i2];
            // The driver looks at the winding when it culls, draws lines or
            // points, or lights both sides, and then drops triangles of no
            // area.
            if (cull_ || mode_ != pmFill || twoSide_) {
                // Winding of the projected triangle: the homogeneous
                // determinant, signed by the product of the W.
                const double det = A.x * (B.y * C.w - C.y * B.w) - B.x * (A.y * C.w - C.y * A.w) +
                                   C.x * (A.y * B.w - B.y * A.w);
                const double s = det * A.w * B.w * C.w;
                if (s == 0 || !std::isfinite(s)) return;
                const bool front = s > 0;
                if ((cull_ == GL_BACK && !front) || (cull_ == GL_FRONT && front)) return;
            }
            if (mode_ == pmFill) {
                const ClipVertex* f[3] = {&A, &B, &C};
                Face(f, 3, M);
                return;
            }
            // Edge flags of the vertices count for separate triangles,
            // quads and polygons only.
            if (edge && type != GL_TRIANGLE_STRIP && type != GL_TRIANGLE_FAN && type != GL_QUAD_STRIP) {
                const int32_t ids[3] = {i0, i1, i2};
                for (int k = 0; k < 3; ++k)
                    if (!edge[ids[k]]) edges &= ~(1u << k);
            }
            if (mode_ == pmLine) {
                if (edges & 1) Segment(A, B, M);
                if (edges & 2) Segment(B, C, M);
                if (edges & 4) Segment(C, A, M);
                return;
            }
            const ClipVertex* f[3] = {&A, &B, &C};
            FacePoints(f, edges, M);
        };

        switch (type) {
        case GL_POINTS:
            for (int32_t k = 0; k < n; ++k) Point(clip_[idx[k]], M);
            break;
        case GL_LINES:
            for (int32_t k = 0; k + 1 < n; k += 2) Segment(clip_[idx[k]], clip_[idx[k + 1]], M);
            break;
        case GL_LINE_LOOP:
        case GL_LINE_STRIP:
            for (int32_t k = 0; k + 1 < n; ++k) Segment(clip_[idx[k]], clip_[idx[k + 1]], M);
            if (type == GL_LINE_LOOP && n >= 2) Segment(clip_[idx[n - 1]], clip_[idx[0]], M);
            break;
        case GL_TRIANGLES:
            for (int32_t k = 0; k + 2 < n; k += 3) tri(idx[k], idx[k + 1], idx[k + 2], 7);
            break;
        case GL_TRIANGLE_STRIP:
            for (int32_t k = 0; k + 2 < n; ++k) {
                if (k % 2 == 0) tri(idx[k], idx[k + 1], idx[k + 2], 7);
                else tri(idx[k + 1], idx[k], idx[k + 2], 7);
            }
            break;
        case GL_TRIANGLE_FAN:
            for (int32_t k = 1; k + 1 < n; ++k) tri(idx[0], idx[k], idx[k + 1], 7);
            break;
        case GL_QUADS:
            // Split as the driver splits them: (0, 1, 3), (1, 2, 3); the
            // diagonal is no edge.
            for (int32_t k = 0; k + 3 < n; k += 4) {
                tri(idx[k], idx[k + 1], idx[k + 3], 1 | 4);
                tri(idx[k + 1], idx[k + 2], idx[k + 3], 1 | 2);
            }
            break;
        case GL_QUAD_STRIP:
            // Quad p is (2p, 2p+1, 2p+3, 2p+2), split along the diagonal
            // from 2p to 2p+3 as the driver splits it.
            for (int32_t k = 0; k + 3 < n; k += 2) {
                tri(idx[k + 2], idx[k], idx[k + 3], 1 | 4);
                tri(idx[k], idx[k + 1], idx[k + 3], 1 | 2);
            }
            break;
        case GL_POLYGON:
            for (int32_t k = 1; k + 1 < n; ++k) {
                unsigned edges = 2;                // (k, k+1)
                if (k == 1) edges |= 1;            // (0, 1)
                if (k + 1 == n - 1) edges |= 4;    // (n-1, 0)
                tri(idx[0], idx[k], idx[k + 1], edges);
            }
            break;
        default: break;
        }
        if (names) Pop();
    }
}

// The projection Adjust multiplies on, for the library's two cameras; false
// for any other camera class.
bool ProjectionOf(TOrvCamera* Camera, int32_t Width, int32_t Height, TOrvMatrix16& P) {
    P = OrvIdentityMatrix();
    const double aspect = double(Width) / double(Height > 0 ? Height : 1);
    const double n = Camera->ViewNear(), f = Camera->ViewFar();
    if (typeid(*Camera) == typeid(TOrvPerspectiveCamera)) {
        // gluPerspective, which changes nothing for a degenerate volume.
        const double half = static_cast<TOrvPerspectiveCamera*>(Camera)->ViewAngle() / 2 * M_PI / 180;
        const double sine = std::sin(half), dz = f - n;
        if (dz == 0 || sine == 0 || aspect == 0) return true;
        const double cot = std::cos(half) / sine;
        P = {cot / aspect, 0, 0, 0, 0, cot, 0, 0, 0, 0, -(f + n) / dz, -1, 0, 0, -2 * n * f / dz, 0};
        return true;
    }
    if (typeid(*Camera) == typeid(TOrvOrthographicCamera)) {
        auto* o = static_cast<TOrvOrthographicCamera*>(Camera);
        const double hw = aspect * o->ViewWidth() / 2, hh = o->ViewHeight() / 2.0;
        // glOrtho refuses an empty volume and leaves the matrix.
        if (hw == 0 || hh == 0 || f == n) return true;
        P = {1 / hw, 0, 0, 0, 0, 1 / hh, 0, 0, 0, 0, -2 / (f - n), 0, 0, 0, -(f + n) / (f - n), 1};
        return true;
    }
    return false;
}

} // namespace

bool TOrvView::RayPick(int32_t X, int32_t Y, TOrvRender* Root, TOrvRayHit& Hit) {
    Hit = TOrvRayHit{};
    const int32_t W = ClientWidth(), H = ClientHeight();
    TOrvMatrix16 projection;
    const bool known = FCamera && W > 0 && H > 0 && ProjectionOf(FCamera, W, H, projection);
    if (known) {
        // gluPickMatrix around (X, H - Y) in window coordinates; a region of
        // no size leaves the whole viewport.
        PickVolume volume;
        if (FSelectWidth > 0 && FSelectHeight > 0) {
            const double cx = X, cy = H - Y;
            volume.l = 2 * (cx - FSelectWidth / 2.0) / W - 1;
            volume.r = 2 * (cx + FSelectWidth / 2.0) / W - 1;
            volume.b = 2 * (cy - FSelectHeight / 2.0) / H - 1;
            volume.t = 2 * (cy + FSelectHeight / 2.0) / H - 1;
        }
        TOrvMatrix16 projView = projection;
        OrvApplyTransformation(projView, *FCamera->Transformation());
        RayPicker picker(this, volume, projView);
        picker.Walk(Root);
        if (!picker.unknown) {
            picker.Finish();
            const Record& r = picker.Best();
            if (r.named) {
                Hit.Obj = r.name.obj;
                Hit.Num = r.name.num;
                Hit.Point = r.point;
                Hit.Depth = r.depth;
                Hit.NextDepth = picker.NextDepth();
            }
            return Hit.Num != -2;
        }
    }
    // What the CPU cannot follow: the selection pass itself.
    fw::Persistent* obj = nullptr;
    Hit.Num = GetObj(X, Y, obj);
    Hit.Obj = obj;
    Hit.Fallback = true;
    return Hit.Num != -2;
}

// TOrvView::RayPick: GetObj's answer computed on the CPU.
//
// The selection pass keeps one hit record per stretch of drawing under one
// name stack: a record is written when the stack changes after a hit, with
// the smallest window depth of the primitives that reached the pick volume
// since. GetObj takes the record of the smallest depth (the earliest on ties)
// and identifies its innermost name. This file replays that on the CPU, with
// the driver's own arithmetic where it decides a result:
//  - matrices in single precision, built by the same operations in the same
//    order as the driver builds them from the calls the view and the
//    components make (the pick matrix, the camera's projection, glRotatef,
//    glScalef, glTranslatef), and the model-view-projection product;
//  - vertices carried into clip coordinates in single precision, tested
//    against the six planes of the pick volume, faces clipped plane by plane
//    (the polygon clipper) and lines by their two ends, window depths as
//    z * (1 / w) * 0.5 + 0.5; a record's depth as the record stores it;
//  - faces culled by the sign of the homogeneous determinant of their clip
//    coordinates (the facing of the part in front of the eye, also when a
//    corner lies behind it); a face of no area counts as a back face, so it
//    is culled with back faces and kept (and hit) when front faces are;
//  - in line and point polygon mode the edges and corners of the clipped
//    face that belong to the primitive (edge flags, not a quad's diagonal,
//    not an edge along a plane of the volume).
// The names of objects and primitive arrays are followed in render order
// (none inside a display-list cache, as the picking passes draw them), and
// so are the face culling and polygon mode that attributes leave for what
// comes after them.
//
// Where the nearest records of two calls come within a few units of the last
// place of each other (the driver's clipper does not always round the points
// it makes as this one does), a selection pass of just their two arrays
// decides.
//
// Bounds: a node's children whose cached box (GetBounds) lies beyond one
// plane of the volume are not walked; what they leave behind for later
// components (the last attributes inside them, anything the CPU cannot
// follow) is summed up per node and kept for the bounds generation. Inside a
// primitive object the box of each array is kept the same way, and only the
// points of arrays that reach the volume are carried into clip coordinates.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <unordered_map>
#include <utility> // std::as_const()
#include <vector>

#include "OrvView.h"

#include "OrvAttr.h"
#include "OrvBounds.h"
#include "OrvCam.h"
#include "OrvComp.h"
#include "OrvLight.h"
#include "OrvMat.h"
#include "OrvObj.h"
#include "OrvPrimitiveObj.h"
#include "OrvTex.h"
#include "geometry/detail/Triangles.h"

namespace {

// =============================================================================
// [SECTION] Single-precision matrices as the driver keeps them
// =============================================================================

// Column-major, as glGetFloatv gives them.
struct FMat {
    float m[16];
};

FMat FIdentity() {
    FMat r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

// P := P * B, each element summed left to right in single precision.
void FMul(FMat& P, const float* B) {
    float a[16];
    std::memcpy(a, P.m, sizeof a);
    for (int i = 0; i < 4; ++i) {
        const float a0 = a[i], a1 = a[4 + i], a2 = a[8 + i], a3 = a[12 + i];
        for (int j = 0; j < 4; ++j)
            P.m[4 * j + i] = a0 * B[4 * j] + a1 * B[4 * j + 1] + a2 * B[4 * j + 2] + a3 * B[4 * j + 3];
    }
}

void FMultMatrixd(FMat& P, const double* D) {
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = static_cast<float>(D[i]);
    FMul(P, f);
}

void FTranslate(FMat& M, float X, float Y, float Z) {
    float* m = M.m;
    m[12] = m[0] * X + m[4] * Y + m[8] * Z + m[12];
    m[13] = m[1] * X + m[5] * Y + m[9] * Z + m[13];
    m[14] = m[2] * X + m[6] * Y + m[10] * Z + m[14];
    m[15] = m[3] * X + m[7] * Y + m[11] * Z + m[15];
}

void FScale(FMat& M, float X, float Y, float Z) {
    float* m = M.m;
    for (int r = 0; r < 4; ++r) {
        m[r] *= X;
        m[4 + r] *= Y;
        m[8 + r] *= Z;
    }
}

// glRotatef about a positive unit axis (0 x, 1 y, 2 z).
void FRotate(FMat& M, float Angle, int Axis) {
    const float s = sinf(static_cast<float>(Angle * M_PI / 180.0));
    const float c = cosf(static_cast<float>(Angle * M_PI / 180.0));
    float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto at = [&r](int row, int col) -> float& { return r[col * 4 + row]; };
    if (Axis == 0) {
        at(1, 1) = c, at(2, 2) = c, at(1, 2) = -s, at(2, 1) = s;
    } else if (Axis == 1) {
        at(0, 0) = c, at(2, 2) = c, at(0, 2) = s, at(2, 0) = -s;
    } else {
        at(0, 0) = c, at(1, 1) = c, at(0, 1) = -s, at(1, 0) = s;
    }
    FMul(M, r);
}

// glOrtho: the arguments in single precision, the matrix made from them.
void FOrtho(FMat& M, double L, double R, double B, double T, double N, double F) {
    if (N == F || L == R || T == B) return; // refused, the matrix stays
    const float l = static_cast<float>(L), r = static_cast<float>(R), b = static_cast<float>(B),
                t = static_cast<float>(T), n = static_cast<float>(N), f = static_cast<float>(F);
    float o[16] = {};
    o[0] = 2.0f / (r - l);
    o[12] = -(r + l) / (r - l);
    o[5] = 2.0f / (t - b);
    o[13] = -(t + b) / (t - b);
    o[10] = -2.0f / (f - n);
    o[14] = -(f + n) / (f - n);
    o[15] = 1.0f;
    FMul(M, o);
}

// What TOrvTransformation::Execute multiplies on.
void FApply(FMat& M, const TOrvTransformation& T) {
    if (T.GetEmpty()) return;
    auto rotation = [&M](const TOrvRotation& R) {
        if (R.GetEmpty()) return;
        static constexpr int seq[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        const float angle[3] = {R.X(), R.Y(), R.Z()};
        for (int axis : seq[R.Order()]) FRotate(M, angle[axis], axis);
    };
    auto scale = [&M](const TOrvScale& S) {
        if (!S.GetEmpty()) FScale(M, S.X(), S.Y(), S.Z());
    };
    auto translation = [&M](const TOrvTranslation& S) {
        if (!S.GetEmpty()) FTranslate(M, S.X(), S.Y(), S.Z());
    };
    enum { R, S, T_ } const orders[6][3] = {{R, T_, S}, {R, S, T_}, {T_, R, S}, {T_, S, R}, {S, R, T_}, {S, T_, R}};
    for (auto part : orders[T.Order()]) {
        if (part == R) rotation(*T.Rotation());
        else if (part == S) scale(*T.Scale());
        else translation(*T.Translation());
    }
}

// =============================================================================
// [SECTION] Clip coordinates
// =============================================================================

struct ClipVertex {
    float x, y, z, w;
    TOrvMathVector p; // in the component's own coordinates
    int32_t id;       // the point it is, -1 for a point the clipper made
};

// Outside bits of the six planes, as the vertex stage sets them: x > w,
// x < -w, y > w, y < -w, z < -w, z > w.
unsigned Outcode(const ClipVertex& v) {
    unsigned c = 0;
    if (v.x > v.w) c |= 1;
    if (0 > v.x + v.w) c |= 2;
    if (v.y > v.w) c |= 4;
    if (0 > v.y + v.w) c |= 8;
    if (0 > v.z + v.w) c |= 16;
    if (v.z > v.w) c |= 32;
    return c;
}

// The signed distance to plane K, as the clipper computes it.
float Distance(int K, const ClipVertex& v) {
    switch (K) {
    case 0: return -v.x + v.w;
    case 1: return v.x + v.w;
    case 2: return -v.y + v.w;
    case 3: return v.y + v.w;
    case 4: return v.z + v.w;
    default: return -v.z + v.w;
    }
}

// The point at T from Out (outside) towards In.
ClipVertex Interp(const ClipVertex& Out, const ClipVertex& In, float T) {
    const double t = T;
    return {Out.x + T * (In.x - Out.x),
            Out.y + T * (In.y - Out.y),
            Out.z + T * (In.z - Out.z),
            Out.w + T * (In.w - Out.w),
            {Out.p.X + t * (In.p.X - Out.p.X), Out.p.Y + t * (In.p.Y - Out.p.Y), Out.p.Z + t * (In.p.Z - Out.p.Z)},
            -1};
}

float WindowDepth(const ClipVertex& v) {
    const float oow = 1.0f / v.w;
    return v.z * oow * 0.5f + 0.5f;
}

// A hit record's ZMin as TOrvSelection reads it back: the window depth
// scaled to 32 bits as the driver scales it, then divided by 2^32 - 1.
float RecordDepth(float Z) {
    const uint32_t stored = static_cast<uint32_t>(static_cast<int64_t>(4294967296.0f * Z));
    return static_cast<float>(stored / 4294967295.0);
}

// The six planes of the pick volume carried back into a component's own
// coordinates (rows of the transposed clip matrix), for box tests. A box is
// beyond a plane when its nearest corner is, by more than the rounding of
// single-precision clip coordinates.
struct Planes {
    double n[6][4];
    explicit Planes(const FMat& C) {
        static constexpr int sign[6][2] = {{0, -1}, {0, 1}, {1, -1}, {1, 1}, {2, 1}, {2, -1}};
        for (int k = 0; k < 6; ++k)
            for (int j = 0; j < 4; ++j)
                n[k][j] = sign[k][1] * double(C.m[4 * j + sign[k][0]]) + double(C.m[4 * j + 3]);
    }
    bool Outside(const TOrvBoundingBox& B) const {
        const double c[3] = {(B.Min.X + B.Max.X) / 2, (B.Min.Y + B.Max.Y) / 2, (B.Min.Z + B.Max.Z) / 2};
        const double e[3] = {(B.Max.X - B.Min.X) / 2, (B.Max.Y - B.Min.Y) / 2, (B.Max.Z - B.Min.Z) / 2};
        for (const auto& p : n) {
            const double reach = std::fabs(p[0]) * e[0] + std::fabs(p[1]) * e[1] + std::fabs(p[2]) * e[2];
            const double centre = p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3];
            const double size = std::fabs(p[0] * c[0]) + std::fabs(p[1] * c[1]) + std::fabs(p[2] * c[2]) +
                                std::fabs(p[3]) + reach;
            if (centre + reach < -1e-5 * size) return true;
        }
        return false;
    }
};

// =============================================================================
// [SECTION] What the walk knows of the classes
// =============================================================================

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
    float zmin = 1.0f;  // the record's ZMin
    float depth = 1.0f; // the window depth it came from
    // Where that depth came from: a point of the object (its index), or -1
    // for a point the clipper made.
    const TOrvRender* object = nullptr;
    int32_t point = -1;
    float clip[4] = {0, 0, 0, 1}; // and in clip coordinates
    // What to draw again to ask the driver: the primitive object and array
    // (-1: all its arrays, under the object's own name) with the model-view
    // matrix and the face state it was drawn with, and the record's place in
    // the buffer.
    TOrvPrimitiveObj* prim = nullptr;
    int32_t array = -1;
    FMat modelview{};
    GLenum cull = 0;
    TOrvPolygonMode mode = pmFill;
    int32_t seq = 0;
};

// Classes whose drawing is known. Anything else falls back to the selection
// pass; primitive objects also when their class says it draws more than its
// points and arrays.
enum class Kind { Unknown, Nothing, State, Node, Object, Primitive };

Kind KindOfType(const std::type_info& t, const TOrvRender& R) {
    if (t == typeid(TOrvNode)) return Kind::Node;
    if (t == typeid(TOrvAttributes)) return Kind::State;
    if (t == typeid(TOrvLight) || t == typeid(TOrvMaterial) || t == typeid(TOrvFog) || t == typeid(TOrvTexture))
        return Kind::Nothing;
    if (t == typeid(TOrvObject)) return Kind::Object;
    if (dynamic_cast<const TOrvPrimitiveObj*>(&R)) return Kind::Primitive;
    return Kind::Unknown;
}

// The answers for the classes met so far, by the address of their type
// information (one look-up per class, not per component).
Kind KindOf(const TOrvRender& R) {
    static std::vector<std::pair<const std::type_info*, Kind>> known; // window thread only
    const std::type_info* t = &typeid(R);
    Kind kind = Kind::Unknown;
    bool found = false;
    for (const auto& [type, k] : known)
        if (type == t) {
            kind = k;
            found = true;
            break;
        }
    if (!found) {
        kind = KindOfType(*t, R);
        known.push_back({t, kind});
    }
    if (kind == Kind::Primitive && !static_cast<const TOrvPrimitiveObj&>(R).DrawsPlainGeometry())
        return Kind::Unknown;
    return kind;
}

bool HasEvents(const TOrvRender* R) { return R->OnTransform || R->OnBeforeRender || R->OnAfterRender; }

// The attributes whose state a component leaves for what follows: null when
// it sets none. False when its drawing cannot be followed.
bool AttributesFollowable(TOrvRender* A) {
    if (!A || !A->Enabled()) return true; // DoDisable of attributes sets nothing
    if (HasEvents(A) || typeid(*A) != typeid(TOrvAttributes)) return false;
    // A stipple pattern leaves gaps in lines that the driver may or may not
    // keep in its selection pass: left to the pass itself.
    return static_cast<TOrvAttributes*>(A)->LineStipple() == lsSolid;
}

bool MaterialFollowable(TOrvObject* O) {
    TOrvRender* m = O->Material();
    return !m || (!HasEvents(m) && typeid(*m) == typeid(TOrvMaterial));
}

// What a walk of a node's subtree that draws nothing leaves behind: the last
// attributes applied in it (null: none) and whether any of it cannot be
// followed. Kept per node for one bounds generation.
struct Summary {
    TOrvAttributes* last = nullptr;
    bool unknown = false;
};

struct SummaryCache {
    uint64_t generation = 0;
    std::unordered_map<const TOrvRender*, Summary> nodes;
};
SummaryCache& Summaries() {
    static SummaryCache cache; // window thread only
    if (cache.generation != OrvBoundsGeneration()) {
        cache.nodes.clear();
        cache.generation = OrvBoundsGeneration();
    }
    return cache;
}

// Applies what component R leaves behind to S (R enabled).
void Leave(TOrvRender* R, Summary& S);

Summary SummaryOf(TOrvNode* N) {
    SummaryCache& cache = Summaries();
    if (auto it = cache.nodes.find(N); it != cache.nodes.end()) return it->second;
    Summary s;
    for (int32_t i = 0; i < N->Count() && !s.unknown; ++i)
        if (TOrvRender* child = N->Items(i))
            if (child->Enabled()) Leave(child, s);
    Summaries().nodes[N] = s;
    return s;
}

void Leave(TOrvRender* R, Summary& S) {
    const Kind kind = KindOf(*R);
    if (kind == Kind::Unknown || HasEvents(R)) {
        S.unknown = true;
        return;
    }
    auto attributes = [&S](TOrvRender* A) {
        if (!AttributesFollowable(A)) S.unknown = true;
        else if (A && A->Enabled()) S.last = static_cast<TOrvAttributes*>(A);
    };
    switch (kind) {
    case Kind::State: attributes(R); return;
    case Kind::Node: {
        auto* node = static_cast<TOrvNode*>(R);
        if (node->OnRender) {
            S.unknown = true;
            return;
        }
        const Summary inner = SummaryOf(node);
        S.unknown |= inner.unknown;
        if (inner.last) S.last = inner.last;
        return;
    }
    case Kind::Object:
    case Kind::Primitive: {
        auto* obj = static_cast<TOrvObject*>(R);
        attributes(obj->Attributes());
        if (!MaterialFollowable(obj)) S.unknown = true;
        return;
    }
    default: return;
    }
}

// The box of every primitive array of an object (invalid for arrays that
// draw nothing), kept for one bounds generation.
struct ArrayBoxes {
    uint64_t generation = 0;
    const TOrvMathVector* vertices = nullptr;
    int32_t size = -1;
    std::vector<TOrvBoundingBox> boxes;
};

std::vector<TOrvBoundingBox>& BoxesOf(TOrvPrimitiveObj* O) {
    static std::unordered_map<const TOrvPrimitiveObj*, ArrayBoxes> cache; // window thread only
    static uint64_t sweep = 0;
    const uint64_t generation = OrvBoundsGeneration();
    // Entries of objects that may be gone are dropped now and then.
    if (cache.size() > 4096 && sweep != generation) {
        sweep = generation;
        for (auto it = cache.begin(); it != cache.end();)
            it = it->second.generation != generation ? cache.erase(it) : std::next(it);
    }
    ArrayBoxes& a = cache[O];
    const TOrvPrimitivePoints& pts = *O->Points();
    const int32_t count = O->GetPrimitiveCount();
    if (a.generation == generation && a.vertices == pts.Vertices() && a.size == pts.Size() &&
        static_cast<int32_t>(a.boxes.size()) == count)
        return a.boxes;
    a.generation = generation;
    a.vertices = pts.Vertices();
    a.size = pts.Size();
    a.boxes.assign(count, TOrvBoundingBox{});
    const TOrvMathVector* v = pts.Vertices();
    for (int32_t i = 0; i < count && v; ++i) {
        const TOrvPrimitiveArray& arr = *std::as_const(*O).GetPrimitive(i);
        if (!arr.IndicesWithin(a.size)) continue;
        const int32_t* idx = arr.Indices();
        for (int32_t k = 0; k < arr.Count(); ++k) a.boxes[i].Include(v[idx[k]]);
    }
    return a.boxes;
}

// =============================================================================
// [SECTION] The walk
// =============================================================================

class RayPicker {
public:
    RayPicker(TOrvView* View, const FMat& Projection) : view_(View), projection_(Projection) {}

    bool unknown = false; // met drawing it cannot follow

    void Walk(TOrvRender* Root, const FMat& CameraModelview) {
        if (!Root || !Root->Enabled()) return;
        Visit(Root, CameraModelview);
    }
    void Finish() { Flush(); }
    const Record& Best() const { return best_; }
    const Record& Next() const { return nextRec_; }
    double NextDepth() const { return next_; }
    // Whether the nearest record of another call is so close to the best one
    // that the driver's own rounding decides between them: the points the
    // clipper makes come out here within a few units of the last place of
    // the driver's (not always the same float), so two different points that
    // close are left to the selection pass.
    bool CloseCall() const {
        if (!best_.named || !haveNext_) return false;
        // The same place of one object (a corner of both, points stored twice
        // at one position, where the pick volume crosses an edge they share)
        // is one computation of the same numbers in the driver too.
        if (nextRec_.object == best_.object && std::memcmp(nextRec_.clip, best_.clip, sizeof best_.clip) == 0)
            return false;
        const float d = best_.zmin;
        const bool close = nextRec_.zmin - d <= 8 * (std::nextafter(d, 2.0f) - d);
        return close;
    }
    // The best hit's point in the root's coordinates, and the other one's.
    TOrvMathVector BestPoint() const { return InRoot(bestPath_, bestPoint_); }
    TOrvMathVector NextPoint() const { return InRoot(nextPath_, nextPoint_); }

private:
    static TOrvMathVector InRoot(const std::vector<TOrvRender*>& Path, const TOrvMathVector& P) {
        TOrvMatrix16 m = OrvIdentityMatrix();
        for (TOrvRender* r : Path) OrvApplyTransformation(m, *r->Transformation());
        return OrvTransformPoint(m, P);
    }
    void Visit(TOrvRender* R, const FMat& Parent);
    void Children(TOrvNode* N, const FMat& M);
    void DrawPrimitiveObj(TOrvPrimitiveObj* O, const FMat& M);
    void Apply(const Summary& S) {
        if (S.unknown) unknown = true;
        if (S.last) SetState(S.last);
    }
    void Attributes(TOrvRender* A) {
        if (!AttributesFollowable(A)) unknown = true;
        else if (A && A->Enabled()) SetState(static_cast<TOrvAttributes*>(A));
    }
    void SetState(TOrvAttributes* A) {
        cull_ = A->CullFace() == cfFront ? GL_FRONT : A->CullFace() == cfBack ? GL_BACK : 0;
        mode_ = A->PolygonMode();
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
    void Hit(const ClipVertex& V) {
        const float d = WindowDepth(V);
        if (!hit_ || d < hitDepth_) {
            hitDepth_ = d;
            hitPoint_ = V.p;
            hitId_ = V.id;
            hitClip_[0] = V.x, hitClip_[1] = V.y, hitClip_[2] = V.z, hitClip_[3] = V.w;
            hitObject_ = path_.empty() ? nullptr : path_.back();
        }
        hit_ = true;
    }
    void Flush();

    // Primitives, in clip coordinates.
    void Point(const ClipVertex& A, unsigned CodeA) {
        if (CodeA == 0) Hit(A);
    }
    void Segment(const ClipVertex& A, const ClipVertex& B, unsigned CodeA, unsigned CodeB);
    void Triangle(const ClipVertex& A, const ClipVertex& B, const ClipVertex& C, unsigned Codes, unsigned Edges);

    TOrvView* view_;
    FMat projection_;
    int suppress_ = 0;
    GLenum cull_ = 0;            // 0: no culling, GL_FRONT or GL_BACK
    TOrvPolygonMode mode_ = pmFill;

    std::vector<Name> names_;
    std::vector<TOrvRender*> path_; // from the root to the component drawing now
    bool hit_ = false;
    float hitDepth_ = 1.0f;
    TOrvMathVector hitPoint_{0, 0, 0};
    int32_t hitId_ = -1;
    int32_t seq_ = 0;
    TOrvPrimitiveObj* curPrim_ = nullptr; // the primitive object drawing now
    FMat curModelview_{};
    float hitClip_[4] = {0, 0, 0, 1};
    const TOrvRender* hitObject_ = nullptr;
    bool haveNext_ = false;
    Record nextRec_; // the nearest record of another call

    Record best_;
    bool haveBest_ = false;
    double next_ = 1.0;
    std::vector<TOrvRender*> bestPath_, nextPath_;
    TOrvMathVector bestPoint_{0, 0, 0}, nextPoint_{0, 0, 0};

    std::vector<ClipVertex> clip_;   // the object's points in clip coordinates
    std::vector<unsigned> codes_;    // and their outside bits
    std::vector<uint32_t> done_;     // the object pass that carried each point
    uint32_t pass_ = 0;
    struct Flagged {
        ClipVertex v;
        bool edge; // the edge from this vertex to the next is drawn in line mode
    };
    std::vector<Flagged> polyA_, polyB_;
};

void RayPicker::Flush() {
    if (!hit_) return;
    Record r;
    r.named = !names_.empty();
    if (r.named) {
        r.name = names_.back();
        r.zmin = RecordDepth(hitDepth_);
        r.depth = hitDepth_;
        r.object = hitObject_;
        r.point = hitId_;
        r.prim = curPrim_;
        r.array = names_.back().num;
        r.modelview = curModelview_;
        r.cull = cull_;
        r.mode = mode_;
        std::memcpy(r.clip, hitClip_, sizeof hitClip_);
    } // a record without names keeps depth 1 (it never names anything)
    r.seq = seq_++;
    hit_ = false;
    auto other = [this](const Record& o, const std::vector<TOrvRender*>& Path, const TOrvMathVector& P) {
        if (!haveNext_ || o.zmin < nextRec_.zmin) {
            nextRec_ = o;
            haveNext_ = true;
            nextPath_ = Path;
            nextPoint_ = P;
        }
    };
    if (!haveBest_ || r.zmin < best_.zmin) {
        if (haveBest_ && best_.named) {
            next_ = std::min(next_, double(best_.depth));
            if (!(r.named && r.name.obj == best_.name.obj && r.name.num == best_.name.num))
                other(best_, bestPath_, bestPoint_);
        }
        best_ = r;
        haveBest_ = true;
        if (r.named) {
            bestPath_ = path_;
            bestPoint_ = hitPoint_;
        }
    } else if (r.named && !(r.name.obj == best_.name.obj && r.name.num == best_.name.num)) {
        next_ = std::min(next_, double(r.depth));
        other(r, path_, hitPoint_);
    }
}

void RayPicker::Segment(const ClipVertex& A, const ClipVertex& B, unsigned CodeA, unsigned CodeB) {
    if (CodeA & CodeB) return;
    unsigned mask = CodeA | CodeB;
    if (mask == 0) {
        Hit(A);
        Hit(B);
        return;
    }
    // Both ends moved in from the original ends, plane by plane.
    float t0 = 0, t1 = 0;
    while (mask) {
        const int k = __builtin_ctz(mask);
        mask &= mask - 1;
        const float d0 = Distance(k, A), d1 = Distance(k, B);
        if (!std::isfinite(d0) || !std::isfinite(d1)) return;
        if (d1 < 0) t1 = std::max(t1, d1 / (d1 - d0));
        if (d0 < 0) t0 = std::max(t0, d0 / (d0 - d1));
        if (t0 + t1 >= 1.0f) return;
    }
    Hit(CodeA ? Interp(A, B, t0) : A);
    Hit(CodeB ? Interp(B, A, t1) : B);
}

void RayPicker::Triangle(const ClipVertex& A, const ClipVertex& B, const ClipVertex& C, unsigned Codes,
                         unsigned Edges) {
    // Fill mode without clipping: the three corners.
    if (Codes == 0 && mode_ == pmFill) {
        Hit(A);
        Hit(B);
        Hit(C);
        return;
    }
    // The clipper: one plane after the other, each new point made from the
    // edge's outside end towards its inside end.
    polyA_.clear();
    polyA_.push_back({A, (Edges & 1) != 0});
    polyA_.push_back({B, (Edges & 2) != 0});
    polyA_.push_back({C, (Edges & 4) != 0});
    unsigned mask = Codes;
    while (mask && polyA_.size() >= 3) {
        const int k = __builtin_ctz(mask);
        mask &= mask - 1;
        polyB_.clear();
        const size_t n = polyA_.size();
        Flagged prev = polyA_[0];
        float dPrev = Distance(k, prev.v);
        if (!std::isfinite(dPrev)) return;
        for (size_t i = 1; i <= n; ++i) {
            const Flagged& cur = polyA_[i % n];
            const float d = Distance(k, cur.v);
            if (!std::isfinite(d)) return;
            bool crossing;
            if (dPrev >= 0) {
                polyB_.push_back(prev);
                crossing = d < 0;
            } else {
                crossing = !(d < 0);
            }
            if (crossing) {
                if (d < 0) {
                    // Leaving: the next edge runs along the plane (not drawn).
                    polyB_.push_back({Interp(cur.v, prev.v, d / (d - dPrev)), false});
                } else {
                    // Entering: it continues the edge from prev to cur.
                    polyB_.push_back({Interp(prev.v, cur.v, dPrev / (dPrev - d)), prev.edge});
                }
            }
            prev = cur;
            dPrev = d;
        }
        polyA_.swap(polyB_);
    }
    const size_t n = polyA_.size();
    if (n < 3) return;
    if (mode_ == pmFill) {
        for (const Flagged& f : polyA_) Hit(f.v);
    } else if (mode_ == pmLine) {
        // Both ends of every drawn edge.
        for (size_t i = 0; i < n; ++i)
            if (polyA_[i].edge) {
                Hit(polyA_[i].v);
                Hit(polyA_[(i + 1) % n].v);
            }
    } else {
        // A point at every corner that starts a drawn edge.
        for (const Flagged& f : polyA_)
            if (f.edge) Hit(f.v);
    }
}

void RayPicker::Visit(TOrvRender* R, const FMat& Parent) {
    const Kind kind = KindOf(*R);
    if (kind == Kind::Unknown || HasEvents(R)) {
        unknown = true;
        return;
    }
    if (kind == Kind::Nothing) return;
    FMat M = Parent;
    FApply(M, *R->Transformation());
    path_.push_back(R);
    switch (kind) {
    case Kind::State: Attributes(R); break;
    case Kind::Node: {
        auto* node = static_cast<TOrvNode*>(R);
        if (node->OnRender) {
            unknown = true;
            break;
        }
        const bool hide = Suppressed(R);
        suppress_ += hide;
        Children(node, M);
        suppress_ -= hide;
        break;
    }
    default: {
        // An object: its own name (unless hidden by a cache around it),
        // colour, attributes and material, then its geometry under its own
        // cache.
        auto* obj = static_cast<TOrvObject*>(R);
        const bool named = suppress_ == 0;
        if (named) Push(obj, -1);
        const bool hide = Suppressed(R);
        suppress_ += hide;
        Attributes(obj->Attributes());
        if (!MaterialFollowable(obj)) unknown = true;
        if (!unknown && kind == Kind::Primitive) DrawPrimitiveObj(static_cast<TOrvPrimitiveObj*>(obj), M);
        suppress_ -= hide;
        if (named) Pop();
        break;
    }
    }
    path_.pop_back();
}

void RayPicker::Children(TOrvNode* N, const FMat& M) {
    // The children's boxes are in the node's coordinates.
    FMat clip = projection_;
    FMul(clip, M.m);
    const Planes planes(clip);
    for (int32_t i = 0; i < N->Count() && !unknown; ++i) {
        TOrvRender* child = N->Items(i);
        if (!child || !child->Enabled()) continue; // DoDisable draws nothing and pushes no name
        const Kind kind = KindOf(*child);
        if (kind == Kind::Node || kind == Kind::Primitive) {
            // Building stale geometry on the way, as drawing it would.
            const TOrvBoundingBox box = child->GetBounds();
            if (!box.Valid || planes.Outside(box)) {
                // Out of reach: only what it leaves behind. (An object's
                // names would be pushed all the same, but without hits they
                // write no record.)
                Summary s;
                Leave(child, s);
                Apply(s);
                continue;
            }
        }
        Visit(child, M);
    }
}

void RayPicker::DrawPrimitiveObj(TOrvPrimitiveObj* O, const FMat& M) {
    const TOrvPrimitivePoints& pts = *O->Points();
    const TOrvMathVector* v = pts.Vertices();
    // Without a vertex array handed over OpenGL draws nothing.
    if (!v || !pts.RenderArrays().Contains(daVertex)) return;
    const int32_t size = pts.Size();
    FMat C = projection_;
    FMul(C, M.m);
    const float* m = C.m;
    const Planes planes(C);
    curPrim_ = O;
    curModelview_ = M;
    const std::vector<TOrvBoundingBox>& boxes = BoxesOf(O);

    if (static_cast<int32_t>(clip_.size()) < size) {
        clip_.resize(size);
        codes_.resize(size);
        done_.resize(size, 0);
    }
    if (++pass_ == 0) { // wrapped: forget every mark
        std::fill(done_.begin(), done_.end(), 0);
        pass_ = 1;
    }
    // A point in clip coordinates, as the vertex stage computes it, once per
    // object.
    auto point = [&](int32_t i) -> int32_t {
        if (done_[i] != pass_) {
            done_[i] = pass_;
            const float x = static_cast<float>(v[i].X), y = static_cast<float>(v[i].Y),
                        z = static_cast<float>(v[i].Z);
            ClipVertex& c = clip_[i];
            c.x = m[0] * x + m[4] * y + m[8] * z + m[12];
            c.y = m[1] * x + m[5] * y + m[9] * z + m[13];
            c.z = m[2] * x + m[6] * y + m[10] * z + m[14];
            c.w = m[3] * x + m[7] * y + m[11] * z + m[15];
            c.p = v[i];
            c.id = i;
            codes_[i] = Outcode(c);
        }
        return i;
    };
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
        // An array whose box misses the volume has no hits (its name would
        // be pushed and popped without writing a record).
        if (a < static_cast<int32_t>(boxes.size()) && (!boxes[a].Valid || planes.Outside(boxes[a]))) continue;
        if (names) Push(O, a);
        const int32_t n = arr.Count();
        const int32_t* idx = arr.Indices();
        const int32_t type = arr.Type();
        const bool flags = edge && orv::detail::EdgeFlagsApply(type);

        const bool faces = orv::detail::ForEachTriangle(type, n, [&](int32_t p0, int32_t p1, int32_t p2, unsigned edges) {
            const int32_t i0 = point(idx[p0]), i1 = point(idx[p1]), i2 = point(idx[p2]);
            const unsigned c0 = codes_[i0], c1 = codes_[i1], c2 = codes_[i2];
            if (c0 & c1 & c2) return;
            const ClipVertex& A = clip_[i0];
            const ClipVertex& B = clip_[i1];
            const ClipVertex& Cv = clip_[i2];
            if (cull_) {
                // The facing of the part in front of the eye: the sign of the
                // homogeneous determinant. No area counts as a back face.
                const double det = double(A.x) * (double(B.y) * Cv.w - double(Cv.y) * B.w) -
                                   double(B.x) * (double(A.y) * Cv.w - double(Cv.y) * A.w) +
                                   double(Cv.x) * (double(A.y) * B.w - double(B.y) * A.w);
                if (!std::isfinite(det)) return;
                const bool front = det > 0;
                if ((cull_ == GL_BACK && !front) || (cull_ == GL_FRONT && front)) return;
            }
            if (mode_ != pmFill && flags) {
                if (!edge[i0]) edges &= ~1u;
                if (!edge[i1]) edges &= ~2u;
                if (!edge[i2]) edges &= ~4u;
            }
            Triangle(A, B, Cv, c0 | c1 | c2, edges);
        });
        if (!faces) {
            switch (type) {
            case GL_POINTS:
                for (int32_t k = 0; k < n; ++k) {
                    const int32_t i = point(idx[k]);
                    Point(clip_[i], codes_[i]);
                }
                break;
            case GL_LINES:
                for (int32_t k = 0; k + 1 < n; k += 2) {
                    const int32_t i = point(idx[k]), j = point(idx[k + 1]);
                    Segment(clip_[i], clip_[j], codes_[i], codes_[j]);
                }
                break;
            case GL_LINE_LOOP:
            case GL_LINE_STRIP:
                for (int32_t k = 0; k + 1 < n; ++k) {
                    const int32_t i = point(idx[k]), j = point(idx[k + 1]);
                    Segment(clip_[i], clip_[j], codes_[i], codes_[j]);
                }
                if (type == GL_LINE_LOOP && n >= 2) {
                    const int32_t i = point(idx[n - 1]), j = point(idx[0]);
                    Segment(clip_[i], clip_[j], codes_[i], codes_[j]);
                }
                break;
            default: break;
            }
        }
        if (names) Pop();
    }
}

// The projection the view sets in the selection pass, for the library's two
// cameras: the pick matrix around (X, H - Y), then what Adjust multiplies
// on. False for any other camera class.
bool ProjectionOf(TOrvCamera* Camera, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t SelectW, int32_t SelectH,
                  FMat& P) {
    const bool perspective = typeid(*Camera) == typeid(TOrvPerspectiveCamera);
    if (!perspective && typeid(*Camera) != typeid(TOrvOrthographicCamera)) return false;
    P = FIdentity();
    if (SelectW > 0 && SelectH > 0) {
        // gluPickMatrix over the viewport (0, 0, W, H).
        const double x = X, y = H - Y, dx = SelectW, dy = SelectH;
        FTranslate(P, static_cast<float>((W - 2 * x) / dx), static_cast<float>((H - 2 * y) / dy), 0);
        FScale(P, static_cast<float>(W / dx), static_cast<float>(H / dy), 1.0f);
    }
    const double aspect = double(W) / double(H > 0 ? H : 1);
    const double n = Camera->ViewNear(), f = Camera->ViewFar();
    if (perspective) {
        // gluPerspective, which changes nothing for a degenerate volume.
        const double radians = double(static_cast<TOrvPerspectiveCamera*>(Camera)->ViewAngle()) / 2 * M_PI / 180;
        const double sine = std::sin(radians), dz = f - n;
        if (dz == 0 || sine == 0 || aspect == 0) return true;
        const double cot = std::cos(radians) / sine;
        const double m[16] = {cot / aspect, 0, 0, 0, 0, cot, 0, 0, 0, 0, -(f + n) / dz, -1, 0, 0, -2 * n * f / dz, 0};
        FMultMatrixd(P, m);
        return true;
    }
    auto* o = static_cast<TOrvOrthographicCamera*>(Camera);
    const double hw = aspect * o->ViewWidth() / 2, hh = o->ViewHeight() / 2.0;
    FOrtho(P, -hw, hw, -hh, hh, n, f);
    return true;
}

// Asks the driver which of two records comes first: a selection pass of
// just their arrays, with the matrices and face state they were drawn with
// (the same numbers the whole pass works with), in their order. 0 or 1 for
// the winner, -1 when the pass could not run. The view's context is current.
int Decide(const FMat& Projection, int32_t W, int32_t H, const Record* const (&R)[2]) {
    GLuint buffer[64] = {};
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(Projection.m);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glViewport(0, 0, W, H);
    glSelectBuffer(64, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_INDEX_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int k = 0; k < 2; ++k) {
        const Record& r = *R[k];
        const TOrvPrimitivePoints& pts = *r.prim->Points();
        glLoadMatrixf(r.modelview.m);
        if (r.cull) {
            glEnable(GL_CULL_FACE);
            glCullFace(r.cull);
        } else {
            glDisable(GL_CULL_FACE);
        }
        static constexpr GLenum modes[3] = {GL_POINT, GL_LINE, GL_FILL};
        glPolygonMode(GL_FRONT_AND_BACK, modes[r.mode]);
        glVertexPointer(3, GL_DOUBLE, 0, pts.Vertices());
        if (pts.RenderArrays().Contains(daEdgeFlag) && pts.EdgeFlags()) {
            glEnableClientState(GL_EDGE_FLAG_ARRAY);
            glEdgeFlagPointer(0, pts.EdgeFlags());
        } else {
            glDisableClientState(GL_EDGE_FLAG_ARRAY);
        }
        glPushName(GLuint(k + 1));
        const TOrvPrimitiveObj& o = *r.prim;
        for (int32_t a = 0; a < o.GetPrimitiveCount(); ++a) {
            if (r.array >= 0 && a != r.array) continue;
            const TOrvPrimitiveArray& arr = *o.GetPrimitive(a);
            if (!arr.Enabled() || !arr.IndicesWithin(pts.Size()) || arr.Count() == 0) continue;
            glDrawElements(static_cast<GLenum>(arr.Type()), arr.Count(), GL_UNSIGNED_INT, arr.Indices());
        }
        glPopName();
    }
    const GLint hits = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopClientAttrib();
    glPopAttrib();
    // Each record: count, zmin, zmax, names.
    float z[2] = {2, 2};
    GLint at = 0;
    for (GLint h = 0; h < hits && at + 3 < 64; ++h) {
        const GLuint n = buffer[at];
        if (n >= 1 && at + 3 + GLint(n) <= 64) {
            const GLuint name = buffer[at + 3 + n - 1];
            if (name == 1 || name == 2) z[name - 1] = static_cast<float>(buffer[at + 1] / 4294967295.0);
        }
        at += 3 + GLint(n);
    }
    if (hits < 0 || (z[0] > 1.5f && z[1] > 1.5f)) return -1;
    return z[1] < z[0] ? 1 : 0;
}

} // namespace

bool TOrvView::RayPick(int32_t X, int32_t Y, TOrvRender* Root, TOrvRayHit& Hit) {
    Hit = TOrvRayHit{};
    const int32_t W = ClientWidth(), H = ClientHeight();
    FMat projection;
    const bool known = FCamera && W > 0 && H > 0 &&
                       ProjectionOf(FCamera, X, Y, W, H, FSelectWidth, FSelectHeight, projection);
    if (known) {
        FMat camera = FIdentity();
        FApply(camera, *FCamera->Transformation());
        RayPicker picker(this, projection);
        picker.Walk(Root, camera);
        if (!picker.unknown) picker.Finish();
        const Record* best = &picker.Best();
        if (!picker.unknown && picker.CloseCall()) {
            // Too close to call here: the driver decides between the two,
            // drawing only them.
            // (Not inside a selection pass of the view itself, whose hit
            // buffer a second one would take over: there the answer above
            // stands.)
            if (FDrawMode != dmSelection) best = nullptr;
            const bool wasCurrent = Current();
            if (!wasCurrent) SetCurrent(true);
            if (!best && Current() && picker.Best().prim && picker.Next().prim) {
                const bool bestFirst = picker.Best().seq < picker.Next().seq;
                const Record* order[2] = {bestFirst ? &picker.Best() : &picker.Next(),
                                          bestFirst ? &picker.Next() : &picker.Best()};
                const int winner = Decide(projection, W, H, order);
                if (winner >= 0) best = order[winner];
            }
            if (!wasCurrent) SetCurrent(false);
        }
        if (!picker.unknown && best) {
            const Record& r = *best;
            if (r.named) {
                Hit.Obj = r.name.obj;
                Hit.Num = r.name.num;
                Hit.Point = picker.BestPoint();
                Hit.Depth = r.depth;
                Hit.NextDepth = picker.NextDepth();
                if (&r != &picker.Best()) {
                    // The driver's choice was the other record.
                    Hit.Point = picker.NextPoint();
                    Hit.NextDepth = picker.Best().depth;
                }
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

// View-all of the cameras: the translation that makes a box fill the view.
#include <algorithm>
#include <cmath>

#include "OrvCam.h"

#include "OrvBounds.h"
#include "OrvComp.h"

namespace {

// Solves A x = B for the 3x3 matrix A of columns C0, C1, C2 (Cramer's
// rule); false when A is singular.
bool Solve3(const TOrvMathVector& C0, const TOrvMathVector& C1, const TOrvMathVector& C2, const TOrvMathVector& B,
            TOrvMathVector& X) {
    auto det = [](const TOrvMathVector& a, const TOrvMathVector& b, const TOrvMathVector& c) {
        TOrvMathVector bc;
        OrvMathCrossProduct(b, c, bc);
        return OrvMathDotProduct(a, bc);
    };
    const double d = det(C0, C1, C2);
    if (!std::isfinite(d) || std::fabs(d) < 1e-300) return false;
    X = {det(B, C1, C2) / d, det(C0, B, C2) / d, det(C0, C1, B) / d};
    return std::isfinite(X.X) && std::isfinite(X.Y) && std::isfinite(X.Z);
}

TOrvMathVector TranslationOf(const TOrvMatrix16& M) { return {M[12], M[13], M[14]}; }

TOrvMathVector Minus(const TOrvMathVector& A, const TOrvMathVector& B) { return {A.X - B.X, A.Y - B.Y, A.Z - B.Z}; }

} // namespace

void TOrvCamera::ViewAll(TOrvRender* Root, double Margin, double AspectRatio) {
    if (Root) ViewAll(Root->GetBounds(), Margin, AspectRatio);
}

void TOrvCamera::ViewAll(const TOrvBoundingBox& B, double Margin, double AspectRatio) {
    if (!B.Valid || !(Margin >= 0 && Margin < 0.5)) return;
    for (const TOrvMathVector& v : {B.Min, B.Max})
        if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Z)) return;
    double aspect = AspectRatio > 0 ? AspectRatio : FLastAspect;
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;

    TOrvBoundingBox box = B;
    if (box.Diagonal() == 0) {
        const TOrvMathVector c = box.Center();
        box.Min = {c.X - 0.5, c.Y - 0.5, c.Z - 0.5};
        box.Max = {c.X + 0.5, c.Y + 0.5, c.Z + 0.5};
    }

    // Eye = L p + A t: L the linear part of the camera's matrix (what the
    // translation does not change), A how the translation reaches the eye
    // (the parts applied before it in the order).
    const TOrvTransformation& T = *Transformation();
    const TOrvMatrix16 m0 = OrvTransformMatrix(T, ZEROVEC);
    const TOrvMathVector o0 = TranslationOf(m0);
    const TOrvMathVector a0 = Minus(TranslationOf(OrvTransformMatrix(T, {1, 0, 0})), o0);
    const TOrvMathVector a1 = Minus(TranslationOf(OrvTransformMatrix(T, {0, 1, 0})), o0);
    const TOrvMathVector a2 = Minus(TranslationOf(OrvTransformMatrix(T, {0, 0, 1})), o0);

    TOrvMathVector unused;
    if (!Solve3(a0, a1, a2, ZEROVEC, unused)) return; // a scale of 0 before the translation

    TOrvMathVector corners[8];
    for (int i = 0; i < 8; ++i) corners[i] = OrvTransformPoint(m0, box.Corner(i));
    TOrvMathVector offset;
    double nearDepth = 0, farDepth = 0;
    if (!FitCorners(corners, Margin, aspect, offset)) return;
    for (int i = 0; i < 8; ++i) {
        const double d = -(corners[i].Z + offset.Z);
        nearDepth = i == 0 ? d : std::min(nearDepth, d);
        farDepth = i == 0 ? d : std::max(farDepth, d);
    }
    // Eye = L p + o0 + A t with o0 the part of m0 that is no translation.
    TOrvMathVector t;
    if (!Solve3(a0, a1, a2, Minus(offset, o0), t)) return;
    if (!(nearDepth > 0) || !std::isfinite(farDepth)) return;

    // Some room before and behind the corners, never a plane at or behind
    // the eye.
    const double pad = 0.01 * (farDepth - nearDepth) + 1e-6 * farDepth;
    const double nearPlane = std::max(nearDepth - pad, nearDepth * 0.5);
    const double farPlane = farDepth + pad;

    Transformation()->Translation()->SetAsMathVector(t);
    SetViewNear(static_cast<float>(nearPlane));
    SetViewFar(static_cast<float>(farPlane));
}

bool TOrvPerspectiveCamera::FitCorners(const TOrvMathVector (&Corners)[8], double Margin, double AspectRatio,
                                       TOrvMathVector& Offset) {
    const double ty = std::tan(FViewAngle * M_PI / 360.0);
    if (!(ty > 0) || !std::isfinite(ty)) return false;
    const double tx = AspectRatio * ty;
    const double k = 1 - 2 * Margin; // the part of the frame the box may fill

    // For a depth D of the eye behind the box, corner i lies at depth
    // D - q.z and is inside the frame on X while |q.x + o.x| <= k tx (D - q.z):
    // o.x in [a - k tx D, b + k tx D]. The least D that leaves room is where
    // the interval closes; the other axis then has room to spare and is
    // centred the same way.
    auto axis = [&](double t, auto get, double& lo, double& hi) {
        lo = -1e308;
        hi = 1e308;
        for (const TOrvMathVector& q : Corners) {
            lo = std::max(lo, k * t * q.Z - get(q));
            hi = std::min(hi, -k * t * q.Z - get(q));
        }
        return (lo - hi) / (2 * k * t);
    };
    double ax, bx, ay, by;
    const double dx = axis(tx, [](const TOrvMathVector& q) { return q.X; }, ax, bx);
    const double dy = axis(ty, [](const TOrvMathVector& q) { return q.Y; }, ay, by);
    double maxZ = Corners[0].Z, minZ = Corners[0].Z;
    for (const TOrvMathVector& q : Corners) {
        maxZ = std::max(maxZ, q.Z);
        minZ = std::min(minZ, q.Z);
    }
    double extent = 0;
    for (const TOrvMathVector& q : Corners) extent = std::max(extent, OrvMathVectorDist(q, Corners[0]));
    // The nearest corner at least a twentieth of the box in front of the eye.
    const double D = std::max({dx, dy, maxZ + 0.05 * extent});
    if (!std::isfinite(D)) return false;
    // Centred in the picture on both axes: the offset that puts the outermost
    // corners as far from the middle on one side as on the other, measured
    // where they are drawn ((q + o) / (D - q.z)). On the axis that fits
    // tightest that is the one offset that fits; on the other it is not the
    // middle of the offsets that fit, as the corners lie at other depths.
    auto centre = [&](auto get) {
        double lo = 1e308, hi = -1e308;
        for (const TOrvMathVector& q : Corners) {
            lo = std::min(lo, -get(q));
            hi = std::max(hi, -get(q));
        }
        // Left and right of the middle as far (a rising function of o).
        auto balance = [&](double o) {
            double top = -1e308, bottom = 1e308;
            for (const TOrvMathVector& q : Corners) {
                const double s = (get(q) + o) / (D - q.Z);
                top = std::max(top, s);
                bottom = std::min(bottom, s);
            }
            return top + bottom;
        };
        for (int i = 0; i < 200 && lo < hi; ++i) {
            const double mid = lo + (hi - lo) / 2;
            if (mid <= lo || mid >= hi) break;
            (balance(mid) < 0 ? lo : hi) = mid;
        }
        return lo + (hi - lo) / 2;
    };
    Offset = {centre([](const TOrvMathVector& q) { return q.X; }), centre([](const TOrvMathVector& q) { return q.Y; }),
              -D};
    (void)ax, (void)bx, (void)ay, (void)by;
    return std::isfinite(Offset.X) && std::isfinite(Offset.Y);
}

bool TOrvOrthographicCamera::FitCorners(const TOrvMathVector (&Corners)[8], double Margin, double AspectRatio,
                                        TOrvMathVector& Offset) {
    TOrvBoundingBox eye;
    for (const TOrvMathVector& q : Corners) eye.Include(q);
    const TOrvMathVector size = eye.Size();
    const double k = 1 - 2 * Margin;
    const double ratio = (FViewWidth > 0 && FViewHeight > 0) ? double(FViewWidth) / FViewHeight : 1.0;
    // Horizontal extent AspectRatio * ViewWidth, vertical ViewHeight.
    const double height = std::max(size.Y / k, size.X / (k * AspectRatio * ratio));
    if (!(height > 0) || !std::isfinite(height)) return false;
    const double standOff = std::max(0.5 * eye.Diagonal(), 1e-3);
    Offset = {-(eye.Min.X + eye.Max.X) / 2, -(eye.Min.Y + eye.Max.Y) / 2, -eye.Max.Z - standOff};
    SetViewHeight(static_cast<float>(height));
    SetViewWidth(static_cast<float>(height * ratio));
    return true;
}

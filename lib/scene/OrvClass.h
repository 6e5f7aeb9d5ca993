// Property objects owned by the library's components (vectors, directions,
// normals, colours, the transformation parts, 4x4 matrices), the shared
// enumerations with their name tables, and small shared constants.
//
// A property object is created and freed by the component that owns it. Its
// one change handler, OnChange, is set once by that owner and is never copied
// by Assign. Every setter compares, stores a real change and calls Changed,
// which calls OnChange with the property as sender; values outside a setter's
// range are ignored without notification.
//
// Streaming with form descriptions: every published Single (and a colour's
// Color) is always present. The framework writes it when it differs from zero;
// DefineProperties writes an entry of the same name when it equals zero.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "OrvMath.h"
#include "OrvPersistent.h" // TOrvPersistentObject, what the exchange saves and loads
#include "platform/core/Persistent.h"

class TOrvExchange; // scene-document writer and reader
class TXMLTag;      // one open element of a scene document
class TOrvCustomView; // the abstract view (OrvCustomView.h)

// Change handler of a property or component: receives the object that changed.
using TNotifyEvent = std::function<void(fw::Persistent* sender)>;
// Render event of the view and of render components: receives the view that renders.
using TOrvRenderEvent = std::function<void(TOrvCustomView* view)>;

// =============================================================================
// [SECTION] Shared enumerations and constants
// =============================================================================

// Fixed underlying types: a setter can tell a value outside its enumeration
// (from a cast) and ignore it.
enum TOrvPolygonMode : int { pmPoint, pmLine, pmFill };
enum TOrvCullFace : int { cfNone, cfFront, cfBack };
enum TOrvShadeModel : int { smFlat, smSmooth };
enum TOrvTransparencyMode : int { tmNone, tmAlpha, tmAddAlpha, tmAddColor, tmSubColor };
enum TOrvLineStipple : int { lsClear, lsDash, lsDot, lsDashDot, lsDashDotDot, lsSolid };
enum TOrvQuality : int { quFastest, quNicest, quDontCare };
enum TOrvFogMode : int { fmLinear, fmExp, fmExp2 };
enum TOrvTextureMode : int { txStandard, txLinearX, txLinearY, txLinearZ, txLinearXY, txLinearYZ, txLinearZX, txSphereZ };
enum TOrvRotationOrder : int { roXYZ, roXZY, roYXZ, roYZX, roZXY, roZYX };
enum TOrvTransformationOrder : int { toRotTraSca, toRotScaTra, toTraRotSca, toTraScaRot, toScaRotTra, toScaTraRot };

// Name tables, indexed by ordinal: the names the scene exchange reads and writes.
inline constexpr const char* TOrvPolygonModeStr[] = {"pmPoint", "pmLine", "pmFill"};
inline constexpr const char* TOrvCullFaceStr[] = {"cfNone", "cfFront", "cfBack"};
inline constexpr const char* TOrvShadeModelStr[] = {"smFlat", "smSmooth"};
inline constexpr const char* TOrvTransparencyModeStr[] = {"tmNone", "tmAlpha", "tmAddAlpha", "tmAddColor",
                                                          "tmSubColor"};
inline constexpr const char* TOrvLineStippleStr[] = {"lsClear", "lsDash", "lsDot", "lsDashDot", "lsDashDotDot",
                                                     "lsSolid"};
inline constexpr const char* TOrvQualityStr[] = {"quFastest", "quNicest", "quDontCare"};
inline constexpr const char* TOrvFogModeStr[] = {"fmLinear", "fmExp", "fmExp2"};
inline constexpr const char* TOrvTextureModeStr[] = {"txStandard", "txLinearX",  "txLinearY",  "txLinearZ",
                                                     "txLinearXY", "txLinearYZ", "txLinearZX", "txSphereZ"};
inline constexpr const char* TOrvRotationOrderStr[] = {"roXYZ", "roXZY", "roYXZ", "roYZX", "roZXY", "roZYX"};
inline constexpr const char* TOrvTransformationOrderStr[] = {"toRotTraSca", "toRotScaTra", "toTraRotSca",
                                                             "toTraScaRot", "toScaRotTra", "toScaTraRot"};

// 16-bit line-stipple patterns indexed by TOrvLineStipple.
inline constexpr uint16_t Stipples[] = {0x0000, 0xF0F0, 0x5555, 0x7272, 0xEAEA, 0xFFFF};

// Per-coordinate distance below which two points count as the same point.
inline constexpr float tolerance = 0.001f;

// Four colour components R, G, B, A (nominally 0..1) in the form OpenGL takes
// (glLightfv, glMaterialfv, glFogfv: pass .data()).
using TOrvColorParams = std::array<float, 4>;

// =============================================================================
// [SECTION] Property objects
// =============================================================================

// Base of the persistent sub-objects a component owns.
class TOrvProperty : public fw::Persistent, public TOrvPersistentObject {
    FW_CLASS(TOrvProperty, fw::Persistent)

    TOrvProperty() = default;

    // Set once by the owner (its sub-change operation); null until then.
    TNotifyEvent OnChange;

    // Copies nothing and accepts any source (never raises).
    void Assign(fw::Persistent* source) override;

    // Scene documents. WriteComp opens an element named Name, writes the
    // values and closes it; ReadComp answers the sub-property that reads the
    // child element Tag (null here: no sub-properties).
    void WriteComp(TOrvExchange& exchange, const std::string& name) override;
    virtual void WriteValues(TOrvExchange& exchange);
    fw::Persistent* ReadComp(TOrvExchange& exchange, TXMLTag* tag) override;
    void ReadValues(TOrvExchange& exchange) override;

    // Calls OnChange with this property as sender, when it is assigned.
    void Changed();
};

// A property that can draw itself (the view's coordinate axes).
class TOrvRenderProperty : public TOrvProperty {
    FW_CLASS(TOrvRenderProperty, TOrvProperty)

    TOrvRenderProperty() = default;
    virtual void Render() {} // draws nothing here
};

// Three single-precision components, published as X, Y, Z. Default (0, 0, 0).
class TOrvVector : public TOrvProperty {
    FW_CLASS(TOrvVector, TOrvProperty)

    TOrvVector() = default;

    float X() const { return FX; }
    float Y() const { return FY; }
    float Z() const { return FZ; }
    // Store a value that differs from the component and notify once.
    virtual void SetX(float Value);
    virtual void SetY(float Value);
    virtual void SetZ(float Value);

    TOrvMathVector GetAsMathVector() const { return {FX, FY, FZ}; }
    // Through SetX, SetY, SetZ in that order (narrowed to single precision):
    // one notification per component that changed.
    void SetAsMathVector(const TOrvMathVector& V);
    TOrvMathVector AsMathVector() const { return GetAsMathVector(); }

    void incX(float Delta) { SetX(FX + Delta); }
    void incY(float Delta) { SetY(FY + Delta); }
    void incZ(float Delta) { SetZ(FZ + Delta); }
    void SetValues(float X, float Y, float Z);

    void WriteValues(TOrvExchange& exchange) override;
    void ReadValues(TOrvExchange& exchange) override;

protected:
    float FX = 0;
    float FY = 0;
    float FZ = 0;
};

// A vector whose components each lie in [-1, 1] (not normalised: (1, 1, 1)
// is valid). Default (0, 0, 1). Setters ignore values outside the range.
class TOrvDirection : public TOrvVector {
    FW_CLASS(TOrvDirection, TOrvVector)

    TOrvDirection();
    void SetX(float Value) override;
    void SetY(float Value) override;
    void SetZ(float Value) override;
};

// A vector that can scale itself to unit length. Default (0, 0, 0).
class TOrvNormal : public TOrvVector {
    FW_CLASS(TOrvNormal, TOrvVector)

    TOrvNormal() = default;
    // To unit length through the setters; a zero vector stays zero.
    virtual void Normalize();
};

// A platform colour value (red in the low byte, then green, then blue) and an
// alpha in [0, 1]. Published Color (declared default 0) and Alpha. Defaults:
// black, alpha 1.
class TOrvColor : public TOrvProperty {
    FW_CLASS(TOrvColor, TOrvProperty)

    TOrvColor();

    uint32_t Color() const { return FColor; }
    float Alpha() const { return FAlpha; }
    void SetColor(uint32_t Value);  // any value; notifies on a change
    void SetAlpha(float Value);     // ignored outside [0, 1]

    // R, G, B = each byte / 255, A = Alpha; into Params[0..3].
    virtual void GetParams(float* Params) const;
    virtual TOrvColorParams GetParams() const;
    // Color := the three components times 255, rounded (halves to even) and
    // cut to 8 bits; Alpha := Params[3] unchecked. Sends no notification.
    void SetParams(const float* Params);
    void SetParams(const TOrvColorParams& Params) { SetParams(Params.data()); }

private:
    uint32_t FColor{};
    float FAlpha{};
};

// =============================================================================
// [SECTION] Transformations
// =============================================================================

// One part of a transformation, applied to the current OpenGL matrix.
class TOrvTransform : public TOrvVector {
    FW_CLASS(TOrvTransform, TOrvVector)

    TOrvTransform() = default;
    // True when applying the part would change nothing (exact comparison).
    virtual bool GetEmpty() const = 0;
    // Applies the part to the current matrix; nothing when empty.
    virtual void Execute() const = 0;
};

// Angles in degrees about X, Y and Z, each held in [0, 360), applied in the
// axis order Order (published, declared default roXYZ).
//
// Execute issues three glRotatef calls in Order's sequence (roXYZ: X about
// (1,0,0), Y about (0,1,0), Z about (0,0,1)), each post-multiplying, so the
// last named axis acts first on a vertex. A zero angle inside a non-empty
// rotation is still issued.
class TOrvRotation : public TOrvTransform {
    FW_CLASS(TOrvRotation, TOrvTransform)

    TOrvRotation() = default;

    // When Value differs from the stored angle (before reduction), store
    // ModAngle(Value) and notify. Values that are not finite are ignored.
    void SetX(float Value) override;
    void SetY(float Value) override;
    void SetZ(float Value) override;
    bool GetEmpty() const override { return FX == 0 && FY == 0 && FZ == 0; }
    void Execute() const override;
    // Angle reduced into [0, 360): 360 gives 0, 725 gives 5, -10 gives 350.
    virtual float ModAngle(float Angle) const;

    TOrvRotationOrder Order() const { return FOrder; }
    void SetOrder(TOrvRotationOrder Value);

    // The vector assignment, then the order when Source is a rotation.
    void Assign(fw::Persistent* source) override;

private:
    TOrvRotationOrder FOrder = roXYZ;
};

// Scale factors; default (1, 1, 1). Execute issues glScalef(X, Y, Z).
class TOrvScale : public TOrvTransform {
    FW_CLASS(TOrvScale, TOrvTransform)

    TOrvScale();
    bool GetEmpty() const override { return FX == 1 && FY == 1 && FZ == 1; }
    void Execute() const override;
    // Its document default is (1, 1, 1) rather than (0, 0, 0).
    void WriteValues(TOrvExchange& exchange) override;
};

// A displacement in scene units; default (0, 0, 0). Execute issues glTranslatef.
class TOrvTranslation : public TOrvTransform {
    FW_CLASS(TOrvTranslation, TOrvTransform)

    TOrvTranslation() = default;
    bool GetEmpty() const override { return FX == 0 && FY == 0 && FZ == 0; }
    void Execute() const override;
};

// Rotation, scale and translation, applied in the part order Order (published
// without a declared default, so always streamed; default toRotTraSca: a
// vertex is scaled, then translated, then rotated). A change in any part
// reaches the transformation's owner through SubChange.
//
// Scene document: parameter "Order" by name, then the child elements
// "Translation", "Rotation" and "Scale".
class TOrvTransformation : public TOrvProperty {
    FW_CLASS(TOrvTransformation, TOrvProperty)

    TOrvTransformation();
    ~TOrvTransformation() override;

    TOrvRotation* Rotation() const { return &FRotation; }
    TOrvScale* Scale() const { return &FScale; }
    TOrvTranslation* Translation() const { return &FTranslation; }
    // Assign Value into the part (which notifies), then notify; null is ignored.
    void SetRotation(TOrvRotation* Value);
    void SetScale(TOrvScale* Value);
    void SetTranslation(TOrvTranslation* Value);

    TOrvTransformationOrder Order() const { return FOrder; }
    void SetOrder(TOrvTransformationOrder Value);

    // All three parts empty.
    bool GetEmpty() const;
    // The parts in Order's sequence; each skips its own call when empty.
    // Selects no matrix mode and pushes nothing: the caller does.
    void Execute() const;
    // Change handler of the three parts.
    void SubChange(fw::Persistent* Sender);

    // From a transformation: its rotation, scale and translation assigned into
    // the parts, in that order; the order is not copied. Other sources: nothing.
    void Assign(fw::Persistent* source) override;
    void WriteValues(TOrvExchange& exchange) override;
    fw::Persistent* ReadComp(TOrvExchange& exchange, TXMLTag* tag) override;

private:
    // The parts are held in the transformation (one allocation, not four).
    mutable TOrvRotation FRotation;
    mutable TOrvScale FScale;
    mutable TOrvTranslation FTranslation;
    TOrvTransformationOrder FOrder = toRotTraSca;
};

// =============================================================================
// [SECTION] Matrices
// =============================================================================

// A 4x4 matrix of doubles in OpenGL's column-major order: element k is row
// (k mod 4), column (k div 4), the layout of glGetDoublev and glMultMatrixd.
// A new matrix is the zero matrix. No published properties, nothing written to
// scene documents, and no operation notifies.
class TOrvMatrix : public TOrvProperty {
    FW_CLASS(TOrvMatrix, TOrvProperty)

    TOrvMatrix() = default;

    std::array<double, 16>& Values() { return FValues; }
    const std::array<double, 16>& Values() const { return FValues; }

    // The element; 0 outside 0..3.
    double GetValue(int32_t Row, int32_t Col) const {
        if (Row < 0 || Row > 3 || Col < 0 || Col > 3) return 0;
        return FValues[Col * 4 + Row];
    }
    // Ignored when an index lies outside 0..3.
    void SetValue(int32_t Row, int32_t Col, double Value) {
        if (Row < 0 || Row > 3 || Col < 0 || Col > 3) return;
        FValues[Col * 4 + Row] = Value;
    }
    void SetConstMatrix(double Value);
    void SetIdentityMatrix();
    // Every diagonal element within 1e-15 of 1 and every other within 1e-15 of 0.
    bool IsIdentityMatrix() const;

    // From a TOrvMatrix: its sixteen values. Other sources: nothing.
    void Assign(fw::Persistent* source) override;
    void Add(const TOrvMatrix& B);   // Self := Self + B
    void Mult(double S);             // Self := S * Self
    void MultMatrix(const TOrvMatrix& B); // Self := B * Self; B may be Self
    void Transpose();
    // Gauss-Jordan without row exchanges. False, with Self unchanged, when a
    // pivot is exactly 0 (also for some invertible matrices: no pivoting).
    bool Invert();
    // Self * V with V as a column.
    TOrvMathVector4d MultVector(const TOrvMathVector4d& V) const { return MultVector(FValues, V); }
    // M * V for sixteen column-major values M.
    static TOrvMathVector4d MultVector(const std::array<double, 16>& M, const TOrvMathVector4d& V) {
        const double* m = M.data();
        const double x = V.X, y = V.Y, z = V.Z, w = V.W;
        return {m[0] * x + m[4] * y + m[8] * z + m[12] * w,
                m[1] * x + m[5] * y + m[9] * z + m[13] * w,
                m[2] * x + m[6] * y + m[10] * z + m[14] * w,
                m[3] * x + m[7] * y + m[11] * z + m[15] * w};
    }

    // Need a current OpenGL context.
    void GLMultMatrix() const;           // glMultMatrixd: current matrix := current * Self
    void PickGLModelviewMatrix();        // glGetDoublev(GL_MODELVIEW_MATRIX)
    void PickGLProjectionMatrix();       // glGetDoublev(GL_PROJECTION_MATRIX)

    // Window coordinates of V: Projection * Self * V, divided by its W (1 when
    // W is 0), mapped into Viewport (left, top, width, height) with window Y
    // growing downward from the top edge and Z the depth in [0, 1].
    virtual TOrvMathVector4d Project(const TOrvMathVector4d& V, const TOrvMathVector4d& Viewport,
                                     const TOrvMatrix& Projection) const;
    virtual TOrvMathVector4d Project(const TOrvMathVector4d& V, const TOrvMathVector4d& Viewport) const; // identity projection
    virtual TOrvMathVector4d Project(const TOrvMathVector4d& V) const; // viewport (0, 0, 1, 1)
    // Self^-1 * Matrix * V: a point from the system Matrix describes into the
    // one Self describes. The three-component form uses W = 1 and returns the
    // first three components without dividing by W.
    virtual TOrvMathVector ProjectMatrix(const TOrvMatrix& Matrix, const TOrvMathVector& V) const;
    virtual TOrvMathVector4d ProjectMatrix(const TOrvMatrix& Matrix, const TOrvMathVector4d& V) const;
    // (Projection * Self)^-1 applied to the normalised window point W, divided
    // by its W. Window Y is taken without Project's flip, so UnProject of a
    // Project result comes back mirrored about the viewport's centre line.
    virtual TOrvMathVector4d UnProject(const TOrvMathVector4d& W, const TOrvMathVector4d& Viewport,
                                       const TOrvMatrix& Projection) const;
    virtual TOrvMathVector4d UnProject(const TOrvMathVector4d& W, const TOrvMathVector4d& Viewport) const;
    virtual TOrvMathVector4d UnProject(const TOrvMathVector4d& W) const;

private:
    std::array<double, 16> FValues{};
};

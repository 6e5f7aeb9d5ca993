// Property objects, transformations and matrices.
//
// Index
//   [SECTION] Published properties and the streaming class registry
//   [SECTION] TOrvProperty
//   [SECTION] TOrvVector, TOrvDirection, TOrvNormal
//   [SECTION] TOrvColor
//   [SECTION] Transformation parts
//   [SECTION] TOrvTransformation
//   [SECTION] TOrvMatrix
//   [SECTION] TOrvMatrix: OpenGL's matrices
//   [SECTION] TOrvMatrix: projection
#include "OrvClass.h"
#include "OrvExchange.h"
#include "OrvPropertyTable.h"

#include <GL/gl.h> // glRotatef(), glScalef(), glTranslatef(), glMultMatrixd(), glGetDoublev()

#include <cmath>   // std::nearbyint(), std::fmod(), std::isfinite()

// =============================================================================
// [SECTION] Published properties and the streaming class registry
// =============================================================================

FW_DEFINE_CLASS_NOPROPS(TOrvProperty)
FW_DEFINE_CLASS_NOPROPS(TOrvRenderProperty)

// A vector's document entry "P" holds the three components (its own
// WriteValues); Assign copies them without the setters' checks.
FW_DEFINE_CLASS(TOrvVector, [](fw::ClassBuilder<TOrvVector>& b) {
    using T = TOrvVector;
    b.Single("X", &T::X, &T::SetX).Field(&T::FX).ZeroEntry();
    b.Single("Y", &T::Y, &T::SetY).Field(&T::FY).ZeroEntry();
    b.Single("Z", &T::Z, &T::SetZ).Field(&T::FZ).ZeroEntry();
})
FW_DEFINE_CLASS_NOPROPS(TOrvDirection)
FW_DEFINE_CLASS_NOPROPS(TOrvNormal)

// Documents read a missing key as the writer's default (white, 1.0), so an
// element the writer shortened reads back as written. The form stream's zero
// entries: "Alpha", then "Color".
FW_DEFINE_CLASS(TOrvColor, [](fw::ClassBuilder<TOrvColor>& b) {
    using T = TOrvColor;
    b.Color("Color", &T::Color, &T::SetColor).Field(&T::FColor).Default(0).Declared().ZeroEntry(1).Doc()
        .DocDefault(0xFFFFFF).ReadsWriterDefault();
    b.Single("Alpha", &T::Alpha, &T::SetAlpha).Field(&T::FAlpha).Default(1.0).ZeroEntry().Doc().ReadsWriterDefault();
})

FW_DEFINE_CLASS_NOPROPS(TOrvTransform)
// Enumerations go through int so that an ordinal read from a description is
// range-checked before it becomes an enumeration value.
// Assign copies the order through its setter (TOrvRotation::Assign).
FW_DEFINE_CLASS(TOrvRotation, [](fw::ClassBuilder<TOrvRotation>& b) {
    b.Enum(
         "Order", TOrvRotationOrderStr, 6, [](const TOrvRotation& r) { return static_cast<int>(r.Order()); },
         [](TOrvRotation& r, int v) {
             if (v >= roXYZ && v <= roZYX) r.SetOrder(static_cast<TOrvRotationOrder>(v));
         },
         roXYZ)
        .Doc();
})
FW_DEFINE_CLASS_NOPROPS(TOrvScale)
FW_DEFINE_CLASS_NOPROPS(TOrvTranslation)
FW_DEFINE_CLASS(TOrvTransformation, [](fw::ClassBuilder<TOrvTransformation>& b) {
    b.Object("Rotation", &TOrvTransformation::Rotation);
    b.Object("Scale", &TOrvTransformation::Scale);
    b.Object("Translation", &TOrvTransformation::Translation);
    b.Enum(
        "Order", TOrvTransformationOrderStr, 6,
        [](const TOrvTransformation& t) { return static_cast<int>(t.Order()); },
        [](TOrvTransformation& t, int v) {
            if (v >= toRotTraSca && v <= toScaTraRot) t.SetOrder(static_cast<TOrvTransformationOrder>(v));
        })
        .Doc(); // not copied by Assign
})
// No published properties and no document entries: the elements are a
// value Assign copies, without a change notification (its own Assign).
FW_DEFINE_CLASS(TOrvMatrix, [](fw::ClassBuilder<TOrvMatrix>& b) { b.Copied("Values", &TOrvMatrix::FValues); })

// Every user of the library links this unit: it installs the library's
// registration list into the framework's registry (lib/product/OrvRegister.cpp).
bool OrvInstallRegistration();
[[maybe_unused]] static const bool kRegistrationInstalled = OrvInstallRegistration();

FW_REGISTRATION(RegisterOrvClass) {
    for (const fw::ClassInfo* c : {&TOrvColor::StaticClass(), &TOrvTransformation::StaticClass(),
                                   &TOrvRotation::StaticClass(), &TOrvTranslation::StaticClass(),
                                   &TOrvScale::StaticClass(), &TOrvMatrix::StaticClass()})
        fw::RegisterClass(*c);
}

// =============================================================================
// [SECTION] TOrvProperty
// =============================================================================

// The fields the property tables copy; one change when there were any.
void TOrvProperty::Assign(fw::Persistent* source) {
    if (fw::AssignFields(*this, source, ClassType())) Changed();
}

// The scene exchange fills in the four persistence operations: the base
// writes and reads nothing and has no sub-properties.
void TOrvProperty::WriteComp(TOrvExchange& exchange, const std::string& name) {
    exchange.StartTag(name);
    WriteValues(exchange);
    exchange.EndTag();
}
void TOrvProperty::WriteValues(TOrvExchange& exchange) { OrvWriteTable(exchange, *this, StaticClass(), nullptr); }
fw::Persistent* TOrvProperty::ReadComp(TOrvExchange&, TXMLTag*) { return nullptr; }
void TOrvProperty::ReadValues(TOrvExchange& exchange) { OrvReadTable(exchange, *this, StaticClass(), nullptr); }

void TOrvProperty::Changed() {
    if (OnChange) OnChange(this);
}

// =============================================================================
// [SECTION] TOrvVector, TOrvDirection, TOrvNormal
// =============================================================================

void TOrvVector::SetX(float Value) {
    if (FX == Value) return;
    FX = Value;
    Changed();
}

void TOrvVector::SetY(float Value) {
    if (FY == Value) return;
    FY = Value;
    Changed();
}

void TOrvVector::SetZ(float Value) {
    if (FZ == Value) return;
    FZ = Value;
    Changed();
}

void TOrvVector::SetAsMathVector(const TOrvMathVector& V) {
    SetX(static_cast<float>(V.X));
    SetY(static_cast<float>(V.Y));
    SetZ(static_cast<float>(V.Z));
}

void TOrvVector::SetValues(float X, float Y, float Z) {
    SetX(X);
    SetY(Y);
    SetZ(Z);
}

// The three components as one vector value, before the table's entries (a
// rotation's "Order").
void TOrvVector::WriteValues(TOrvExchange& exchange) {
    exchange.addtag("P", GetAsMathVector(), TOrvMathVector{0, 0, 0});
    inherited::WriteValues(exchange);
}
void TOrvVector::ReadValues(TOrvExchange& exchange) {
    SetAsMathVector(exchange.getvalue("P", GetAsMathVector()));
    inherited::ReadValues(exchange);
}

TOrvDirection::TOrvDirection() { FZ = 1; }

void TOrvDirection::SetX(float Value) {
    if (Value >= -1 && Value <= 1) inherited::SetX(Value);
}

void TOrvDirection::SetY(float Value) {
    if (Value >= -1 && Value <= 1) inherited::SetY(Value);
}

void TOrvDirection::SetZ(float Value) {
    if (Value >= -1 && Value <= 1) inherited::SetZ(Value);
}

void TOrvNormal::Normalize() {
    TOrvMathVector v = GetAsMathVector();
    OrvMathNormalize(v);
    SetAsMathVector(v);
}

// =============================================================================
// [SECTION] TOrvColor
// =============================================================================

namespace {

// Low 8 bits of Round(c * 255) (halves to even), defined for every input:
// beyond 2^53 every double is a multiple of 256, and NaN or infinity gives 0.
uint32_t ScaledByte(float c) {
    const double r = std::nearbyint(static_cast<double>(c) * 255.0);
    if (!std::isfinite(r)) return 0;
    double low = std::fmod(r, 256.0);
    if (low < 0) low += 256.0;
    return static_cast<uint32_t>(low);
}

} // namespace

TOrvColor::TOrvColor() { fw::InitFields(*this, StaticClass()); }

void TOrvColor::SetColor(uint32_t Value) {
    if (FColor == Value) return;
    FColor = Value;
    Changed();
}

void TOrvColor::SetAlpha(float Value) {
    if (FAlpha == Value || !(Value >= 0 && Value <= 1)) return;
    FAlpha = Value;
    Changed();
}

void TOrvColor::GetParams(float* Params) const {
    Params[0] = static_cast<float>(FColor & 0xFF) / 255.0f;
    Params[1] = static_cast<float>((FColor >> 8) & 0xFF) / 255.0f;
    Params[2] = static_cast<float>((FColor >> 16) & 0xFF) / 255.0f;
    Params[3] = FAlpha;
}

TOrvColorParams TOrvColor::GetParams() const {
    TOrvColorParams p;
    GetParams(p.data());
    return p;
}

void TOrvColor::SetParams(const float* Params) {
    FColor = ScaledByte(Params[0]) + ScaledByte(Params[1]) * 256u + ScaledByte(Params[2]) * 65536u;
    FAlpha = Params[3];
}

// =============================================================================
// [SECTION] Transformation parts
// =============================================================================

float TOrvRotation::ModAngle(float Angle) const {
    // q := Round(Angle - 0.5) div 360; A := Angle - 360 q. Computed as
    // (Angle - r) + (r mod 360) with r = Round(Angle - 0.5), which is the same
    // value without an integer conversion that could overflow.
    if (!std::isfinite(Angle)) return 0;
    const double a = Angle;
    const double r = std::nearbyint(a - 0.5);
    double result = (a - r) + std::fmod(r, 360.0);
    if (result < 0) result += 360.0;
    const float f = static_cast<float>(result);
    return f >= 360.0f ? 0.0f : f; // a tiny negative angle would round up to 360
}

void TOrvRotation::SetX(float Value) {
    if (FX == Value || !std::isfinite(Value)) return;
    FX = ModAngle(Value);
    Changed();
}

void TOrvRotation::SetY(float Value) {
    if (FY == Value || !std::isfinite(Value)) return;
    FY = ModAngle(Value);
    Changed();
}

void TOrvRotation::SetZ(float Value) {
    if (FZ == Value || !std::isfinite(Value)) return;
    FZ = ModAngle(Value);
    Changed();
}

void TOrvRotation::SetOrder(TOrvRotationOrder Value) {
    if (FOrder == Value || Value < roXYZ || Value > roZYX) return;
    FOrder = Value;
    Changed();
}

void TOrvRotation::Execute() const {
    if (GetEmpty()) return;
    auto rx = [this] { glRotatef(FX, 1, 0, 0); };
    auto ry = [this] { glRotatef(FY, 0, 1, 0); };
    auto rz = [this] { glRotatef(FZ, 0, 0, 1); };
    switch (FOrder) {
    case roXYZ: rx(); ry(); rz(); break;
    case roXZY: rx(); rz(); ry(); break;
    case roYXZ: ry(); rx(); rz(); break;
    case roYZX: ry(); rz(); rx(); break;
    case roZXY: rz(); rx(); ry(); break;
    case roZYX: rz(); ry(); rx(); break;
    }
}

void TOrvRotation::Assign(fw::Persistent* source) {
    inherited::Assign(source);
    if (auto* r = dynamic_cast<TOrvRotation*>(source)) SetOrder(r->Order());
}

TOrvScale::TOrvScale() {
    SetX(1);
    SetY(1);
    SetZ(1);
}

void TOrvScale::Execute() const {
    if (GetEmpty()) return;
    glScalef(FX, FY, FZ);
}

// The vector with the document default (1, 1, 1), so the vector's own
// writer (default (0, 0, 0)) is not called.
void TOrvScale::WriteValues(TOrvExchange& exchange) {
    exchange.addtag("P", GetAsMathVector(), TOrvMathVector{1, 1, 1});
    TOrvProperty::WriteValues(exchange);
}

void TOrvTranslation::Execute() const {
    if (GetEmpty()) return;
    glTranslatef(FX, FY, FZ);
}

// =============================================================================
// [SECTION] TOrvTransformation
// =============================================================================

TOrvTransformation::TOrvTransformation() {
    auto sub = [this](fw::Persistent* sender) { SubChange(sender); };
    FRotation.OnChange = sub;
    FScale.OnChange = sub;
    FTranslation.OnChange = sub;
}

TOrvTransformation::~TOrvTransformation() = default;

void TOrvTransformation::SetRotation(TOrvRotation* Value) {
    if (!Value) return;
    FRotation.Assign(Value);
    Changed();
}

void TOrvTransformation::SetScale(TOrvScale* Value) {
    if (!Value) return;
    FScale.Assign(Value);
    Changed();
}

void TOrvTransformation::SetTranslation(TOrvTranslation* Value) {
    if (!Value) return;
    FTranslation.Assign(Value);
    Changed();
}

void TOrvTransformation::SetOrder(TOrvTransformationOrder Value) {
    if (FOrder == Value || Value < toRotTraSca || Value > toScaTraRot) return;
    FOrder = Value;
    Changed();
}

bool TOrvTransformation::GetEmpty() const {
    return FRotation.GetEmpty() && FScale.GetEmpty() && FTranslation.GetEmpty();
}

void TOrvTransformation::Execute() const {
    if (GetEmpty()) return;
    const TOrvTransform* r = &FRotation;
    const TOrvTransform* s = &FScale;
    const TOrvTransform* t = &FTranslation;
    const TOrvTransform* seq[3] = {r, t, s};
    switch (FOrder) {
    case toRotTraSca: seq[0] = r; seq[1] = t; seq[2] = s; break;
    case toRotScaTra: seq[0] = r; seq[1] = s; seq[2] = t; break;
    case toTraRotSca: seq[0] = t; seq[1] = r; seq[2] = s; break;
    case toTraScaRot: seq[0] = t; seq[1] = s; seq[2] = r; break;
    case toScaRotTra: seq[0] = s; seq[1] = r; seq[2] = t; break;
    case toScaTraRot: seq[0] = s; seq[1] = t; seq[2] = r; break;
    }
    for (const TOrvTransform* part : seq) part->Execute();
}

void TOrvTransformation::SubChange(fw::Persistent*) { Changed(); }

void TOrvTransformation::Assign(fw::Persistent* source) {
    auto* t = dynamic_cast<TOrvTransformation*>(source);
    if (!t) return;
    FRotation.Assign(&t->FRotation);
    FScale.Assign(&t->FScale);
    FTranslation.Assign(&t->FTranslation);
}

// The scene exchange fills these in: "Order" by name, then the child elements
// "Translation", "Rotation" and "Scale"; ReadComp answers those three names
// with the part after it has read its values.
void TOrvTransformation::WriteValues(TOrvExchange& exchange) {
    inherited::WriteValues(exchange);
    FTranslation.WriteComp(exchange, "Translation");
    FRotation.WriteComp(exchange, "Rotation");
    FScale.WriteComp(exchange, "Scale");
}
fw::Persistent* TOrvTransformation::ReadComp(TOrvExchange& exchange, TXMLTag* tag) {
    TOrvProperty* part = nullptr;
    if (tag->Name == "Translation") part = &FTranslation;
    else if (tag->Name == "Rotation") part = &FRotation;
    else if (tag->Name == "Scale") part = &FScale;
    if (!part) return inherited::ReadComp(exchange, tag);
    part->ReadValues(exchange);
    return part;
}
// =============================================================================
// [SECTION] TOrvMatrix
// =============================================================================

namespace {

using Mat = std::array<double, 16>;

// Column-major element (row, col).
inline double& At(Mat& m, int row, int col) { return m[col * 4 + row]; }
inline double At(const Mat& m, int row, int col) { return m[col * 4 + row]; }

// a * b.
Mat Product(const Mat& a, const Mat& b) {
    Mat r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += At(a, row, k) * At(b, k, col);
            At(r, row, col) = s;
        }
    return r;
}

// Gauss-Jordan on [m | I] without row exchanges; false (m unchanged) at a zero pivot.
bool InvertInPlace(Mat& m) {
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = At(m, i, j);
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int i = 0; i < 4; ++i) {
        const double p = a[i][i];
        if (p == 0) return false;
        for (int j = 0; j < 8; ++j) a[i][j] /= p;
        for (int k = 0; k < 4; ++k) {
            if (k == i) continue;
            const double f = a[k][i];
            for (int j = 0; j < 8; ++j) a[k][j] -= f * a[i][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) At(m, i, j) = a[i][j + 4];
    return true;
}

const Mat& IdentityValues() {
    static const Mat id = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return id;
}

} // namespace

void TOrvMatrix::SetConstMatrix(double Value) { FValues.fill(Value); }

void TOrvMatrix::SetIdentityMatrix() { FValues = IdentityValues(); }

bool TOrvMatrix::IsIdentityMatrix() const {
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            const double expected = row == col ? 1.0 : 0.0;
            if (!(std::fabs(At(FValues, row, col) - expected) < 1e-15)) return false;
        }
    return true;
}

void TOrvMatrix::Assign(fw::Persistent* source) { fw::AssignOwnFields(*this, source, StaticClass()); }

void TOrvMatrix::Add(const TOrvMatrix& B) {
    for (int k = 0; k < 16; ++k) FValues[k] += B.FValues[k];
}

void TOrvMatrix::Mult(double S) {
    for (double& v : FValues) v *= S;
}

void TOrvMatrix::MultMatrix(const TOrvMatrix& B) { FValues = Product(B.FValues, FValues); }

void TOrvMatrix::Transpose() {
    const Mat t = FValues;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) At(FValues, row, col) = At(t, col, row);
}

bool TOrvMatrix::Invert() { return InvertInPlace(FValues); }

// =============================================================================
// [SECTION] TOrvMatrix: OpenGL's matrices
// =============================================================================

void TOrvMatrix::GLMultMatrix() const { glMultMatrixd(FValues.data()); }

void TOrvMatrix::PickGLModelviewMatrix() { glGetDoublev(GL_MODELVIEW_MATRIX, FValues.data()); }

void TOrvMatrix::PickGLProjectionMatrix() { glGetDoublev(GL_PROJECTION_MATRIX, FValues.data()); }

// =============================================================================
// [SECTION] TOrvMatrix: projection
// =============================================================================

TOrvMathVector4d TOrvMatrix::Project(const TOrvMathVector4d& V, const TOrvMathVector4d& Viewport,
                                     const TOrvMatrix& Projection) const {
    TOrvMathVector4d u = MultVector(Projection.FValues, MultVector(FValues, V));
    const double w = u.W == 0 ? 1.0 : u.W;
    u.X = (u.X / w + 1) / 2;
    u.Y = (u.Y / w + 1) / 2;
    u.Z = (u.Z / w + 1) / 2;
    u.W = (u.W / w + 1) / 2;
    return {u.X * Viewport.Z + Viewport.X, (1 - u.Y) * Viewport.W + Viewport.Y, u.Z, u.W};
}

TOrvMathVector4d TOrvMatrix::Project(const TOrvMathVector4d& V, const TOrvMathVector4d& Viewport) const {
    TOrvMatrix identity;
    identity.SetIdentityMatrix();
    return Project(V, Viewport, identity);
}

TOrvMathVector4d TOrvMatrix::Project(const TOrvMathVector4d& V) const { return Project(V, {0, 0, 1, 1}); }

TOrvMathVector4d TOrvMatrix::ProjectMatrix(const TOrvMatrix& Matrix, const TOrvMathVector4d& V) const {
    Mat inverse = FValues;
    InvertInPlace(inverse); // a singular Self goes on unchanged
    return MultVector(inverse, MultVector(Matrix.FValues, V));
}

TOrvMathVector TOrvMatrix::ProjectMatrix(const TOrvMatrix& Matrix, const TOrvMathVector& V) const {
    const TOrvMathVector4d r = ProjectMatrix(Matrix, TOrvMathVector4d{V.X, V.Y, V.Z, 1});
    return {r.X, r.Y, r.Z};
}

TOrvMathVector4d TOrvMatrix::UnProject(const TOrvMathVector4d& W, const TOrvMathVector4d& Viewport,
                                       const TOrvMatrix& Projection) const {
    const TOrvMathVector4d n{(W.X - Viewport.X) * 2 / Viewport.Z - 1, (W.Y - Viewport.Y) * 2 / Viewport.W - 1,
                             2 * W.Z - 1, 2 * W.W - 1};
    Mat t = Product(Projection.FValues, FValues);
    InvertInPlace(t); // a singular product goes on unchanged
    TOrvMathVector4d r = MultVector(t, n);
    const double w = r.W == 0 ? 1.0 : r.W;
    return {r.X / w, r.Y / w, r.Z / w, r.W / w};
}

TOrvMathVector4d TOrvMatrix::UnProject(const TOrvMathVector4d& W, const TOrvMathVector4d& Viewport) const {
    TOrvMatrix identity;
    identity.SetIdentityMatrix();
    return UnProject(W, Viewport, identity);
}

TOrvMathVector4d TOrvMatrix::UnProject(const TOrvMathVector4d& W) const { return UnProject(W, {0, 0, 1, 1}); }

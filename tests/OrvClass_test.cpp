// Property objects: change notification, ranges, colours, streaming with form
// descriptions, the transformation parts with their GL call sequences, and
// the 4x4 matrix.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OrvClass.h"
#include "platform/core/FormStream.h"
#include "platform/core/Persistent.h"
#include "platform/gl/Wgl.h"
#include "support/FormRoundTrip.h"
#include "support/GLContextTest.h"
#include "support/GLRecorder.h"

namespace {

using Texts = std::vector<std::string>;

// An owner that counts the notifications of what it wires, and who sent them.
struct Owner {
    std::vector<fw::Persistent*> senders;
    void Wire(TOrvProperty& p) {
        p.OnChange = [this](fw::Persistent* sender) { senders.push_back(sender); };
    }
    size_t Count() const { return senders.size(); }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// =============================================================================
// Vectors, directions, normals
// =============================================================================

TEST(OrvVector, SetterNotifiesOnlyARealChange) {
    TOrvVector v;
    Owner owner;
    owner.Wire(v);
    v.SetX(0);
    EXPECT_EQ(owner.Count(), 0u);
    v.SetX(2.5f);
    ASSERT_EQ(owner.Count(), 1u);
    EXPECT_EQ(owner.senders[0], &v);
    v.SetX(2.5f);
    EXPECT_EQ(owner.Count(), 1u);
    v.incY(1.5f);
    v.incY(1.5f);
    EXPECT_EQ(v.Y(), 3.0f);
    v.incZ(0);
    EXPECT_EQ(owner.Count(), 3u);
}

TEST(OrvVector, BulkSettersNotifyPerChangedComponentAssignOnce) {
    TOrvVector v;
    Owner owner;
    owner.Wire(v);
    v.SetAsMathVector(ToVec(1, 2, 3));
    EXPECT_EQ(owner.Count(), 3u);
    v.SetValues(1, 5, 3); // only Y changes
    EXPECT_EQ(owner.Count(), 4u);
    const TOrvMathVector m = v.GetAsMathVector();
    EXPECT_EQ(m.X, 1);
    EXPECT_EQ(m.Y, 5);
    EXPECT_EQ(m.Z, 3);

    TOrvVector same;
    same.SetValues(1, 5, 3);
    v.Assign(&same); // nothing differs, still one notification
    EXPECT_EQ(owner.Count(), 5u);

    TOrvVector w;
    Owner wOwner;
    wOwner.Wire(w);
    w.Assign(&v);
    EXPECT_EQ(wOwner.Count(), 1u);
    EXPECT_EQ(w.Y(), 5.0f);
}

TEST(OrvVector, NarrowsToSinglePrecision) {
    TOrvVector v;
    v.SetAsMathVector(ToVec(0.1, 1.0 + 1e-12, -1e-50));
    EXPECT_EQ(v.X(), 0.1f);
    EXPECT_EQ(v.Y(), 1.0f);
    EXPECT_EQ(v.Z(), 0.0f);
}

TEST(OrvVector, AssignFromAnotherClassDoesNothing) {
    TOrvVector v;
    v.SetValues(1, 2, 3);
    Owner owner;
    owner.Wire(v);
    TOrvColor c;
    EXPECT_NO_THROW(v.Assign(&c));
    EXPECT_NO_THROW(v.Assign(nullptr));
    EXPECT_EQ(owner.Count(), 0u);
    EXPECT_EQ(v.Y(), 2.0f);
    // The base property copies nothing from anything.
    TOrvProperty p;
    EXPECT_NO_THROW(p.Assign(&v));
}

TEST(OrvDirection, ComponentsStayWithinMinusOneAndOne) {
    TOrvDirection d;
    EXPECT_EQ(d.X(), 0.0f);
    EXPECT_EQ(d.Y(), 0.0f);
    EXPECT_EQ(d.Z(), 1.0f);
    Owner owner;
    owner.Wire(d);
    for (float bad : {1.5f, -1.0001f, kNaN, kInf, -kInf}) d.SetX(bad);
    EXPECT_EQ(d.X(), 0.0f);
    EXPECT_EQ(owner.Count(), 0u);
    d.SetX(-1);
    d.SetY(1);
    EXPECT_EQ(d.X(), -1.0f);
    EXPECT_EQ(d.Y(), 1.0f);
    EXPECT_EQ(owner.Count(), 2u);
    // Bulk setters go through the checks; (1, 1, 1) is valid (not normalised).
    d.SetAsMathVector(ToVec(2, 0.5, 1));
    EXPECT_EQ(d.X(), -1.0f);
    EXPECT_EQ(d.Y(), 0.5f);
    d.SetValues(1, 1, 1);
    EXPECT_EQ(d.GetAsMathVector().X, 1);
    // Assign copies the stored components without the checks.
    TOrvVector far;
    far.SetValues(5, 0, 0);
    d.Assign(&far);
    EXPECT_EQ(d.X(), 5.0f);
}

TEST(OrvNormal, NormalizeToUnitLength) {
    TOrvNormal n;
    n.SetValues(0, 3, 4);
    Owner owner;
    owner.Wire(n);
    n.Normalize();
    EXPECT_FLOAT_EQ(n.X(), 0);
    EXPECT_FLOAT_EQ(n.Y(), 0.6f);
    EXPECT_FLOAT_EQ(n.Z(), 0.8f);
    EXPECT_EQ(owner.Count(), 2u); // X stayed 0

    TOrvNormal zero;
    owner.Wire(zero);
    zero.Normalize();
    EXPECT_EQ(zero.GetAsMathVector().X, 0);
    EXPECT_EQ(zero.GetAsMathVector().Y, 0);
    EXPECT_EQ(zero.GetAsMathVector().Z, 0);
    EXPECT_EQ(owner.Count(), 2u);
}

// =============================================================================
// Colours
// =============================================================================

TEST(OrvColor, DefaultsAndAlphaRange) {
    TOrvColor c;
    EXPECT_EQ(c.Color(), 0u);
    EXPECT_EQ(c.Alpha(), 1.0f);
    Owner owner;
    owner.Wire(c);
    for (float bad : {1.5f, -0.1f, kNaN, kInf}) c.SetAlpha(bad);
    EXPECT_EQ(c.Alpha(), 1.0f);
    EXPECT_EQ(owner.Count(), 0u);
    c.SetAlpha(0);
    EXPECT_EQ(c.Alpha(), 0.0f);
    c.SetColor(0xFFFFFFFFu); // any 32-bit value
    c.SetColor(0xFFFFFFFFu);
    EXPECT_EQ(c.Color(), 0xFFFFFFFFu);
    EXPECT_EQ(owner.Count(), 2u);
}

TEST(OrvColor, GetParamsDecomposesRedLowByte) {
    TOrvColor c;
    c.SetColor(0x00FF8000);
    c.SetAlpha(0.5f);
    const TOrvColorParams p = c.GetParams();
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_FLOAT_EQ(p[1], 128.0f / 255.0f);
    EXPECT_EQ(p[2], 1.0f);
    EXPECT_EQ(p[3], 0.5f);
    float q[4] = {9, 9, 9, 9};
    c.GetParams(q);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i], p[i]);
    // A system-colour style value is decomposed unchanged: only the low three bytes count.
    c.SetColor(0x80000005);
    EXPECT_FLOAT_EQ(c.GetParams()[0], 5.0f / 255.0f);
    EXPECT_EQ(c.GetParams()[2], 0.0f);
}

struct ParamsCase {
    const char* name;
    TOrvColorParams params;
    uint32_t color;
};

class ColorSetParams : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ColorSetParams, RoundsHalvesToEvenAndCutsToEightBits) {
    const ParamsCase& c = GetParam();
    TOrvColor color;
    Owner owner;
    owner.Wire(color);
    color.SetParams(c.params);
    EXPECT_EQ(color.Color(), c.color) << std::hex << color.Color();
    if (std::isnan(c.params[3])) EXPECT_TRUE(std::isnan(color.Alpha()));
    else EXPECT_EQ(color.Alpha(), c.params[3]);
    EXPECT_EQ(owner.Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    OrvColor, ColorSetParams,
    ::testing::Values(
        ParamsCase{"grey_alpha_unchecked", {0.5f, 0.5f, 0.5f, 2.0f}, 0x00808080},
        ParamsCase{"primaries", {1, 0, 0, 1}, 0x000000FF},
        ParamsCase{"blue_high_byte", {0, 0, 1, 0}, 0x00FF0000},
        ParamsCase{"round_trip_of_128", {128.0f / 255.0f, 0, 0, 1}, 0x00000080},
        ParamsCase{"over_one_wraps", {2.0f, 0, 0, 1}, 0x000000FE},         // 510 -> 0xFE
        ParamsCase{"negative_wraps", {-1.0f / 255.0f, 0, 0, 1}, 0x000000FF}, // -1 -> 0xFF
        ParamsCase{"not_a_number", {kNaN, 1, kInf, kNaN}, 0x0000FF00},
        ParamsCase{"huge", {1e30f, -1e30f, 0, 1}, 0x00000000}),
    [](const ::testing::TestParamInfo<ParamsCase>& info) { return std::string(info.param.name); });

TEST(OrvColor, AssignCopiesValuesButNeverTheHandler) {
    TOrvColor a, b;
    Owner ownerA, ownerB;
    ownerA.Wire(a);
    ownerB.Wire(b);
    b.SetParams(TOrvColorParams{0, 0, 1, 3.0f}); // out-of-range alpha, copied as it is
    b.Assign(&b);
    ownerB.senders.clear();
    a.Assign(&b);
    EXPECT_EQ(a.Color(), 0x00FF0000u);
    EXPECT_EQ(a.Alpha(), 3.0f);
    EXPECT_EQ(ownerA.Count(), 1u);
    a.SetColor(0x123456);
    EXPECT_EQ(ownerA.Count(), 2u);
    EXPECT_EQ(ownerB.Count(), 0u);
    TOrvVector v;
    a.Assign(&v);
    EXPECT_EQ(ownerA.Count(), 2u);
}

// =============================================================================
// Streaming with form descriptions and the class registry
// =============================================================================

TEST(OrvClassStreaming, ZeroFloatsAreWrittenAfterThePublishedValues) {
    TOrvVector v;
    v.SetValues(0, 0, 1);
    EXPECT_EQ(fw::WriteObjectText(v), "Z = 1\nX = 0\nY = 0\n");

    TOrvColor black;
    EXPECT_EQ(fw::WriteObjectText(black), "Alpha = 1\nColor = 0\n");

    TOrvColor clear;
    clear.SetColor(0x123456);
    clear.SetAlpha(0);
    EXPECT_EQ(fw::WriteObjectText(clear), "Color = 0x123456\nAlpha = 0\n");
}

TEST(OrvClassStreaming, ValuesComeBackWhateverTheConstructorDefault) {
    // A scale starts at (1, 1, 1): a zero X must survive.
    TOrvScale s;
    s.SetX(0);
    TOrvScale s2;
    orvtest::CopyObjectText(s, s2);
    EXPECT_EQ(s2.X(), 0.0f);
    EXPECT_EQ(s2.Y(), 1.0f);
    EXPECT_EQ(s2.Z(), 1.0f);

    // A direction starts at (0, 0, 1): a zero Z must survive.
    TOrvDirection d;
    d.SetValues(1, 0, 0);
    TOrvDirection d2;
    orvtest::CopyObjectText(d, d2);
    EXPECT_EQ(d2.X(), 1.0f);
    EXPECT_EQ(d2.Z(), 0.0f);

    TOrvColor black;
    TOrvColor c;
    c.SetColor(0xFFFFFF);
    c.SetAlpha(0.25f);
    orvtest::CopyObjectText(black, c);
    EXPECT_EQ(c.Color(), 0u);
    EXPECT_EQ(c.Alpha(), 1.0f);

    // Reading goes through the setters: an out-of-range direction is ignored.
    TOrvDirection d3;
    fw::ReadObjectText("X = 2\nY = 0.5\n", d3);
    EXPECT_EQ(d3.X(), 0.0f);
    EXPECT_EQ(d3.Y(), 0.5f);
}

TEST(OrvClassStreaming, TransformationStreamsItsPartsInPlace) {
    TOrvTransformation t;
    t.Rotation()->SetValues(10, 0, 300);
    t.Rotation()->SetOrder(roZYX);
    t.Scale()->SetValues(2, 0, 1);
    t.Translation()->SetValues(0, -4, 0.5f);
    t.SetOrder(toScaTraRot);
    TOrvTransformation back;
    const std::string text = orvtest::CopyObjectText(t, back);
    EXPECT_EQ(fw::WriteObjectText(back), text);
    EXPECT_EQ(back.Rotation()->Z(), 300.0f);
    EXPECT_EQ(back.Rotation()->Order(), roZYX);
    EXPECT_EQ(back.Scale()->Y(), 0.0f);
    EXPECT_EQ(back.Translation()->Y(), -4.0f);
    EXPECT_EQ(back.Order(), toScaTraRot);

    // Order has no declared default: the default toRotTraSca is written too;
    // a rotation's roXYZ is its declared default and is not.
    const std::string defaults = fw::WriteObjectText(*std::make_unique<TOrvTransformation>());
    EXPECT_NE(defaults.find("Order = toRotTraSca"), std::string::npos) << defaults;
    EXPECT_EQ(defaults.find("roXYZ"), std::string::npos) << defaults;
}

TEST(OrvClassStreaming, OrdinalsOutsideAnEnumerationAreIgnored) {
    TOrvTransformation t;
    t.SetOrder(toTraRotSca);
    fw::ReadObjectText("Order = 17\nRotation {\n  Order = -1\n}\n", t);
    EXPECT_EQ(t.Order(), toTraRotSca);
    EXPECT_EQ(t.Rotation()->Order(), roXYZ);
    fw::ReadObjectText("Order = 5\n", t);
    EXPECT_EQ(t.Order(), toScaTraRot);
}

TEST(OrvTransformation, OrderSettersIgnoreValuesOutsideTheirType) {
    TOrvTransformation t;
    t.SetOrder(toTraRotSca);
    t.SetOrder(static_cast<TOrvTransformationOrder>(6));
    t.Rotation()->SetOrder(roZYX);
    t.Rotation()->SetOrder(static_cast<TOrvRotationOrder>(-1));
    EXPECT_EQ(t.Order(), toTraRotSca);
    EXPECT_EQ(t.Rotation()->Order(), roZYX);
}

TEST(OrvClassStreaming, RegisteredClassesAreCreatedByName) {
    struct Entry {
        const char* name;
        bool (*isRight)(fw::Persistent*);
    };
    const Entry entries[] = {
        {"TOrvColor", [](fw::Persistent* p) { return dynamic_cast<TOrvColor*>(p) != nullptr; }},
        {"TOrvTransformation", [](fw::Persistent* p) { return dynamic_cast<TOrvTransformation*>(p) != nullptr; }},
        {"TOrvRotation", [](fw::Persistent* p) { return dynamic_cast<TOrvRotation*>(p) != nullptr; }},
        {"TOrvTranslation", [](fw::Persistent* p) { return dynamic_cast<TOrvTranslation*>(p) != nullptr; }},
        {"TOrvScale", [](fw::Persistent* p) { return dynamic_cast<TOrvScale*>(p) != nullptr; }},
        {"TOrvMatrix", [](fw::Persistent* p) { return dynamic_cast<TOrvMatrix*>(p) != nullptr; }},
    };
    for (const Entry& e : entries) {
        const fw::ClassInfo* info = fw::FindClass(e.name);
        ASSERT_NE(info, nullptr) << e.name;
        std::unique_ptr<fw::Persistent> obj(info->Create(nullptr));
        EXPECT_TRUE(e.isRight(obj.get())) << e.name;
        EXPECT_EQ(obj->ClassName(), e.name);
    }
    // A scale created by name starts at (1, 1, 1).
    std::unique_ptr<fw::Persistent> s(fw::GetClass("TOrvScale").Create(nullptr));
    EXPECT_TRUE(static_cast<TOrvScale*>(s.get())->GetEmpty());
}

// =============================================================================
// Transformation parts
// =============================================================================

struct AngleCase {
    float angle;
    float reduced;
};

TEST(OrvRotation, ModAngleReducesIntoZeroTo360) {
    const AngleCase cases[] = {
        {0, 0},       {360, 0},     {725, 5},     {-10, 350},   {-360, 0},      {720, 0},
        {-90, 270},   {359.5f, 359.5f}, {360.5f, 0.5f}, {-0.5f, 359.5f}, {1080.25f, 0.25f},
        {-725, 355},  {180, 180},   {-1e-9f, 0},  {1e30f, std::fmod(1e30f, 360.0f)},
    };
    TOrvRotation r;
    for (const AngleCase& c : cases) {
        const float a = r.ModAngle(c.angle);
        EXPECT_EQ(a, c.reduced) << "ModAngle(" << c.angle << ")";
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
    EXPECT_EQ(r.ModAngle(kNaN), 0.0f);
    EXPECT_EQ(r.ModAngle(-kInf), 0.0f);
}

TEST(OrvRotation, SettersReduceAndCompareBeforeReduction) {
    TOrvRotation r;
    Owner owner;
    owner.Wire(r);
    r.SetX(-90);
    EXPECT_EQ(r.X(), 270.0f);
    r.SetX(720);
    EXPECT_EQ(r.X(), 0.0f);
    EXPECT_EQ(owner.Count(), 2u);
    r.SetY(10);
    r.SetY(370); // differs from 10 before reduction: stores 10 and notifies
    EXPECT_EQ(r.Y(), 10.0f);
    EXPECT_EQ(owner.Count(), 4u);
    r.SetZ(kNaN);
    r.SetZ(kInf);
    EXPECT_EQ(r.Z(), 0.0f);
    EXPECT_EQ(owner.Count(), 4u);
    r.SetOrder(roXYZ);
    EXPECT_EQ(owner.Count(), 4u);
    r.SetOrder(roYZX);
    EXPECT_EQ(owner.Count(), 5u);

    TOrvRotation copy;
    Owner copyOwner;
    copyOwner.Wire(copy);
    copy.Assign(&r); // angles (one notification), then the order (another)
    EXPECT_EQ(copy.Y(), 10.0f);
    EXPECT_EQ(copy.Order(), roYZX);
    EXPECT_EQ(copyOwner.Count(), 2u);
    TOrvVector plain;
    plain.SetValues(1, 2, 3);
    copy.Assign(&plain); // a plain vector: angles only, order kept
    EXPECT_EQ(copy.Z(), 3.0f);
    EXPECT_EQ(copy.Order(), roYZX);
}

TEST(OrvScaleAndTranslation, DefaultsAndEmptiness) {
    TOrvScale s;
    EXPECT_EQ(s.X(), 1.0f);
    EXPECT_EQ(s.Y(), 1.0f);
    EXPECT_EQ(s.Z(), 1.0f);
    EXPECT_TRUE(s.GetEmpty());
    Owner owner;
    owner.Wire(s);
    s.SetX(1);
    EXPECT_EQ(owner.Count(), 0u);
    s.SetZ(1.0000001f);
    EXPECT_FALSE(s.GetEmpty()); // exact comparison

    TOrvTranslation t;
    EXPECT_TRUE(t.GetEmpty());
    t.SetY(-0.0f); // equal to 0
    EXPECT_TRUE(t.GetEmpty());
    t.SetZ(1e-30f);
    EXPECT_FALSE(t.GetEmpty());

    TOrvRotation r;
    EXPECT_TRUE(r.GetEmpty());
    r.SetX(360);
    EXPECT_TRUE(r.GetEmpty());
}

TEST(OrvTransformation, PartsReportThroughTheTransformation) {
    TOrvTransformation t;
    Owner owner;
    owner.Wire(t);
    EXPECT_TRUE(t.GetEmpty());
    EXPECT_EQ(t.Order(), toRotTraSca);
    t.Rotation()->SetX(10);
    t.Scale()->SetY(2);
    t.Translation()->SetZ(3);
    ASSERT_EQ(owner.Count(), 3u);
    for (fw::Persistent* s : owner.senders) EXPECT_EQ(s, &t);

    TOrvScale s;
    s.SetValues(4, 4, 4);
    t.SetScale(&s); // the part notifies, then the transformation
    EXPECT_EQ(owner.Count(), 5u);
    EXPECT_EQ(t.Scale()->X(), 4.0f);
    EXPECT_NE(t.Scale(), &s);
    t.SetScale(nullptr);
    t.SetRotation(nullptr);
    t.SetTranslation(nullptr);
    EXPECT_EQ(owner.Count(), 5u);
    TOrvTranslation tr;
    tr.SetValues(0, 0, -4);
    t.SetTranslation(&tr);
    EXPECT_EQ(t.Translation()->Z(), -4.0f);
    TOrvRotation rot;
    rot.SetOrder(roZXY);
    t.SetRotation(&rot);
    EXPECT_EQ(t.Rotation()->Order(), roZXY);
    EXPECT_TRUE(t.Rotation()->GetEmpty());
}

TEST(OrvTransformation, AssignCopiesThePartsButNotTheOrder) {
    TOrvTransformation src;
    src.Rotation()->SetValues(1, 2, 3);
    src.Rotation()->SetOrder(roZYX);
    src.Scale()->SetValues(2, 3, 4);
    src.Translation()->SetValues(5, 6, 7);
    src.SetOrder(toScaTraRot);

    TOrvTransformation dst;
    Owner owner;
    owner.Wire(dst);
    dst.Assign(&src);
    EXPECT_EQ(dst.Order(), toRotTraSca);
    EXPECT_EQ(dst.Rotation()->Z(), 3.0f);
    EXPECT_EQ(dst.Rotation()->Order(), roZYX);
    EXPECT_EQ(dst.Scale()->Y(), 3.0f);
    EXPECT_EQ(dst.Translation()->X(), 5.0f);
    EXPECT_EQ(owner.Count(), 4u); // rotation angles, rotation order, scale, translation

    TOrvColor c;
    dst.Assign(&c);
    EXPECT_EQ(owner.Count(), 4u);
    // The parts keep their own handlers: a later change reaches dst's owner only.
    Owner srcOwner;
    srcOwner.Wire(src);
    dst.Scale()->SetX(9);
    EXPECT_EQ(owner.Count(), 5u);
    EXPECT_EQ(srcOwner.Count(), 0u);
}

// GL call sequences through the recorder, with a real context current.
class OrvTransformationGL : public orvtest::GLContextTest<16, 16> {
protected:
    static Texts Record(const TOrvTransformation& t) {
        orvtest::ScopedGLRecording rec;
        t.Execute();
        return rec.Texts();
    }
};

TEST_F(OrvTransformationGL, EmptyPartsIssueNothing) {
    TOrvTransformation t;
    EXPECT_EQ(Record(t), Texts{});
    t.Translation()->SetValues(0, 0, -4);
    EXPECT_EQ(Record(t), Texts{"glTranslatef(0, 0, -4)"});
    t.Translation()->SetZ(0);
    t.Scale()->SetValues(1, 0.5f, 1);
    t.SetOrder(toTraScaRot);
    EXPECT_EQ(Record(t), Texts{"glScalef(1, 0.5, 1)"});
}

TEST_F(OrvTransformationGL, ZeroAngleInsideANonEmptyRotationIsIssued) {
    TOrvTransformation t;
    t.Rotation()->SetValues(90, 45, 0);
    t.Rotation()->SetOrder(roZYX);
    EXPECT_EQ(Record(t), (Texts{"glRotatef(0, 0, 0, 1)", "glRotatef(45, 0, 1, 0)", "glRotatef(90, 1, 0, 0)"}));
}

TEST_F(OrvTransformationGL, RotationOrders) {
    const char* const x = "glRotatef(10, 1, 0, 0)";
    const char* const y = "glRotatef(20, 0, 1, 0)";
    const char* const z = "glRotatef(30, 0, 0, 1)";
    const Texts expected[] = {{x, y, z}, {x, z, y}, {y, x, z}, {y, z, x}, {z, x, y}, {z, y, x}};
    TOrvTransformation t;
    t.Rotation()->SetValues(10, 20, 30);
    for (int o = roXYZ; o <= roZYX; ++o) {
        t.Rotation()->SetOrder(static_cast<TOrvRotationOrder>(o));
        EXPECT_EQ(Record(t), expected[o]) << TOrvRotationOrderStr[o];
    }
}

TEST_F(OrvTransformationGL, PartOrders) {
    // A rotation is its three calls, zero angles included.
    const Texts r = {"glRotatef(10, 1, 0, 0)", "glRotatef(0, 0, 1, 0)", "glRotatef(0, 0, 0, 1)"};
    const Texts s = {"glScalef(2, 2, 2)"};
    const Texts t = {"glTranslatef(1, 2, 3)"};
    auto seq = [](std::initializer_list<const Texts*> parts) {
        Texts out;
        for (const Texts* p : parts) out.insert(out.end(), p->begin(), p->end());
        return out;
    };
    const Texts expected[] = {seq({&r, &t, &s}), seq({&r, &s, &t}), seq({&t, &r, &s}),
                              seq({&t, &s, &r}), seq({&s, &r, &t}), seq({&s, &t, &r})};
    TOrvTransformation tf;
    tf.Rotation()->SetX(10);
    tf.Scale()->SetValues(2, 2, 2);
    tf.Translation()->SetValues(1, 2, 3);
    for (int o = toRotTraSca; o <= toScaTraRot; ++o) {
        tf.SetOrder(static_cast<TOrvTransformationOrder>(o));
        EXPECT_EQ(Record(tf), expected[o]) << TOrvTransformationOrderStr[o];
    }
}

TEST_F(OrvTransformationGL, DefaultOrderScalesThenTranslatesThenRotates) {
    // The calls reach GL: the model-view matrix maps (1, 0, 0) by scale 2,
    // then +1 along X, then 90 degrees about Z: (0, 3, 0).
    TOrvTransformation t;
    t.Rotation()->SetZ(90);
    t.Translation()->SetX(1);
    t.Scale()->SetValues(2, 2, 2);
    t.Execute();
    TOrvMatrix m;
    m.PickGLModelviewMatrix();
    const TOrvMathVector4d p = m.MultVector({1, 0, 0, 1});
    EXPECT_NEAR(p.X, 0, 1e-6);
    EXPECT_NEAR(p.Y, 3, 1e-6);
    EXPECT_NEAR(p.Z, 0, 1e-6);
    EXPECT_NEAR(p.W, 1, 1e-12);

    // With roXYZ a vertex is rotated about Z first: (1, 0, 0) -> (0, 1, 0)
    // by Z 90, then about X 90 -> (0, 0, 1).
    glLoadIdentity();
    TOrvRotation r;
    r.SetValues(90, 0, 90);
    r.Execute();
    m.PickGLModelviewMatrix();
    const TOrvMathVector4d q = m.MultVector({1, 0, 0, 1});
    EXPECT_NEAR(q.X, 0, 1e-6);
    EXPECT_NEAR(q.Y, 0, 1e-6);
    EXPECT_NEAR(q.Z, 1, 1e-6);
}

TEST_F(OrvTransformationGL, MatrixTalksToGL) {
    glTranslatef(1, 2, 3);
    TOrvMatrix mv;
    mv.PickGLModelviewMatrix();
    EXPECT_EQ(mv.GetValue(0, 3), 1);
    EXPECT_EQ(mv.GetValue(1, 3), 2);
    EXPECT_EQ(mv.GetValue(2, 3), 3);
    EXPECT_EQ(mv.GetValue(3, 3), 1);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -1, 1, -1, 1);
    TOrvMatrix pr;
    pr.PickGLProjectionMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(pr.GetValue(0, 0), 0.5);
    EXPECT_EQ(pr.GetValue(1, 1), 1);
    EXPECT_EQ(pr.GetValue(2, 2), -1);

    // GLMultMatrix post-multiplies the current matrix by Self.
    glLoadIdentity();
    TOrvMatrix scale;
    scale.SetIdentityMatrix();
    scale.SetValue(0, 0, 3);
    scale.SetValue(0, 3, 7);
    {
        orvtest::ScopedGLRecording rec;
        scale.GLMultMatrix();
        EXPECT_EQ(rec.Texts(), Texts{"glMultMatrixd({3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1})"});
    }
    TOrvMatrix back;
    back.PickGLModelviewMatrix();
    EXPECT_EQ(back.Values(), scale.Values());
}

// =============================================================================
// Matrices
// =============================================================================

// A matrix written row by row.
struct Rows : TOrvMatrix {
    explicit Rows(const std::array<double, 16>& rows) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) SetValue(r, c, rows[r * 4 + c]);
    }
};

void ExpectMatrixNear(const TOrvMatrix& m, const std::array<double, 16>& rows, double eps) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.GetValue(r, c), rows[r * 4 + c], eps) << "(" << r << ", " << c << ")";
}

TEST(OrvMatrix, StartsAsZeroAndIsColumnMajor) {
    TOrvMatrix m;
    for (double v : m.Values()) EXPECT_EQ(v, 0);
    EXPECT_FALSE(m.IsIdentityMatrix());
    m.SetValue(1, 2, 5);
    EXPECT_EQ(m.Values()[2 * 4 + 1], 5);
    EXPECT_EQ(m.GetValue(1, 2), 5);
    // Out-of-range indices read as 0 and are ignored on writing.
    EXPECT_EQ(m.GetValue(4, 0), 0);
    EXPECT_EQ(m.GetValue(-1, 2), 0);
    EXPECT_EQ(m.GetValue(1, 4), 0);
    const auto before = m.Values();
    m.SetValue(-1, 0, 5);
    m.SetValue(0, 4, 5);
    m.SetValue(4, 4, 5);
    EXPECT_EQ(m.Values(), before);
    m.SetConstMatrix(2.5);
    for (double v : m.Values()) EXPECT_EQ(v, 2.5);
}

TEST(OrvMatrix, AssignCopiesTheSixteenValuesQuietlyAndOnlyFromAMatrix) {
    TOrvMatrix source, m;
    for (int k = 0; k < 16; ++k) source.Values()[k] = k + 1;
    int changes = 0;
    m.OnChange = [&](fw::Persistent*) { ++changes; };
    m.Assign(&source);
    EXPECT_EQ(m.Values(), source.Values());
    EXPECT_EQ(changes, 0);
    TOrvVector other;
    other.SetValues(7, 8, 9);
    m.Assign(&other);
    m.Assign(nullptr);
    EXPECT_EQ(m.Values(), source.Values());
    EXPECT_EQ(changes, 0);
}

TEST(OrvMatrix, IdentityToleranceIsBelow1e15) {
    TOrvMatrix m;
    m.SetIdentityMatrix();
    EXPECT_TRUE(m.IsIdentityMatrix());
    struct Case {
        int row, col;
        double delta;
        bool identity;
    };
    const Case cases[] = {{0, 1, 1e-16, true}, {2, 2, 1e-16, true}, {0, 1, 1e-14, false}, {3, 3, 1e-14, false},
                          {3, 0, -1e-14, false}, {1, 1, -1e-16, true}};
    for (const Case& c : cases) {
        TOrvMatrix t;
        t.SetIdentityMatrix();
        t.SetValue(c.row, c.col, t.GetValue(c.row, c.col) + c.delta);
        EXPECT_EQ(t.IsIdentityMatrix(), c.identity) << c.row << "," << c.col << " + " << c.delta;
    }
    m.SetValue(2, 1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(m.IsIdentityMatrix());
}

TEST(OrvMatrix, InvertWithoutPivoting) {
    TOrvMatrix id;
    id.SetIdentityMatrix();
    EXPECT_TRUE(id.Invert());
    EXPECT_TRUE(id.IsIdentityMatrix());

    // An exact 90 degree rotation about Z has a zero first pivot.
    const std::array<double, 16> rotZ = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Rows r(rotZ);
    const auto before = r.Values();
    EXPECT_FALSE(r.Invert());
    EXPECT_EQ(r.Values(), before);

    Rows d({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1});
    EXPECT_TRUE(d.Invert());
    ExpectMatrixNear(d, {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.2, 0, 0, 0, 0, 1}, 0);

    // A general matrix times its inverse is the identity.
    const std::array<double, 16> rows = {2, 1, 0, 3, 1, 3, 1, -1, 0, 1, 4, 2, 0, 0, 0, 1};
    Rows a(rows);
    Rows inv(rows);
    ASSERT_TRUE(inv.Invert());
    inv.MultMatrix(a); // a * inv
    ExpectMatrixNear(inv, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-14);

    // A pivot that becomes zero during elimination also fails and leaves the matrix.
    Rows late({1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1});
    const auto lateBefore = late.Values();
    EXPECT_FALSE(late.Invert());
    EXPECT_EQ(late.Values(), lateBefore);
}

TEST(OrvMatrix, ProductsSumsTranspose) {
    const Rows a({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const Rows b({1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // MultMatrix puts its argument on the left: Self := B * Self.
    Rows m({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    m.MultMatrix(b);
    ExpectMatrixNear(m, {1, 2, 0, 0, 3, 7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);
    // Squaring in place.
    Rows sq({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    sq.MultMatrix(sq);
    ExpectMatrixNear(sq, {1, 4, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0);

    Rows t({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    t.Transpose();
    ExpectMatrixNear(t, {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16}, 0);
    t.Add(a);
    t.Mult(-2);
    EXPECT_EQ(t.GetValue(0, 0), -4);
    EXPECT_EQ(t.GetValue(0, 1), -14);
    EXPECT_EQ(t.GetValue(3, 3), -34);

    TOrvMatrix c;
    c.Assign(const_cast<Rows*>(&b));
    EXPECT_EQ(c.Values(), b.Values());
    TOrvVector v;
    c.Assign(&v);
    EXPECT_EQ(c.Values(), b.Values());
}

TEST(OrvMatrix, NoOperationNotifies) {
    TOrvMatrix m;
    Owner owner;
    owner.Wire(m);
    TOrvMatrix other;
    other.SetIdentityMatrix();
    m.SetIdentityMatrix();
    m.SetValue(0, 1, 3);
    m.SetConstMatrix(1);
    m.Add(other);
    m.Mult(2);
    m.MultMatrix(other);
    m.Transpose();
    m.Invert();
    m.Assign(&other);
    EXPECT_EQ(owner.Count(), 0u);
}

TEST(OrvMatrix, MultVectorTakesTheVectorAsAColumn) {
    const Rows t({1, 0, 0, 5, 0, 2, 0, 6, 0, 0, 3, 7, 0, 0, 0, 1});
    const TOrvMathVector4d p = t.MultVector({1, 1, 1, 1});
    EXPECT_EQ(p.X, 6);
    EXPECT_EQ(p.Y, 8);
    EXPECT_EQ(p.Z, 10);
    EXPECT_EQ(p.W, 1);
    const TOrvMathVector4d d = t.MultVector({1, 1, 1, 0}); // a direction ignores the translation
    EXPECT_EQ(d.X, 1);
    EXPECT_EQ(d.Y, 2);
    EXPECT_EQ(d.Z, 3);
    EXPECT_EQ(d.W, 0);
}

void ExpectVec4(const TOrvMathVector4d& v, double x, double y, double z, double w) {
    EXPECT_DOUBLE_EQ(v.X, x);
    EXPECT_DOUBLE_EQ(v.Y, y);
    EXPECT_DOUBLE_EQ(v.Z, z);
    EXPECT_DOUBLE_EQ(v.W, w);
}

TEST(OrvMatrix, ProjectIntoAViewportWithYDown) {
    TOrvMatrix id;
    id.SetIdentityMatrix();
    const TOrvMathVector4d vp{0, 0, 100, 50};
    ExpectVec4(id.Project({0, 0, 0, 1}, vp), 50, 25, 0.5, 1);
    ExpectVec4(id.Project({1, 1, 1, 1}, vp), 100, 0, 1, 1);
    ExpectVec4(id.Project({-1, -1, -1, 1}, vp, id), 0, 50, 0, 1);
    // The viewport's offset; the one-argument form uses (0, 0, 1, 1).
    ExpectVec4(id.Project({0, 0, 0, 1}, {10, 20, 100, 50}), 60, 45, 0.5, 1);
    ExpectVec4(id.Project({1, 0, 0, 1}), 1, 0.5, 0.5, 1);
    // A zero W counts as 1.
    ExpectVec4(id.Project({1, 1, 1, 0}, vp), 100, 0, 1, 0.5);
    // The model matrix acts before the projection: Projection * (Self * V).
    const Rows move({1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const Rows half({0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    ExpectVec4(move.Project({1, 0, 0, 1}, vp, half), 100, 25, 0.5, 1); // (1+1)*0.5 = 1
    ExpectVec4(half.Project({1, 0, 0, 1}, vp, move), 125, 25, 0.5, 1); // 0.5 + 1 = 1.5 -> 1.25
}

TEST(OrvMatrix, UnProjectInvertsProjectionAndModelWithoutTheYFlip) {
    TOrvMatrix id;
    id.SetIdentityMatrix();
    const TOrvMathVector4d vp{0, 0, 100, 50};
    const TOrvMathVector4d w = id.Project({0.5, 0.5, 0, 1}, vp);
    ExpectVec4(w, 75, 12.5, 0.5, 1);
    ExpectVec4(id.UnProject(w, vp), 0.5, -0.5, 0, 1); // mirrored about the centre line
    ExpectVec4(id.UnProject({0.5, 0.5, 0.5, 1}), 0, 0, 0, 1);

    // Through a model and a projection matrix: X and Z come back, Y negated.
    const Rows model({2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    const Rows proj({0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1});
    const TOrvMathVector4d p = model.Project({0.25, 0.3, -0.2, 1}, vp, proj);
    const TOrvMathVector4d back = model.UnProject(p, vp, proj);
    EXPECT_NEAR(back.X, 0.25, 1e-12);
    EXPECT_NEAR(back.Y, -0.3, 1e-12);
    EXPECT_NEAR(back.Z, -0.2, 1e-12);
    EXPECT_NEAR(back.W, 1, 1e-12);

    // A singular product goes on with the matrix as it is, and a zero W counts as 1.
    TOrvMatrix zero;
    ExpectVec4(zero.UnProject({1, 1, 1, 1}), 0, 0, 0, 0);
}

TEST(OrvMatrix, ProjectMatrixCarriesPointsBetweenSystems) {
    const Rows self({1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});  // +1 in X
    const Rows other({2, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1, 0, 0, 0, 0, 1}); // x2 in X, +2 in Y
    const TOrvMathVector r = self.ProjectMatrix(other, ToVec(1, 0, 0));
    EXPECT_DOUBLE_EQ(r.X, 1);
    EXPECT_DOUBLE_EQ(r.Y, 2);
    EXPECT_DOUBLE_EQ(r.Z, 0);
    // Four components: W is carried, not divided.
    ExpectVec4(self.ProjectMatrix(other, TOrvMathVector4d{1, 0, 0, 2}), 0, 4, 0, 2);
    // The three-component form does not divide by W either.
    const Rows w2({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2});
    TOrvMatrix id;
    id.SetIdentityMatrix();
    const TOrvMathVector s = id.ProjectMatrix(w2, ToVec(3, 4, 5));
    EXPECT_DOUBLE_EQ(s.X, 3);
    EXPECT_DOUBLE_EQ(s.Z, 5);
    // A singular Self is used as it is.
    TOrvMatrix zero;
    const TOrvMathVector z = zero.ProjectMatrix(other, ToVec(1, 2, 3));
    EXPECT_EQ(z.X, 0);
    EXPECT_EQ(z.Y, 0);
}

} // namespace

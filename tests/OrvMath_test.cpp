// Vector arithmetic: results, degenerate input, and outputs that alias inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "OrvMath.h"

namespace {

void ExpectVec(const TOrvMathVector& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v.X, x);
    EXPECT_DOUBLE_EQ(v.Y, y);
    EXPECT_DOUBLE_EQ(v.Z, z);
}

TEST(OrvMath, ConstructorsAndZero) {
    ExpectVec(ToVec(1, -2, 3.5), 1, -2, 3.5);
    const TOrvMathVector4d h = ToVec4D(1, 2, 3, 4);
    EXPECT_EQ(h.X, 1);
    EXPECT_EQ(h.Y, 2);
    EXPECT_EQ(h.Z, 3);
    EXPECT_EQ(h.W, 4);
    ExpectVec(ZEROVEC, 0, 0, 0);
}

TEST(OrvMath, DotLengthDistanceAndMidpoint) {
    EXPECT_DOUBLE_EQ(OrvMathDotProduct(ToVec(1, 2, 3), ToVec(4, -5, 6)), 12);
    EXPECT_DOUBLE_EQ(OrvMathVectorLength(ToVec(2, 3, 6)), 7);
    EXPECT_DOUBLE_EQ(OrvMathVectorDist(ToVec(1, 1, 1), ToVec(3, 4, 7)), 7);
    EXPECT_DOUBLE_EQ(OrvMathVectorDist(ToVec(3, 4, 7), ToVec(1, 1, 1)), 7);
    ExpectVec(OrvMathVectorInterpolate(ToVec(0, 0, 0), ToVec(2, 4, 6)), 1, 2, 3);
}

TEST(OrvMath, NormalizeScalesToUnitLengthAndLeavesZeroAlone) {
    TOrvMathVector v = ToVec(3, 0, 4);
    OrvMathNormalize(v);
    ExpectVec(v, 0.6, 0, 0.8);
    TOrvMathVector z = ZEROVEC;
    OrvMathNormalize(z);
    ExpectVec(z, 0, 0, 0);
}

struct NormalCase {
    const char* name;
    TOrvMathVector p1, p2, p3;
    bool normalize;
    TOrvMathVector expected;
};

class NormalVector : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormalVector, OfThreePoints) {
    const NormalCase& c = GetParam();
    TOrvMathVector r{9, 9, 9};
    OrvMathNormalVector(c.p1, c.p2, c.p3, c.normalize, r);
    ExpectVec(r, c.expected.X, c.expected.Y, c.expected.Z);
}

// Counter-clockwise points seen from +Z give +Z; the raw length is twice the area.
INSTANTIATE_TEST_SUITE_P(
    OrvMath, NormalVector,
    ::testing::Values(
        NormalCase{"ccw_raw", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false, {0, 0, 1}},
        NormalCase{"ccw_normalized", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true, {0, 0, 1}},
        NormalCase{"cw_raw", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, false, {0, 0, -1}},
        NormalCase{"cw_normalized", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, true, {0, 0, -1}},
        NormalCase{"twice_the_area", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, false, {0, 0, 6}},
        NormalCase{"unit_length", {0, 0, 0}, {2, 0, 0}, {0, 3, 0}, true, {0, 0, 1}},
        NormalCase{"facing_x", {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, false, {1, 0, 0}},
        NormalCase{"collinear_raw", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, false, {0, 0, 0}},
        NormalCase{"collinear_normalized", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, true, {0, 0, 0}},
        NormalCase{"coincident_normalized", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, true, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<NormalCase>& info) { return std::string(info.param.name); });

TEST(OrvMath, PlaneFromPointsHoldsPlusDistance) {
    const TOrvMathVector4d p = OrvMathPlanefromPoints(ToVec(0, 0, 2), ToVec(1, 0, 2), ToVec(0, 1, 2));
    EXPECT_DOUBLE_EQ(p.X, 0);
    EXPECT_DOUBLE_EQ(p.Y, 0);
    EXPECT_DOUBLE_EQ(p.Z, 1);
    EXPECT_DOUBLE_EQ(p.W, 2);
    // Every one of the three points satisfies N . X = D.
    const TOrvMathVector a = ToVec(1, 0, 0), b = ToVec(0, 1, 0), c = ToVec(0, 0, 1);
    const TOrvMathVector4d q = OrvMathPlanefromPoints(a, b, c);
    const TOrvMathVector n = ToVec(q.X, q.Y, q.Z);
    EXPECT_NEAR(OrvMathVectorLength(n), 1, 1e-15);
    EXPECT_GT(q.W, 0);
    for (const TOrvMathVector& p3 : {a, b, c}) EXPECT_NEAR(OrvMathDotProduct(n, p3), q.W, 1e-15);
}

TEST(OrvMath, OutputMayAliasAnInput) {
    const TOrvMathVector a0 = ToVec(1, 2, 3), b0 = ToVec(-4, 5, 0.5);
    TOrvMathVector expected;

    // Addition into either operand.
    TOrvMathVector a = a0, b = b0;
    OrvMathVectorAddition(a, b, a);
    ExpectVec(a, -3, 7, 3.5);
    a = a0;
    OrvMathVectorAddition(a, b, b);
    ExpectVec(b, -3, 7, 3.5);

    // Cross product into either operand, against the product into a fresh variable.
    OrvMathCrossProduct(a0, b0, expected);
    a = a0;
    b = b0;
    OrvMathCrossProduct(a, b, a);
    ExpectVec(a, expected.X, expected.Y, expected.Z);
    a = a0;
    OrvMathCrossProduct(a, b, b);
    ExpectVec(b, expected.X, expected.Y, expected.Z);
    ExpectVec(expected, 2 * 0.5 - 3 * 5, 3 * -4 - 1 * 0.5, 1 * 5 - 2 * -4);

    // A x A into A is zero.
    a = a0;
    OrvMathCrossProduct(a, a, a);
    ExpectVec(a, 0, 0, 0);

    // Scalar product in place.
    a = a0;
    OrvMathScalarProduct(a, -2, a);
    ExpectVec(a, -2, -4, -6);

    // Normal into one of its points.
    TOrvMathVector p1 = ToVec(0, 0, 0), p2 = ToVec(2, 0, 0), p3 = ToVec(0, 3, 0);
    OrvMathNormalVector(p1, p2, p3, false, p2);
    ExpectVec(p2, 0, 0, 6);
}

} // namespace

// Matrices: products, inverses, determinants, transforms, the rotation,
// view and projection builders, affine composition and decomposition.
#include "MathReference.h"

#include <DirectXMath.h>
#include <gtest/gtest.h>

#include <limits>

using namespace DirectX;
using mathref::Mat4;
using mathref::Vec4;

namespace {

// Fixture whose generator has a fixed seed, so each run draws the same matrices and vectors and
// any failure can be reproduced.
class MatrixTest : public ::testing::Test {
protected:
    // gtest builds a fresh fixture for each TEST_F, so every test starts from this seed. Values
    // come out in call order, so adding or moving one Uniform call changes every later value in
    // that test.
    std::mt19937 rng{12345};

    // Draws from [lo, hi). The distribution is rebuilt on each call, so the only state carried
    // between calls is rng.
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

    // Diagonally dominant, so far from singular.
    Mat4 WellConditioned() {
        // Each diagonal entry is ±4 plus noise in [-1, 1), so its magnitude is at least 3. The
        // three off-diagonal entries in the row add up to at most 3. The sign of each diagonal
        // entry is random, so the determinant can be negative.
        Mat4 m;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) m.m[i][j] = float(Uniform(-1, 1) + (i == j ? 4.0f * (Uniform(0, 1) < 0.5f ? -1 : 1) : 0.0f));
        return m;
    }

    Vec4 RandomAxis() {
        // Adds 0.01 to the raw z draw and sets w to 0 before Normalized3, so the result can be
        // used where a direction is expected.
        return mathref::Normalized3({Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1) + 0.01f, 0});
    }
};

Mat4 Scaling(double x, double y, double z) {
    // Starts from identity, so the off-diagonal entries stay 0 and w keeps scale 1.
    Mat4 m = Mat4::Identity();
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    return m;
}

Mat4 Translation(double x, double y, double z) {
    // Translation goes in row 3 because points are row vectors multiplied on the left. For
    // example, (1, 0, 0, 1) times Translation(2, 3, 4) gives (3, 3, 4, 1).
    Mat4 m = Mat4::Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

Mat4 Rows(const Vec4& r0, const Vec4& r1, const Vec4& r2, const Vec4& r3) {
    Mat4 m;
    // Row i of the result is the i-th argument, so m.m[i][j] = ri[j]. This lets the projection
    // cases below be written in the same layout as the matrices they describe.
    const Vec4* r[4] = {&r0, &r1, &r2, &r3};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = (*r[i])[j];
    return m;
}

// Left-handed view: basis rows z = forward, x = up x z, y = z x x in the
// columns, translation = -eye in that basis.
Mat4 ReferenceLookTo(const Vec4& eye, const Vec4& dir, const Vec4& up) {
    // The basis vectors become the columns of the upper 3x3, so a row vector times the matrix
    // gives its coordinates along x, y and z. For example, with eye (0, 0, -5), dir +z and up +y,
    // x is (1, 0, 0), y is (0, 1, 0) and the translation row is (0, 0, 5), which sends the eye to
    // the origin.
    const Vec4 z = mathref::Normalized3(dir);
    // x is normalized because up is not required to be perpendicular to z. y needs no normalizing,
    // since z and x are already unit length and orthogonal.
    const Vec4 x = mathref::Normalized3(mathref::Cross3(up, z));
    const Vec4 y = mathref::Cross3(z, x);
    return Rows({x[0], y[0], z[0], 0}, {x[1], y[1], z[1], 0}, {x[2], y[2], z[2], 0},
                {-mathref::Dot3(x, eye), -mathref::Dot3(y, eye), -mathref::Dot3(z, eye), 1});
}

}  // namespace

// The double-precision reference product is compared with the free function, operator* and
// operator*=. The transposed variants are then compared with the transpose of that same product.
TEST_F(MatrixTest, MultiplyAndTransposeMatchReference) {
    for (int n = 0; n < 50; ++n) {
        const Mat4 a = WellConditioned(), b = WellConditioned();
        const XMMATRIX xa = mathref::ToXM(a), xb = mathref::ToXM(b);
        const Mat4 ab = mathref::Mul(a, b);
        mathref::ExpectNear(ab, XMMatrixMultiply(xa, xb), 1e-4, "multiply");
        mathref::ExpectNear(ab, xa * xb, 1e-4, "operator*");
        XMMATRIX c = xa;
        c *= xb;
        mathref::ExpectNear(ab, c, 1e-4, "operator*=");
        Mat4 t;
        // Builds t as the transpose of ab, which is what XMMatrixMultiplyTranspose must return.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) t.m[i][j] = ab.m[j][i];
        mathref::ExpectNear(t, XMMatrixMultiplyTranspose(xa, xb), 1e-4, "multiply transpose");
        // Transposing only moves values around, so transposing twice must give back a's float
        // entries exactly.
        mathref::ExpectNear(a, XMMatrixTranspose(XMMatrixTranspose(xa)), 0, "transpose twice");
        // Spot-checks the index mapping: element [1][3] of the transpose is element [3][1] of a.
        EXPECT_EQ(XMMatrixTranspose(xa).r[1].vector4_f32[3], float(a.m[3][1]));
    }
}

TEST_F(MatrixTest, InverseAndDeterminantOfWellConditionedMatrices) {
    for (int n = 0; n < 200; ++n) {
        Mat4 a = WellConditioned();
        // Odd iterations replace the dominant random matrix with a scale, then rotation, then
        // translation. Their determinants are the product of the three scales, so each lies
        // between 0.125 and 8 in magnitude.
        if (n % 2) {
            // Affine transforms as cameras and models build them.
            a = mathref::Mul(mathref::Mul(Scaling(Uniform(0.5f, 2), Uniform(0.5f, 2), Uniform(0.5f, 2)),
                                          mathref::AxisAngle(RandomAxis(), Uniform(-3, 3))),
                             Translation(Uniform(-10, 10), Uniform(-10, 10), Uniform(-10, 10)));
            // Round-trips through float so the reference inverse and determinant come from exactly
            // the float values the library sees. Without this, input rounding would be counted as
            // error in the inverse.
            a = mathref::FromXM(mathref::ToXM(a));  // the float matrix under test
        }
        const XMMATRIX xa = mathref::ToXM(a);
        Mat4 inv;
        double det = 0;
        // ASSERT stops this test if the reference inverse reports failure, so nothing below runs
        // on a matrix without a reference.
        ASSERT_TRUE(mathref::Inverse(a, &inv, &det));
        XMVECTOR xdet;
        const XMMATRIX xinv = XMMatrixInverse(&xdet, xa);
        // The library writes the determinant into all four lanes, so each lane is checked. The
        // tolerance is relative because the determinant's magnitude varies from matrix to matrix.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(XMVectorGetByIndex(xdet, i), det, 1e-5 * std::fabs(det));
        EXPECT_NEAR(XMVectorGetX(XMMatrixDeterminant(xa)), det, 1e-5 * std::fabs(det));
        mathref::ExpectNear(inv, xinv, 1e-5, "inverse");
        mathref::ExpectNear(Mat4::Identity(), xa * xinv, 2e-5, "M x inverse");
        mathref::ExpectNear(Mat4::Identity(), xinv * xa, 2e-4, "inverse x M");
        // Passing nullptr for the determinant output must still produce the inverse.
        mathref::ExpectNear(Mat4::Identity(), XMMatrixInverse(nullptr, xa) * xa, 2e-4, "inverse without determinant");
    }
}

TEST_F(MatrixTest, SingularMatrixHasZeroDeterminantAndNoFiniteInverse) {
    // One singular case of each kind: the second row is twice the first, the y scale is 0, and
    // every entry is 0.
    const XMMATRIX cases[] = {
        XMMatrixSet(1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 1),   // dependent rows
        XMMatrixScaling(1, 0, 1),                                       // flattening
        XMMatrixSet(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),   // zero
    };
    for (const XMMATRIX& m : cases) {
        XMVECTOR det;
        const XMMATRIX inv = XMMatrixInverse(&det, m);
        // The test requires an exact zero determinant and an inverse containing infinities or
        // NaNs, not some marked failure value.
        EXPECT_EQ(XMVectorGetX(det), 0.0f);
        EXPECT_TRUE(XMMatrixIsInfinite(inv) || XMMatrixIsNaN(inv));
    }
}

// From the same random p, builds the reference results for each transform flavour. A point uses w
// = 1, so row 3 (translation) applies. A normal uses w = 0, so row 3 drops out. The 4-D case keeps
// p's own w. The 2-D cases set z to 0, so row 2 drops out.
TEST_F(MatrixTest, TransformsOfPointsNormalsAndCoordinates) {
    for (int n = 0; n < 50; ++n) {
        Mat4 a = WellConditioned();
        const XMMATRIX xa = mathref::ToXM(a);
        const Vec4 p{Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5)};
        const XMVECTOR xp = mathref::ToXM(p);
        const Vec4 point = mathref::Mul(Vec4{p[0], p[1], p[2], 1}, a);
        const Vec4 normal = mathref::Mul(Vec4{p[0], p[1], p[2], 0}, a);
        const Vec4 full = mathref::Mul(p, a);
        const Vec4 p2 = mathref::Mul(Vec4{p[0], p[1], 0, 1}, a);
        const Vec4 n2 = mathref::Mul(Vec4{p[0], p[1], 0, 0}, a);
        mathref::ExpectNear(point, XMVector3Transform(xp, xa), 1e-4, "3-D transform");
        mathref::ExpectNear(normal, XMVector3TransformNormal(xp, xa), 1e-4, "3-D normal transform");
        mathref::ExpectNear(full, XMVector4Transform(xp, xa), 1e-4, "4-D transform");
        mathref::ExpectNear(p2, XMVector2Transform(xp, xa), 1e-4, "2-D transform");
        mathref::ExpectNear(n2, XMVector2TransformNormal(xp, xa), 1e-4, "2-D normal transform", 2);
        // The coordinate transforms divide by w. Cases with |w| at or below 0.5 are skipped
        // because dividing by a small w magnifies float error. For example, w = 0.01 scales the
        // error by 100, past the 1e-4 tolerance.
        const double w = point[3];
        if (std::fabs(w) > 0.5)
            mathref::ExpectNear({point[0] / w, point[1] / w, point[2] / w, 1}, XMVector3TransformCoord(xp, xa), 1e-4, "3-D coordinate");
        if (std::fabs(p2[3]) > 0.5)
            mathref::ExpectNear({p2[0] / p2[3], p2[1] / p2[3], 0, 0}, XMVector2TransformCoord(xp, xa), 1e-4, "2-D coordinate", 2);
    }
}

TEST_F(MatrixTest, BasicBuildersMatchTheirFormulas) {
    mathref::ExpectNear(Mat4::Identity(), XMMatrixIdentity(), 0, "identity");
    EXPECT_TRUE(XMMatrixIsIdentity(XMMatrixIdentity()));
    // A translation of only 1e-6 must already fail the identity check.
    EXPECT_FALSE(XMMatrixIsIdentity(XMMatrixTranslation(0, 0, 1e-6f)));
    mathref::ExpectNear(Translation(1, -2, 3), XMMatrixTranslation(1, -2, 3), 0, "translation");
    // The vector's w of 9 must be ignored: row 3 still ends in 1. The same applies to the scaling
    // vector below.
    mathref::ExpectNear(Translation(1, -2, 3), XMMatrixTranslationFromVector(XMVectorSet(1, -2, 3, 9)), 0, "translation vector");
    mathref::ExpectNear(Scaling(2, 3, -4), XMMatrixScaling(2, 3, -4), 0, "scaling");
    mathref::ExpectNear(Scaling(2, 3, -4), XMMatrixScalingFromVector(XMVectorSet(2, 3, -4, 9)), 0, "scaling vector");

    // XMMatrixSet takes entries row by row, so the loop finds value i+1 at row i/4, column i%4.
    // For example, i = 6 gives row 1, column 2, value 7.
    const XMMATRIX set = XMMatrixSet(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const float seq[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const XMMATRIX fromArray(seq);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(set.r[i / 4].vector4_f32[i % 4], float(i + 1));
        EXPECT_EQ(fromArray.r[i / 4].vector4_f32[i % 4], float(i + 1));
    }
    // Each entry is v + 2v - v/2 = 2.5v. These are small integers and halves, so float gives exact
    // results and EXPECT_EQ is valid. For example, entry 3 gives 3 + 6 - 1.5 = 7.5.
    const XMMATRIX sum = set + set * 2.0f - fromArray / 2.0f;
    const XMMATRIX neg = -(2.0f * set);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(sum.r[i / 4].vector4_f32[i % 4], 2.5f * float(i + 1));
        EXPECT_EQ(neg.r[i / 4].vector4_f32[i % 4], -2.0f * float(i + 1));
    }
}

TEST_F(MatrixTest, RotationsFollowTheRowVectorConvention) {
    struct Case { const char* name; XMMATRIX m; Vec4 axis; double angle; };
    const Case cases[] = {
        {"x", XMMatrixRotationX(0.7f), {1, 0, 0, 0}, 0.7},
        {"y", XMMatrixRotationY(-1.3f), {0, 1, 0, 0}, -1.3},
        {"z", XMMatrixRotationZ(2.9f), {0, 0, 1, 0}, 2.9},
        {"z large", XMMatrixRotationZ(1000.0f), {0, 0, 1, 0}, 1000.0},
        {"axis", XMMatrixRotationAxis(XMVectorSet(2, -1, 0.5f, 0), 1.1f), {2, -1, 0.5, 0}, 1.1},
        {"normal", XMMatrixRotationNormal(XMVector3Normalize(XMVectorSet(-1, 3, 2, 0)), -0.4f), {-1, 3, 2, 0}, -0.4},
    };
    // Every builder is compared with mathref::AxisAngle. The 1000-radian case checks that a large
    // angle still meets 2e-6.
    for (const Case& c : cases) mathref::ExpectNear(mathref::AxisAngle(c.axis, c.angle), c.m, 2e-6, c.name);

    // A quarter turn takes each axis to the next (right-handed sense).
    mathref::ExpectNear({0, 0, 1, 1}, XMVector3Transform(XMVectorSet(0, 1, 0, 0), XMMatrixRotationX(XM_PIDIV2)), 1e-6, "x: y to z");
    mathref::ExpectNear({1, 0, 0, 1}, XMVector3Transform(XMVectorSet(0, 0, 1, 0), XMMatrixRotationY(XM_PIDIV2)), 1e-6, "y: z to x");
    mathref::ExpectNear({0, 1, 0, 1}, XMVector3Transform(XMVectorSet(1, 0, 0, 0), XMMatrixRotationZ(XM_PIDIV2)), 1e-6, "z: x to y");

    // Roll about z, then pitch about x, then yaw about y.
    for (int n = 0; n < 20; ++n) {
        const float pitch = Uniform(-3, 3), yaw = Uniform(-3, 3), roll = Uniform(-3, 3);
        // With row vectors, the leftmost factor acts first: roll about z, then pitch about x, then
        // yaw about y. This differs from the pitch, yaw, roll order of the arguments.
        const Mat4 ref = mathref::Mul(mathref::Mul(mathref::AxisAngle({0, 0, 1, 0}, roll), mathref::AxisAngle({1, 0, 0, 0}, pitch)),
                                      mathref::AxisAngle({0, 1, 0, 0}, yaw));
        mathref::ExpectNear(ref, XMMatrixRotationRollPitchYaw(pitch, yaw, roll), 2e-6, "roll pitch yaw");
        // The vector form reads pitch from x, yaw from y and roll from z.
        mathref::ExpectNear(ref, XMMatrixRotationRollPitchYawFromVector(XMVectorSet(pitch, yaw, roll, 0)), 2e-6, "from vector");
    }
}

TEST_F(MatrixTest, ProjectionsMatchTheDocumentedFormulas) {
    const double n = 0.5, f = 250.0, fov = 1.0471975511965976, aspect = 16.0 / 9.0;
    // h is the vertical scale, the reciprocal of tan(fov/2). w divides it by the aspect ratio, so
    // wider views shrink x.
    const double h = 1.0 / std::tan(fov / 2), w = h / aspect;
    struct Case { const char* name; XMMATRIX m; Mat4 ref; };
    // With n = 0.5 and f = 250, rlh = 250 / 249.5 ≈ 1.002 and rrh = -1.002. Each pairs with n in
    // row 3 so that depth runs from 0 at the near plane to 1 at the far plane.
    const double rlh = f / (f - n), rrh = f / (n - f);
    const double l = -3, r = 5, b = -1, t = 2;
    // Left-handed cases copy z into the output w (row 2, column 3 is 1). Right-handed ones copy
    // -z. In the off-centre rows, l = -3 and r = 5 give an x shift of -(l+r)/(r-l) = -0.25 for LH
    // and +0.25 for RH; the sign flips with the sign of w. The orthographic cases keep w = 1 and
    // scale depth by 1/(f-n) instead.
    const Case cases[] = {
        {"fov lh", XMMatrixPerspectiveFovLH(float(fov), float(aspect), float(n), float(f)),
         Rows({w, 0, 0, 0}, {0, h, 0, 0}, {0, 0, rlh, 1}, {0, 0, -rlh * n, 0})},
        {"fov rh", XMMatrixPerspectiveFovRH(float(fov), float(aspect), float(n), float(f)),
         Rows({w, 0, 0, 0}, {0, h, 0, 0}, {0, 0, rrh, -1}, {0, 0, rrh * n, 0})},
        {"lh", XMMatrixPerspectiveLH(4, 3, float(n), float(f)),
         Rows({2 * n / 4, 0, 0, 0}, {0, 2 * n / 3, 0, 0}, {0, 0, rlh, 1}, {0, 0, -rlh * n, 0})},
        {"rh", XMMatrixPerspectiveRH(4, 3, float(n), float(f)),
         Rows({2 * n / 4, 0, 0, 0}, {0, 2 * n / 3, 0, 0}, {0, 0, rrh, -1}, {0, 0, rrh * n, 0})},
        {"off-centre lh", XMMatrixPerspectiveOffCenterLH(float(l), float(r), float(b), float(t), float(n), float(f)),
         Rows({2 * n / (r - l), 0, 0, 0}, {0, 2 * n / (t - b), 0, 0}, {-(l + r) / (r - l), -(t + b) / (t - b), rlh, 1},
              {0, 0, -rlh * n, 0})},
        {"off-centre rh", XMMatrixPerspectiveOffCenterRH(float(l), float(r), float(b), float(t), float(n), float(f)),
         Rows({2 * n / (r - l), 0, 0, 0}, {0, 2 * n / (t - b), 0, 0}, {(l + r) / (r - l), (t + b) / (t - b), rrh, -1},
              {0, 0, rrh * n, 0})},
        {"ortho lh", XMMatrixOrthographicLH(8, 6, float(n), float(f)),
         Rows({2.0 / 8, 0, 0, 0}, {0, 2.0 / 6, 0, 0}, {0, 0, 1 / (f - n), 0}, {0, 0, -n / (f - n), 1})},
        {"ortho rh", XMMatrixOrthographicRH(8, 6, float(n), float(f)),
         Rows({2.0 / 8, 0, 0, 0}, {0, 2.0 / 6, 0, 0}, {0, 0, 1 / (n - f), 0}, {0, 0, n / (n - f), 1})},
        {"ortho off-centre lh", XMMatrixOrthographicOffCenterLH(float(l), float(r), float(b), float(t), float(n), float(f)),
         Rows({2 / (r - l), 0, 0, 0}, {0, 2 / (t - b), 0, 0}, {0, 0, 1 / (f - n), 0},
              {-(l + r) / (r - l), -(t + b) / (t - b), -n / (f - n), 1})},
        {"ortho off-centre rh", XMMatrixOrthographicOffCenterRH(float(l), float(r), float(b), float(t), float(n), float(f)),
         Rows({2 / (r - l), 0, 0, 0}, {0, 2 / (t - b), 0, 0}, {0, 0, 1 / (n - f), 0},
              {-(l + r) / (r - l), -(t + b) / (t - b), n / (n - f), 1})},
    };
    for (const Case& c : cases) mathref::ExpectNear(c.ref, c.m, 2e-6, c.name);

    // Depth 0 at the near plane and 1 at the far plane; the top of the field
    // of view at y = 1. Right-handed cameras look along -z.
    const XMMATRIX rh = XMMatrixPerspectiveFovRH(float(fov), float(aspect), float(n), float(f));
    const XMMATRIX lh = XMMatrixPerspectiveFovLH(float(fov), float(aspect), float(n), float(f));
    // Worked for LH at z = n: z' = rlh·n - rlh·n = 0. At z = f: z' = rlh·f - rlh·n = f, and w = f,
    // so depth is 1. RH gives the same with z negated.
    EXPECT_NEAR(XMVectorGetZ(XMVector3TransformCoord(XMVectorSet(0, 0, float(-n), 0), rh)), 0.0, 1e-6);
    EXPECT_NEAR(XMVectorGetZ(XMVector3TransformCoord(XMVectorSet(0, 0, float(-f), 0), rh)), 1.0, 1e-6);
    EXPECT_NEAR(XMVectorGetZ(XMVector3TransformCoord(XMVectorSet(0, 0, float(n), 0), lh)), 0.0, 1e-6);
    EXPECT_NEAR(XMVectorGetZ(XMVector3TransformCoord(XMVectorSet(0, 0, float(f), 0), lh)), 1.0, 1e-6);
    // At distance z the top of the view is z·tan(fov/2). Times h that is exactly z, and dividing
    // by w = z gives 1. The LH x check widens the point by aspect, which w = h/aspect cancels.
    const double z = 10, top = z * std::tan(fov / 2);
    EXPECT_NEAR(XMVectorGetY(XMVector3TransformCoord(XMVectorSet(0, float(top), float(-z), 0), rh)), 1.0, 1e-5);
    EXPECT_NEAR(XMVectorGetX(XMVector3TransformCoord(XMVectorSet(float(top * aspect), 0, float(z), 0), lh)), 1.0, 1e-5);
    // XMVector3Transform does not divide, so the raw RH w is -z = 7.
    EXPECT_NEAR(XMVectorGetW(XMVector3Transform(XMVectorSet(0, 0, -7, 0), rh)), 7.0, 1e-6);
}

TEST_F(MatrixTest, ViewMatricesMatchTheDocumentedFormulas) {
    for (int k = 0; k < 30; ++k) {
        const Vec4 eye{Uniform(-50, 50), Uniform(-50, 50), Uniform(-50, 50), 0};
        const Vec4 focus{Uniform(-50, 50), Uniform(-50, 50), Uniform(-50, 50), 0};
        // up leans only slightly off +y and is not normalized, which exercises the normalizing
        // cross product in the reference.
        const Vec4 up{Uniform(-0.3f, 0.3f), 1, Uniform(-0.3f, 0.3f), 0};
        const Vec4 dir{focus[0] - eye[0], focus[1] - eye[1], focus[2] - eye[2], 0};
        // An RH view equals the LH construction looking the opposite way, so the RH reference is
        // ReferenceLookTo with -dir.
        const Vec4 back{-dir[0], -dir[1], -dir[2], 0};
        const XMVECTOR xe = mathref::ToXM(eye), xf = mathref::ToXM(focus), xu = mathref::ToXM(up), xd = mathref::ToXM(dir);
        const Mat4 lh = ReferenceLookTo(eye, dir, up), rh = ReferenceLookTo(eye, back, up);
        // The tolerance is scaled by 50, the largest coordinate magnitude, because translation
        // entries grow with eye position.
        mathref::ExpectNear(lh, XMMatrixLookToLH(xe, xd, xu), 2e-5 * 50, "look to lh");
        mathref::ExpectNear(lh, XMMatrixLookAtLH(xe, xf, xu), 2e-5 * 50, "look at lh");
        mathref::ExpectNear(rh, XMMatrixLookToRH(xe, xd, xu), 2e-5 * 50, "look to rh");
        mathref::ExpectNear(rh, XMMatrixLookAtRH(xe, xf, xu), 2e-5 * 50, "look at rh");

        // The eye goes to the origin, the focus onto the view axis.
        const double dist = std::sqrt(mathref::Dot3(dir, dir));
        mathref::ExpectNear({0, 0, 0, 1}, XMVector3Transform(xe, XMMatrixLookAtRH(xe, xf, xu)), 1e-4, "eye rh");
        mathref::ExpectNear({0, 0, -dist, 1}, XMVector3Transform(xf, XMMatrixLookAtRH(xe, xf, xu)), 1e-4 * dist, "focus rh");
        mathref::ExpectNear({0, 0, dist, 1}, XMVector3Transform(xf, XMMatrixLookAtLH(xe, xf, xu)), 1e-4 * dist, "focus lh");
    }
}

TEST_F(MatrixTest, AffineTransformationComposesScaleRotationAboutOriginAndTranslation) {
    for (int k = 0; k < 20; ++k) {
        const Vec4 s{Uniform(0.2f, 3), Uniform(0.2f, 3), Uniform(0.2f, 3), 0};
        const Vec4 o{Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5), 0};
        const Vec4 t{Uniform(-5, 5), Uniform(-5, 5), Uniform(-5, 5), 0};
        const Vec4 axis = RandomAxis();
        const float angle = Uniform(-3, 3);
        // The reference scales, moves the rotation origin o to zero, rotates, then moves back and
        // adds t. With no rotation, the last three factors collapse to Translation(t).
        const Mat4 ref = mathref::Mul(mathref::Mul(mathref::Mul(Scaling(s[0], s[1], s[2]), Translation(-o[0], -o[1], -o[2])),
                                                   mathref::AxisAngle(axis, angle)),
                                      Translation(o[0] + t[0], o[1] + t[1], o[2] + t[2]));
        // The library takes the rotation as a quaternion built from the same axis and angle.
        const XMVECTOR q = XMQuaternionRotationAxis(mathref::ToXM(axis), angle);
        mathref::ExpectNear(ref, XMMatrixAffineTransformation(mathref::ToXM(s), mathref::ToXM(o), q, mathref::ToXM(t)), 1e-5 * 10,
                            "affine");
    }
}

TEST_F(MatrixTest, DecomposeRecoversScaleRotationAndTranslation) {
    for (int k = 0; k < 40; ++k) {
        Vec4 s{Uniform(0.2f, 3), Uniform(0.2f, 3), Uniform(0.2f, 3), 0};
        if (k % 4 == 1) s[k % 3] = -s[k % 3];  // mirrored
        const Vec4 t{Uniform(-50, 50), Uniform(-50, 50), Uniform(-50, 50), 1};
        const Mat4 m = mathref::Mul(mathref::Mul(Scaling(s[0], s[1], s[2]), mathref::AxisAngle(RandomAxis(), Uniform(-3, 3))),
                                    Translation(t[0], t[1], t[2]));
        const XMMATRIX xm = mathref::ToXM(m);
        XMVECTOR scale, rot, trans;
        ASSERT_TRUE(XMMatrixDecompose(&scale, &rot, &trans, xm)) << k;
        // t has w = 1, and only x, y and z are compared.
        mathref::ExpectNear(t, trans, 1e-5, "translation", 3);
        // The rotation must come back as a unit quaternion.
        EXPECT_NEAR(XMVectorGetX(XMVector4Length(rot)), 1.0, 1e-5);
        if (k % 4 != 1) mathref::ExpectNear(s, scale, 1e-5, "scale", 3);
        // Whatever sign the mirroring ends up on, the parts rebuild M.
        const XMMATRIX rebuilt = XMMatrixScalingFromVector(scale) * XMMatrixRotationQuaternion(rot) * XMMatrixTranslationFromVector(trans);
        mathref::ExpectNear(m, rebuilt, 1e-4, "rebuilt");
    }

    // A flattened axis still yields a rotation that rebuilds the matrix.
    const XMMATRIX flat = XMMatrixScaling(2, 0, 3) * XMMatrixRotationY(0.5f);
    XMVECTOR scale, rot, trans;
    ASSERT_TRUE(XMMatrixDecompose(&scale, &rot, &trans, flat));
    mathref::ExpectNear({2, 0, 3, 0}, scale, 1e-6, "flattened scale", 3);
    mathref::ExpectNear(mathref::FromXM(flat), XMMatrixScalingFromVector(scale) * XMMatrixRotationQuaternion(rot), 1e-5, "flattened");

    // Shear is not scale times rotation.
    const XMMATRIX shear = XMMatrixSet(1, 0, 0, 0, 0.8f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_FALSE(XMMatrixDecompose(&scale, &rot, &trans, shear));
}

TEST_F(MatrixTest, ViewportProjectionAndStreams) {
    const XMMATRIX world = XMMatrixRotationY(0.3f) * XMMatrixTranslation(1, 2, -3);
    const XMMATRIX view = XMMatrixLookAtRH(XMVectorSet(0, 5, 20, 0), XMVectorSet(0, 0, 0, 0), XMVectorSet(0, 1, 0, 0));
    const XMMATRIX proj = XMMatrixPerspectiveFovRH(0.9f, 1.5f, 0.5f, 500.0f);
    // The reference world-view-projection product is formed in doubles, in the same order as the
    // library's parameters.
    const Mat4 wvp = mathref::Mul(mathref::Mul(mathref::FromXM(world), mathref::FromXM(view)), mathref::FromXM(proj));
    for (int k = 0; k < 20; ++k) {
        const Vec4 p{Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3), 1};
        const Vec4 c = mathref::Mul(p, wvp);
        const double x = c[0] / c[3], y = c[1] / c[3], z = c[2] / c[3];
        // Pixels of a 1280 x 720 viewport at (10, 20), y down, depth 0.1..0.9.
        const Vec4 ref{(x + 1) * 640 + 10, (1 - y) * 360 + 20, z * 0.8 + 0.1, 0};
        const XMVECTOR s = XMVector3Project(mathref::ToXM(p), 10, 20, 1280, 720, 0.1f, 0.9f, proj, view, world);
        // Pixel x and y get a loose 2e-3 tolerance, while depth is checked more tightly on the
        // next line.
        mathref::ExpectNear(ref, s, 2e-3, "project", 2);
        EXPECT_NEAR(XMVectorGetZ(s), ref[2], 1e-5);
        // Unproject must invert project, giving back the original point within 2e-3.
        const XMVECTOR back = XMVector3Unproject(s, 10, 20, 1280, 720, 0.1f, 0.9f, proj, view, world);
        mathref::ExpectNear(p, back, 2e-3, "unproject", 3);
    }

    // Strided streams: every other element, outputs packed.
    const XMMATRIX m = mathref::ToXM(WellConditioned());
    XMFLOAT3 in[6];
    for (int i = 0; i < 6; ++i) in[i] = XMFLOAT3(float(i), float(i * i) - 3, 1.5f - float(i));
    XMFLOAT4 out4[3];
    XMFLOAT3 out3[3];
    // The input stride of two XMFLOAT3s reads in[0], in[2] and in[4], while the outputs are
    // packed. The function must return the output pointer it was given.
    EXPECT_EQ(XMVector3TransformStream(out4, sizeof(XMFLOAT4), in, 2 * sizeof(XMFLOAT3), 3, m), out4);
    for (int i = 0; i < 3; ++i)
        mathref::ExpectNear(mathref::FromXM(XMVector3Transform(XMLoadFloat3(&in[2 * i]), m)), XMLoadFloat4(&out4[i]), 0, "stream");
    // The coordinate stream divides by w, and the normal stream below ignores row 3.
    XMVector3TransformCoordStream(out3, sizeof(XMFLOAT3), in, 2 * sizeof(XMFLOAT3), 3, m);
    for (int i = 0; i < 3; ++i)
        mathref::ExpectNear(mathref::FromXM(XMVector3TransformCoord(XMLoadFloat3(&in[2 * i]), m)), XMLoadFloat3(&out3[i]), 0,
                            "coordinate stream", 3);
    XMVector3TransformNormalStream(out3, sizeof(XMFLOAT3), in, 2 * sizeof(XMFLOAT3), 3, m);
    for (int i = 0; i < 3; ++i)
        mathref::ExpectNear(mathref::FromXM(XMVector3TransformNormal(XMLoadFloat3(&in[2 * i]), m)), XMLoadFloat3(&out3[i]), 0,
                            "normal stream", 3);
    XMFLOAT4 in4[2] = {XMFLOAT4(1, 2, 3, 4), XMFLOAT4(-1, 0.5f, 2, 0)};
    // Contiguous 4-D inputs, so the stride is one XMFLOAT4. They are checked against the double
    // reference rather than the single-vector call.
    XMVector4TransformStream(out4, sizeof(XMFLOAT4), in4, sizeof(XMFLOAT4), 2, m);
    for (int i = 0; i < 2; ++i)
        mathref::ExpectNear(mathref::Mul(mathref::FromXM(XMLoadFloat4(&in4[i])), mathref::FromXM(m)), XMLoadFloat4(&out4[i]), 1e-4,
                            "4-D stream");
}

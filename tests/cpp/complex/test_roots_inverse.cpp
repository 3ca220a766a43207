// Complex square roots, tan and tanh, and the inverse trigonometric and
// hyperbolic functions: exact values of the scalar routines, and the kernels'
// operand cases, broadcast values, appending and NaN flag.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "complex/inverse_functions.hpp"
#include "complex/square_roots.hpp"
#include "complex/tangents.hpp"

using namespace tembrolix;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double dmax = std::numeric_limits<double>::max();

// Equal as IEEE values: NaN matches NaN, zeros by sign.
template <class T>
bool same(T a, T b) {
  if (a != a || b != b) return a != a && b != b;
  return a == b && std::signbit(a) == std::signbit(b);
}

template <class T>
::testing::AssertionResult same_parts(ComplexParts<T> got, T re, T im) {
  if (same(got.re, re) && same(got.im, im)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.re << ", " << got.im << "), want (" << re << ", " << im
                                       << ")";
}

TEST(RealParts, AsinhCoreValues) {
  EXPECT_EQ(asinh_core(0x1p53), 37.42994775023705);
  EXPECT_EQ(asinh_core(1e-10), 1e-10);
  EXPECT_EQ(asinh_core(0.5), 0.48121182505960347);
  EXPECT_EQ(asinh_core(-0.5), -0.48121182505960347);
  EXPECT_TRUE(same(asinh_core(-0.0), -0.0));
  EXPECT_EQ(asinh_core(-inf), -inf);
}

TEST(RealParts, SinhCoreIsOddAndExactAtZero) {
  EXPECT_TRUE(same(sinh_core(-0.0), -0.0));
  EXPECT_EQ(sinh_core(-1.5), -sinh_core(1.5));
  EXPECT_NEAR(sinh_core(1.0), std::sinh(1.0), 5e-16);
  EXPECT_NEAR(sinh_core_float32(2.0f), std::sinh(2.0f), 4e-7f * 3.7f);
}

// |z| beyond the largest double: the root, its products and the inverse
// functions keep finite parts where the plain modulus overflows.
TEST(Overflow, ModulusAboveLargestDouble) {
  EXPECT_TRUE(same_parts(complex_sqrt(1.5e308, 1.5e308), 1.345607733249115e154, 5.5736897274590134e153));
  const ComplexParts<double> big = complex_sqrt(-dmax, dmax);
  EXPECT_TRUE(std::isfinite(big.re) && std::isfinite(big.im));
  const ComplexParts<float> f = complex_sqrt_float32(3e38f, 3e38f);
  EXPECT_TRUE(std::isfinite(f.re) && std::isfinite(f.im));
  EXPECT_NEAR(f.re, 1.9029767e19f, 1e13f);
  const ComplexParts<double> s = complex_arcsin(1.5e308, 1.5e308);
  EXPECT_NEAR(s.re, 0.7853981633974483, 1e-15);
  EXPECT_NEAR(s.im, 710.6413945211142, 1e-12);
  const ComplexParts<double> c = complex_arccosh(dmax, dmax);
  EXPECT_TRUE(std::isfinite(c.re) && std::isfinite(c.im));
  // sqrt(1 - z^2) is about -iz here, while the product of the larger parts
  // of the two roots is about 1.09 times the largest double.
  const ComplexParts<double> p = complex_sqrt1mx2(0.9 * dmax, 0.9 * dmax);
  EXPECT_DOUBLE_EQ(p.re, 0.9 * dmax);
  EXPECT_DOUBLE_EQ(p.im, -0.9 * dmax);
  // Below the overflow every bit is the plain formula's.
  EXPECT_TRUE(same_parts(complex_sqrt(1e308, 1e308), 1.09868411346781e+154, 4.5508986056222734e+153));
}

TEST(Arctanh, UnitRealPartWithTinyImaginaryPart) {
  // y^2 underflows: the real part is (ln 2 - ln |y|)/2, not infinite.
  const ComplexParts<double> r = complex_arctanh(1.0, 1e-200);
  EXPECT_NEAR(r.re, 230.60508288968454, 1e-12);
  EXPECT_NEAR(r.im, 0.7853981633974483, 1e-16);
  const ComplexParts<float> f = complex_arctanh_float32(-1.0f, -1e-30f);
  EXPECT_NEAR(f.re, -34.885, 1e-3);
  EXPECT_NEAR(f.im, -0.78539816f, 1e-7f);
}

// ---------------------------------------------------------------------------
// Kernels.

template <class Z>
using Kernel = bool (*)(const void*, const SliceOrScalar<Z>*, std::size_t, OutputVector<Z>&);

struct Named {
  const char* name;
  Kernel<complex128> k128;
  Kernel<complex64> k64;
};

const Named kernels[] = {
    {"sqrt", sqrt_kernel_complex128, sqrt_kernel_complex64},
    {"tan", tan_kernel_complex128, tan_kernel_complex64},
    {"tanh", tanh_kernel_complex128, tanh_kernel_complex64},
    {"arcsin", arcsin_kernel_complex128, arcsin_kernel_complex64},
    {"arccos", arccos_kernel_complex128, arccos_kernel_complex64},
    {"arctan", arctan_kernel_complex128, arctan_kernel_complex64},
    {"arcsinh", arcsinh_kernel_complex128, arcsinh_kernel_complex64},
    {"arccosh", arccosh_kernel_complex128, arccosh_kernel_complex64},
    {"arctanh", arctanh_kernel_complex128, arctanh_kernel_complex64},
    {"sqrt1mx2", sqrt1mx2_kernel_complex128, sqrt1mx2_kernel_complex64},
    {"sqrt1px2", sqrt1px2_kernel_complex128, sqrt1px2_kernel_complex64},
    {"sqrtx2m1", sqrtx2m1_kernel_complex128, sqrtx2m1_kernel_complex64},
};

template <class T>
std::vector<std::complex<T>> sample_points(std::size_t n) {
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> expo(-40, 40), unit(-1, 1);
  std::vector<std::complex<T>> z;
  const T specials[] = {T(0), -T(0), T(1), T(-1), T(2), T(0.5), std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity(), std::numeric_limits<T>::quiet_NaN(),
                        std::numeric_limits<T>::max(), std::numeric_limits<T>::denorm_min()};
  for (T a : specials)
    for (T b : specials) z.emplace_back(a, b);
  // Parts near the top and the bottom of the range, on both sides of the
  // limits of the plain slice forms.
  const int top = std::numeric_limits<T>::max_exponent;
  const int bottom = std::numeric_limits<T>::min_exponent - std::numeric_limits<T>::digits;
  std::uniform_int_distribution<int> high(top - 12, top - 1), low(bottom, bottom + 60);
  for (int k = 0; k < 120; ++k) {
    const T big = T(std::ldexp(unit(gen), high(gen)));
    const T small = T(std::ldexp(unit(gen), low(gen)));
    z.emplace_back(big, T(unit(gen)));
    z.emplace_back(T(unit(gen)), big);
    z.emplace_back(big, big * T(0.75));
    z.emplace_back(small, small);
  }
  while (z.size() < n) z.emplace_back(T(unit(gen) * std::pow(2.0, expo(gen))), T(unit(gen) * std::pow(2.0, expo(gen))));
  return z;
}

template <class Z>
bool bitwise_equal(Z a, Z b) {
  return std::memcmp(&a, &b, sizeof(Z)) == 0 || (is_nan(a) && is_nan(b) && same(a.real(), b.real()) &&
                                                  same(a.imag(), b.imag()));
}

// Every position of a slice gives what the same value gives as a broadcast
// operand of count 1, so the slice loops (vectorised or not) and the scalar
// routines agree bit for bit; results go after what the output held.
template <class Z>
void check_slice_against_scalar(Kernel<Z> kernel, const char* name) {
  const std::vector<Z> z = sample_points<typename Z::value_type>(1200);
  OutputVector<Z> out;
  out.push_back(Z(7, 7));
  kernel(nullptr, std::vector<SliceOrScalar<Z>>{SliceOrScalar<Z>::slice(z.data(), z.size())}.data(), z.size(), out);
  ASSERT_EQ(out.size(), z.size() + 1) << name;
  EXPECT_TRUE(bitwise_equal(out[0], Z(7, 7))) << name;
  for (std::size_t i = 0; i < z.size(); ++i) {
    OutputVector<Z> one;
    const SliceOrScalar<Z> v = SliceOrScalar<Z>::scalar(z[i]);
    kernel(nullptr, &v, 1, one);
    ASSERT_TRUE(bitwise_equal(out[i + 1], one[0]))
        << name << " at " << z[i] << ": slice " << out[i + 1] << ", broadcast " << one[0];
  }
}

TEST(Kernels, SliceMatchesBroadcast) {
  for (const Named& k : kernels) {
    check_slice_against_scalar<complex128>(k.k128, k.name);
    check_slice_against_scalar<complex64>(k.k64, k.name);
  }
}

TEST(Kernels, SqrtSliceRedoesOverflowingElements) {
  std::vector<complex128> z(37, complex128(3, 4));
  z[5] = complex128(1.5e308, 1.5e308);
  z[30] = complex128(-dmax, -dmax);
  OutputVector<complex128> out;
  const SliceOrScalar<complex128> op = SliceOrScalar<complex128>::slice(z.data(), z.size());
  EXPECT_TRUE(sqrt_kernel_complex128(nullptr, &op, z.size(), out));
  EXPECT_EQ(out[5], complex128(1.345607733249115e154, 5.5736897274590134e153));
  const ComplexParts<double> r = complex_sqrt(-dmax, -dmax);
  EXPECT_EQ(out[30], complex128(r.re, r.im));
  EXPECT_EQ(out[4], complex128(2, 1));
}

TEST(Kernels, CountZeroAppendsNothing) {
  for (const Named& k : kernels) {
    OutputVector<complex128> out;
    out.push_back(complex128(1, 2));
    const complex128 z(1, 1);
    const SliceOrScalar<complex128> slice = SliceOrScalar<complex128>::slice(&z, 1);
    EXPECT_TRUE(k.k128(nullptr, &slice, 0, out)) << k.name;
    const SliceOrScalar<complex128> scalar = SliceOrScalar<complex128>::scalar(complex128(inf, 0));
    EXPECT_TRUE(k.k128(nullptr, &scalar, 0, out)) << k.name;
    EXPECT_EQ(out.size(), 1u) << k.name;
  }
}

TEST(Kernels, NanFlag) {
  // One NaN result from an input without NaN parts makes the chunk false,
  // wherever it lies; NaN results at NaN inputs leave it true.
  std::vector<complex128> z(50, complex128(0.25, -0.5));
  z[20] = complex128(nan, 1);
  z[33] = complex128(2, nan);
  OutputVector<complex128> out;
  SliceOrScalar<complex128> op = SliceOrScalar<complex128>::slice(z.data(), z.size());
  EXPECT_TRUE(sqrt1mx2_kernel_complex128(nullptr, &op, z.size(), out));
  z[41] = complex128(inf, 0);  // sqrt1mx2(+inf + 0i) = NaN - inf i
  out.clear();
  EXPECT_FALSE(sqrt1mx2_kernel_complex128(nullptr, &op, z.size(), out));
  EXPECT_TRUE(std::isnan(out[41].real()) && out[41].imag() == -inf);
  // A broadcast value: false without a NaN part, true with one.
  for (std::size_t count : {1u, 5u}) {
    out.clear();
    op = SliceOrScalar<complex128>::scalar(complex128(1, inf));
    EXPECT_FALSE(tanh_kernel_complex128(nullptr, &op, count, out));
    out.clear();
    op = SliceOrScalar<complex128>::scalar(complex128(nan, inf));
    EXPECT_TRUE(tanh_kernel_complex128(nullptr, &op, count, out));
    OutputVector<complex64> out32;
    const SliceOrScalar<complex64> op32 = SliceOrScalar<complex64>::scalar(complex64(INFINITY, 0));
    EXPECT_FALSE(sqrtx2m1_kernel_complex64(nullptr, &op32, count, out32));
  }
  // The vectorised arcsin slices: NaN only at a NaN input keeps the flag,
  // huge elements are redone and stay finite, arcsin(+inf + i) = NaN + inf i
  // clears it.
  std::vector<complex128> w(40, complex128(0.5, 2));
  w[3] = complex128(nan, 0);
  w[17] = complex128(1.5e308, 1.5e308);
  op = SliceOrScalar<complex128>::slice(w.data(), w.size());
  out.clear();
  EXPECT_TRUE(arcsin_kernel_complex128(nullptr, &op, w.size(), out));
  EXPECT_NEAR(out[17].imag(), 710.6413945211142, 1e-12);
  w[29] = complex128(inf, 1);
  out.clear();
  EXPECT_FALSE(arcsin_kernel_complex128(nullptr, &op, w.size(), out));
  EXPECT_TRUE(std::isnan(out[29].real()) && out[29].imag() == inf);
  // arctan of i is a pole, not NaN.
  out.clear();
  op = SliceOrScalar<complex128>::scalar(complex128(0, 1));
  EXPECT_TRUE(arctan_kernel_complex128(nullptr, &op, 3, out));
  EXPECT_EQ(out[2].imag(), inf);
}

}  // namespace

// Kernels of sin, cos, tan, arcsin, arccos, arctan, arctan2, absolute, sign
// and angle: exact values and special cases, the operand cases and the flag.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include "slice/absolute_sign_angle.hpp"
#include "slice/inverse_trig.hpp"
#include "slice/trig.hpp"
#include "trig/trig_scalar.hpp"

namespace tembrolix {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float inff = std::numeric_limits<float>::infinity();
constexpr float nanf = std::numeric_limits<float>::quiet_NaN();

template <class T>
bool same(T a, T b) {
  if constexpr (std::is_same_v<T, complex64> || std::is_same_v<T, complex128>) {
    return same(a.real(), b.real()) && same(a.imag(), b.imag());
  } else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, float16>) {
    if (a != a && b != b) return true;  // NaN payloads are free
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  } else {
    return a == b;
  }
}

template <class In, class Out>
struct Run {
  std::vector<Out> values;
  bool flag;
};

template <class In, class Out>
Run<In, Out> run_slice(ElementKernel<In, Out> kernel, const std::type_identity_t<std::vector<In>>& xs) {
  OutputVector<Out> out;
  SliceOrScalar<In> operand = SliceOrScalar<In>::slice(xs.data(), xs.size());
  const bool flag = kernel(nullptr, &operand, xs.size(), out);
  return {std::vector<Out>(out.begin(), out.end()), flag};
}

template <class In, class Out>
Out one(ElementKernel<In, Out> kernel, std::type_identity_t<In> x) {
  return run_slice(kernel, std::vector<In>{x}).values.at(0);
}

template <class T>
T two(ElementKernel<T> kernel, std::type_identity_t<T> y, std::type_identity_t<T> x) {
  const SliceOrScalar<T> operands[2] = {SliceOrScalar<T>::scalar(y), SliceOrScalar<T>::scalar(x)};
  OutputVector<T> out;
  kernel(nullptr, operands, 1, out);
  return out[0];
}

template <class In, class Out>
bool flag_of(ElementKernel<In, Out> kernel, const std::type_identity_t<std::vector<In>>& xs) {
  return run_slice(kernel, xs).flag;
}

// ---------------------------------------------------------------------------
// Operand cases: a broadcast scalar gives the slice's results at every
// position, results follow what the output already holds, count 0 appends
// nothing and is true.

template <class In, class Out>
void check_unary_cases(ElementKernel<In, Out> kernel, const std::vector<In>& values) {
  const Run<In, Out> sliced = run_slice(kernel, values);
  ASSERT_EQ(sliced.values.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    OutputVector<Out> out;
    out.push_back(Out{});
    const SliceOrScalar<In> scalar = SliceOrScalar<In>::scalar(values[i]);
    const std::size_t count = 37;
    const bool flag = kernel(nullptr, &scalar, count, out);
    ASSERT_EQ(out.size(), count + 1);
    EXPECT_TRUE(same(out[0], Out{}));
    for (std::size_t k = 1; k <= count; ++k) EXPECT_TRUE(same(out[k], sliced.values[i])) << i;
    EXPECT_EQ(flag, flag_of(kernel, std::vector<In>{values[i]})) << i;
  }
  OutputVector<Out> empty;
  const SliceOrScalar<In> none = SliceOrScalar<In>::slice(values.data(), 0);
  EXPECT_TRUE(kernel(nullptr, &none, 0, empty));
  EXPECT_EQ(empty.size(), 0u);
}

template <class T>
std::vector<T> probe_values() {
  constexpr T i = std::numeric_limits<T>::infinity();
  constexpr T n = std::numeric_limits<T>::quiet_NaN();
  return {T(0),
          -T(0),
          T(0.5),
          -T(0.5),
          T(1),
          -T(1),
          T(2),
          T(0.3),
          T(-7.25),
          T(1e-30),
          T(1e30),
          T(3e6),
          std::numeric_limits<T>::denorm_min(),
          T(1048577),
          T(8388609),
          T(1e20),
          -T(1e20),
          i,
          -i,
          n};
}

TEST(TrigKernels, OperandCasesOfUnaryKernels) {
  check_unary_cases<double, double>(sin_kernel_float64, probe_values<double>());
  check_unary_cases<double, double>(cos_kernel_float64, probe_values<double>());
  check_unary_cases<double, double>(tan_kernel_float64, probe_values<double>());
  check_unary_cases<float, float>(sin_kernel_float32, probe_values<float>());
  check_unary_cases<float, float>(cos_kernel_float32, probe_values<float>());
  check_unary_cases<float, float>(tan_kernel_float32, probe_values<float>());
  check_unary_cases<double, double>(arcsin_kernel_float64, probe_values<double>());
  check_unary_cases<double, double>(arccos_kernel_float64, probe_values<double>());
  check_unary_cases<double, double>(arctan_kernel_float64, probe_values<double>());
  check_unary_cases<float, float>(arcsin_kernel_float32, probe_values<float>());
  check_unary_cases<float, float>(arccos_kernel_float32, probe_values<float>());
  check_unary_cases<float, float>(arctan_kernel_float32, probe_values<float>());
  check_unary_cases<double, double>(absolute_kernel_float64, probe_values<double>());
  check_unary_cases<double, double>(sign_kernel_float64, probe_values<double>());
  check_unary_cases<double, double>(angle_kernel_float64, probe_values<double>());
  check_unary_cases<float, float>(absolute_kernel_float32, probe_values<float>());
  check_unary_cases<float, float>(sign_kernel_float32, probe_values<float>());
  check_unary_cases<float, float>(angle_kernel_float32, probe_values<float>());
  std::vector<float16> halves;
  for (float v : probe_values<float>()) halves.push_back(static_cast<float16>(v));
  check_unary_cases<float16, float16>(sin_kernel_float16, halves);
  check_unary_cases<float16, float16>(cos_kernel_float16, halves);
  check_unary_cases<float16, float16>(tan_kernel_float16, halves);
  check_unary_cases<float16, float16>(arcsin_kernel_float16, halves);
  check_unary_cases<float16, float16>(angle_kernel_float16, halves);
  std::vector<complex128> zs;
  std::vector<complex64> zfs;
  for (double re : {0.0, -0.0, 3.0, -1e-310, 1.28e308, inf, -inf, nan})
    for (double im : {0.0, -0.0, -4.0, 1e300, inf, nan}) {
      zs.emplace_back(re, im);
      zfs.emplace_back(static_cast<float>(re), static_cast<float>(im));
    }
  check_unary_cases<complex128, double>(absolute_kernel_complex128, zs);
  check_unary_cases<complex128, double>(angle_kernel_complex128, zs);
  check_unary_cases<complex128, complex128>(sign_kernel_complex128, zs);
  check_unary_cases<complex64, float>(absolute_kernel_complex64, zfs);
  check_unary_cases<complex64, float>(angle_kernel_complex64, zfs);
  check_unary_cases<complex64, complex64>(sign_kernel_complex64, zfs);
}

// arctan2 over slice-slice, slice-scalar, scalar-slice and scalar-scalar:
// every case equals slice-slice with the scalar repeated, each operand in its
// role.
template <class T>
void check_binary_cases(ElementKernel<T> kernel) {
  const std::vector<T> ys = probe_values<T>();
  std::vector<T> xs(ys.rbegin(), ys.rend());
  const std::size_t n = ys.size();
  for (std::size_t j = 0; j < n; ++j) {
    const std::vector<T> y_rep(n, ys[j]);
    const std::vector<T> x_rep(n, xs[j]);
    auto slice = [n](const std::vector<T>& v) { return SliceOrScalar<T>::slice(v.data(), n); };
    const SliceOrScalar<T> full[2] = {slice(ys), slice(x_rep)};
    const SliceOrScalar<T> mixed[2] = {slice(ys), SliceOrScalar<T>::scalar(xs[j])};
    const SliceOrScalar<T> full2[2] = {slice(y_rep), slice(xs)};
    const SliceOrScalar<T> mixed2[2] = {SliceOrScalar<T>::scalar(ys[j]), slice(xs)};
    const SliceOrScalar<T> scalars[2] = {SliceOrScalar<T>::scalar(ys[j]), SliceOrScalar<T>::scalar(xs[j])};
    OutputVector<T> a, b, c, d, e;
    EXPECT_TRUE(kernel(nullptr, full, n, a));
    EXPECT_TRUE(kernel(nullptr, mixed, n, b));
    EXPECT_TRUE(kernel(nullptr, full2, n, c));
    EXPECT_TRUE(kernel(nullptr, mixed2, n, d));
    EXPECT_TRUE(kernel(nullptr, scalars, n, e));
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_TRUE(same(a[i], b[i])) << j << " " << i;
      EXPECT_TRUE(same(c[i], d[i])) << j << " " << i;
      EXPECT_TRUE(same(c[j], e[i])) << j << " " << i;
    }
  }
}

TEST(TrigKernels, OperandCasesOfArctan2) {
  check_binary_cases<double>(arctan2_kernel_float64);
  check_binary_cases<float>(arctan2_kernel_float32);
}

// ---------------------------------------------------------------------------
// sin, cos, tan

TEST(TrigKernels, SignedZerosInEveryType) {
  for (double z : {0.0, -0.0}) {
    EXPECT_TRUE(same(one(sin_kernel_float64, z), z));
    EXPECT_TRUE(same(one(tan_kernel_float64, z), z));
    EXPECT_TRUE(same(one(cos_kernel_float64, z), 1.0));
    const float zf = static_cast<float>(z);
    EXPECT_TRUE(same(one(sin_kernel_float32, zf), zf));
    EXPECT_TRUE(same(one(tan_kernel_float32, zf), zf));
    EXPECT_TRUE(same(one(cos_kernel_float32, zf), 1.0f));
    const float16 zh = static_cast<float16>(z);
    EXPECT_TRUE(same(one(sin_kernel_float16, zh), zh));
    EXPECT_TRUE(same(one(tan_kernel_float16, zh), zh));
    EXPECT_TRUE(same(one(cos_kernel_float16, zh), static_cast<float16>(1.0f)));
  }
}

TEST(TrigKernels, LargeArgumentsGoThroughExactReduction) {
  EXPECT_EQ(one(sin_kernel_float64, 1e22), -0.8522008497671888);
  EXPECT_EQ(one(cos_kernel_float64, 1e22), 0.5232147853951389);
  EXPECT_EQ(one(tan_kernel_float64, 1e22), -1.628778225606899);
  const struct {
    ElementKernel<double> k64;
    ElementKernel<float> k32;
    TrigMode mode;
  } kernels[] = {{sin_kernel_float64, sin_kernel_float32, trig_sine},
                 {cos_kernel_float64, cos_kernel_float32, trig_cosine},
                 {tan_kernel_float64, tan_kernel_float32, trig_tangent}};
  for (const auto& k : kernels) {
    for (double x : {8388609.0, -8388609.0, 1e300, -0x1.fffffffffffffp+1023})
      EXPECT_EQ(one(k.k64, x), trig_scalar(k.mode, x)) << x;
    for (float x : {1048577.0f, -1048577.0f, 3e38f}) EXPECT_EQ(one(k.k32, x), trig_scalar_float32(k.mode, x)) << x;
  }
}

// The fast formula and the exact reduction meet at the bound: both agree to
// about an ulp there, so the switch leaves no step in the function.
TEST(TrigKernels, FastFormulaAtTheBound) {
  const double at = one(sin_kernel_float64, 8388608.0);
  EXPECT_NEAR(at, trig_scalar(trig_sine, 8388608.0), 2e-16);
  const float atf = one(sin_kernel_float32, 1048576.0f);
  EXPECT_NEAR(atf, trig_scalar_float32(trig_sine, 1048576.0f), 1.2e-7f);
}

TEST(TrigKernels, OddAndEvenBelowAndAboveTheBound) {
  std::mt19937_64 rng(7);
  std::vector<double> xs;
  std::vector<float> xfs;
  for (int i = 0; i < 2000; ++i) {
    const double x =
        std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(rng), static_cast<int>(rng() % 90) - 30);
    xs.push_back(x);
    xfs.push_back(static_cast<float>(x));
  }
  std::vector<double> neg;
  std::vector<float> negf;
  for (double x : xs) neg.push_back(-x);
  for (float x : xfs) negf.push_back(-x);
  for (auto k : {sin_kernel_float64, tan_kernel_float64, cos_kernel_float64}) {
    const auto p = run_slice(k, xs).values;
    const auto m = run_slice(k, neg).values;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      if (k == cos_kernel_float64) {
        if (xs[i] > 8388608.0) {
          EXPECT_TRUE(same(p[i], m[i])) << xs[i];
        }
      } else {
        EXPECT_TRUE(same(p[i], -m[i])) << xs[i];
      }
    }
  }
  for (auto k : {sin_kernel_float32, tan_kernel_float32}) {
    const auto p = run_slice(k, xfs).values;
    const auto m = run_slice(k, negf).values;
    for (std::size_t i = 0; i < xfs.size(); ++i) EXPECT_TRUE(same(p[i], -m[i])) << xfs[i];
  }
}

// Infinity is the only failure; a NaN input is excused. A chunk mixing small,
// large and infinite arguments recomputes only the large ones.
TEST(TrigKernels, FlagAndMixedChunk) {
  const std::vector<double> mixed = {0.5, 1e22, inf, -3.0, 8388609.0, nan, -inf};
  for (auto [k, mode] : {std::pair{&sin_kernel_float64, trig_sine}, std::pair{&cos_kernel_float64, trig_cosine},
                         std::pair{&tan_kernel_float64, trig_tangent}}) {
    const auto r = run_slice(k, mixed);
    EXPECT_FALSE(r.flag);
    EXPECT_EQ(r.values[0], one(k, 0.5));
    EXPECT_EQ(r.values[1], trig_scalar(mode, 1e22));
    EXPECT_TRUE(std::isnan(r.values[2]));
    EXPECT_EQ(r.values[3], one(k, -3.0));
    EXPECT_EQ(r.values[4], trig_scalar(mode, 8388609.0));
    EXPECT_TRUE(std::isnan(r.values[5]));
    EXPECT_TRUE(std::isnan(r.values[6]));
    EXPECT_TRUE(flag_of(k, {0.5, nan, 1e300}));
    EXPECT_FALSE(flag_of(k, {inf}));
  }
  for (auto k : {sin_kernel_float32, cos_kernel_float32, tan_kernel_float32}) {
    EXPECT_FALSE(flag_of(k, {1.0f, -inff}));
    EXPECT_TRUE(flag_of(k, {nanf, 3e38f}));
  }
  for (auto k : {sin_kernel_float16, cos_kernel_float16, tan_kernel_float16}) {
    EXPECT_FALSE(flag_of(k, {static_cast<float16>(inff)}));
    EXPECT_TRUE(flag_of(k, {static_cast<float16>(nanf), static_cast<float16>(60000.0f)}));
  }
}

TEST(TrigKernels, BroadcastLargeScalarFillsEqualResults) {
  const SliceOrScalar<double> x = SliceOrScalar<double>::scalar(1e22);
  OutputVector<double> out;
  EXPECT_TRUE(sin_kernel_float64(nullptr, &x, chunk_size, out));
  ASSERT_EQ(out.size(), chunk_size);
  for (double v : out) EXPECT_EQ(v, -0.8522008497671888);
}

// ---------------------------------------------------------------------------
// arctan, arctan2, arcsin, arccos

constexpr double pio2 = 1.5707963267948966;
constexpr double pio2_up = 1.5707963267948968;
constexpr double pi = 3.141592653589793;
constexpr double pio4 = 0.7853981633974483;
constexpr double three_pio4 = 2.356194490192345;

struct Atan2Case {
  double y, x, want;
};

// The special table, float64; the sign of y goes to the result.
TEST(InverseTrigKernels, Arctan2SpecialValues) {
  const Atan2Case cases[] = {
      {0.0, 0.0, 0.0},           {0.0, 2.0, 0.0},         {0.0, -0.0, pi},         {0.0, -2.0, pi},
      {0.0, -inf, pi},           {3.0, inf, 0.0},         {3.0, -inf, pi},         {inf, 5.0, pio2},
      {inf, 0.0, pio2},          {inf, -5.0, pio2_up},    {inf, -0.0, pio2_up},    {3.0, 0.0, pio2},
      {3.0, -0.0, pio2_up},      {inf, inf, pio4},        {inf, -inf, three_pio4}, {5.0, 5.0, pio4},
      {1.0, 1.0, pio4},          {1.0, -1.0, three_pio4}, {1e-300, 1e300, 0.0},    {1e300, 1e-300, pio2},
      {1e300, -1e-300, pio2_up},
  };
  for (const Atan2Case& c : cases) {
    EXPECT_TRUE(same(two(arctan2_kernel_float64, c.y, c.x), c.want)) << c.y << " " << c.x;
    EXPECT_TRUE(same(two(arctan2_kernel_float64, -c.y, c.x), -c.want)) << -c.y << " " << c.x;
  }
  EXPECT_EQ(two(arctan2_kernel_float32, inff, -1.0f), std::bit_cast<float>(0x3FC90FDAu));
  EXPECT_EQ(two(arctan2_kernel_float32, inff, -inff), std::bit_cast<float>(0x4016CBE4u));
  EXPECT_EQ(two(arctan2_kernel_float32, 1.0f, 0.0f), 1.5707964f);
  EXPECT_EQ(two(arctan2_kernel_float32, -0.0f, -0.0f), -3.1415927f);
  EXPECT_EQ(two(arctan2_kernel_float16, static_cast<float16>(0.0f), static_cast<float16>(-0.0f)),
            static_cast<float16>(3.140625f));
}

// Every NaN operand gives NaN, a NaN ordinate beside a zero abscissa too; the
// kernel is always true.
TEST(InverseTrigKernels, Arctan2NaN) {
  for (double y : {nan, -nan, 1.0, 0.0, inf})
    for (double x : {nan, 0.0, -0.0, 1.0, -inf}) {
      if (!(std::isnan(y) || std::isnan(x))) continue;
      EXPECT_TRUE(std::isnan(two(arctan2_kernel_float64, y, x))) << y << " " << x;
      EXPECT_TRUE(std::isnan(two(arctan2_kernel_float32, static_cast<float>(y), static_cast<float>(x))));
    }
  const std::vector<double> ys = {nan, 1.0};
  const std::vector<double> xs = {0.0, nan};
  const SliceOrScalar<double> ops[2] = {SliceOrScalar<double>::slice(ys.data(), 2),
                                        SliceOrScalar<double>::slice(xs.data(), 2)};
  OutputVector<double> out;
  EXPECT_TRUE(arctan2_kernel_float64(nullptr, ops, 2, out));
}

TEST(InverseTrigKernels, ArctanValuesAndBranchBoundaries) {
  EXPECT_TRUE(same(one(arctan_kernel_float64, -0.0), -0.0));
  EXPECT_EQ(one(arctan_kernel_float64, inf), pio2);
  EXPECT_EQ(one(arctan_kernel_float64, -inf), -pio2);
  EXPECT_EQ(one(arctan_kernel_float32, inff), 1.5707964f);
  EXPECT_TRUE(std::isnan(one(arctan_kernel_float64, nan)));
  // At each threshold the lower branch is taken; the function stays
  // monotone across it.
  for (double t : {0x1.3504f333f9de6p+1, 0x1.a827999fcef32p-2}) {
    const double below = one(arctan_kernel_float64, std::nextafter(t, 0.0));
    const double at = one(arctan_kernel_float64, t);
    const double above = one(arctan_kernel_float64, std::nextafter(t, inf));
    EXPECT_LE(below, at);
    EXPECT_LE(at, above);
    EXPECT_NEAR(at, std::atan(t), 2.3e-16 * at);
  }
  EXPECT_EQ(one(arctan_kernel_float64, 1.0), pio4);
}

TEST(InverseTrigKernels, ArcsinArccosValues) {
  EXPECT_EQ(one(arcsin_kernel_float64, 1.0), pio2);
  EXPECT_EQ(one(arcsin_kernel_float64, -1.0), -pio2);
  EXPECT_TRUE(same(one(arcsin_kernel_float64, -0.0), -0.0));
  EXPECT_TRUE(same(one(arccos_kernel_float64, 1.0), 0.0));
  EXPECT_EQ(one(arccos_kernel_float64, -1.0), pi);
  EXPECT_EQ(one(arccos_kernel_float64, 0.0), pio2);
  EXPECT_EQ(one(arccos_kernel_float64, -0.0), pio2);
  EXPECT_EQ(one(arcsin_kernel_float32, 1.0f), 1.5707964f);
  EXPECT_EQ(one(arccos_kernel_float32, -1.0f), 3.1415927f);
  // +-0.5 is on the polynomial branch: arcsin(0.5) = 0.5 + 0.5 * 0.25 * Q(0.25).
  EXPECT_NEAR(one(arcsin_kernel_float64, 0.5), 0.5235987755982989, 1.2e-16);
  EXPECT_NEAR(one(arccos_kernel_float64, -0.5), 2.0943951023931957, 4.5e-16);
}

TEST(InverseTrigKernels, ArcsinArccosNaNRule) {
  EXPECT_FALSE(flag_of(arcsin_kernel_float32, {0.25f, 1.0000001f}));
  EXPECT_FALSE(flag_of(arccos_kernel_float64, {-1.0 - 0x1p-52}));
  EXPECT_FALSE(flag_of(arcsin_kernel_float64, {inf}));
  EXPECT_TRUE(flag_of(arccos_kernel_float64, {nan, 0.75}));
  EXPECT_TRUE(std::isnan(one(arccos_kernel_float64, nan)));
  EXPECT_TRUE(std::isnan(one(arcsin_kernel_float64, -inf)));
  EXPECT_FALSE(flag_of(arcsin_kernel_float16, {static_cast<float16>(2.0f)}));
  EXPECT_TRUE(flag_of(arccos_kernel_float16, {static_cast<float16>(nanf)}));
}

// ---------------------------------------------------------------------------
// absolute, sign, angle

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(AbsoluteSignAngle, RealValues) {
  const double negative_nan = std::bit_cast<double>(0xFFF8000000000123u);
  EXPECT_EQ(bits(one(absolute_kernel_float64, -0.0)), bits(0.0));
  EXPECT_EQ(bits(one(absolute_kernel_float64, negative_nan)), 0x7FF8000000000123u);
  EXPECT_EQ(one(absolute_kernel_float64, -inf), inf);

  EXPECT_EQ(bits(one(sign_kernel_float64, -0.0)), bits(-0.0));
  EXPECT_EQ(bits(one(sign_kernel_float64, negative_nan)), 0x7FF8000000000000u);
  EXPECT_EQ(bits(one(sign_kernel_float32, -nanf)), 0x7FC00000u);
  EXPECT_EQ(one(sign_kernel_float64, -inf), -1.0);
  EXPECT_EQ(one(sign_kernel_float64, 5e-324), 1.0);
  EXPECT_EQ(one(sign_kernel_float64, -7.0), -1.0);

  EXPECT_EQ(one(angle_kernel_float64, -0.0), pi);
  EXPECT_EQ(bits(one(angle_kernel_float64, 0.0)), bits(0.0));
  EXPECT_EQ(one(angle_kernel_float64, -inf), pi);
  EXPECT_EQ(bits(one(angle_kernel_float32, -1.0f)), 0x40490FDBu);
  EXPECT_EQ(bits(one(angle_kernel_float64, negative_nan)) >> 63, 0u);
  EXPECT_TRUE(std::isnan(one(angle_kernel_float64, negative_nan)));
  EXPECT_EQ(one(angle_kernel_float16, static_cast<float16>(-2.0f)), static_cast<float16>(3.140625f));
}

TEST(AbsoluteSignAngle, ComplexAbsolute) {
  EXPECT_EQ(one(absolute_kernel_complex128, {inf, nan}), inf);
  EXPECT_EQ(one(absolute_kernel_complex128, {nan, -inf}), inf);
  EXPECT_TRUE(std::isnan(one(absolute_kernel_complex128, {nan, 0.0})));
  EXPECT_TRUE(std::isnan(one(absolute_kernel_complex128, {0.0, nan})));
  EXPECT_EQ(one(absolute_kernel_complex128, {3e-320, 4e-320}), 5e-320);
  EXPECT_EQ(one(absolute_kernel_complex128, {1e308, 1e308}), 1.4142135623730951e308);
  EXPECT_EQ(one(absolute_kernel_complex128, {-3.0, 4.0}), 5.0);
  EXPECT_EQ(one(absolute_kernel_complex64, {3e38f, 3e38f}), inff);
  EXPECT_EQ(one(absolute_kernel_complex64, {-3.0f, -4.0f}), 5.0f);
  EXPECT_EQ(one(absolute_kernel_complex64, {3e-45f, 4e-45f}), 5.605194e-45f);
}

TEST(AbsoluteSignAngle, ComplexAngle) {
  EXPECT_EQ(one(angle_kernel_complex128, {-0.0, -0.0}), -pi);
  EXPECT_EQ(bits(one(angle_kernel_complex128, {0.0, -0.0})), bits(-0.0));
  EXPECT_EQ(one(angle_kernel_complex128, {-inf, inf}), three_pio4);
  EXPECT_EQ(one(angle_kernel_complex128, {inf, -inf}), -pio4);
  EXPECT_EQ(one(angle_kernel_complex128, {-1e-300, 1.0}), pio2_up);
  EXPECT_TRUE(std::isnan(one(angle_kernel_complex128, {nan, 1.0})));
  EXPECT_TRUE(std::isnan(one(angle_kernel_complex128, {0.0, nan})));
  EXPECT_TRUE(std::isnan(one(angle_kernel_complex128, {-0.0, nan})));
  EXPECT_TRUE(std::isnan(one(angle_kernel_complex64, {-0.0f, nanf})));
  EXPECT_EQ(one(angle_kernel_complex64, {-1.0f, 0.0f}), 3.1415927f);
  // The same computation as arctan2(im, re).
  for (double re : {2.0, -0.5, 1e-200})
    for (double im : {3.0, -1e10, 0.0})
      EXPECT_EQ(one(angle_kernel_complex128, {re, im}), two(arctan2_kernel_float64, im, re));
}

struct SignCase {
  complex128 z, want;
};

TEST(AbsoluteSignAngle, ComplexSign) {
  const double r2 = 0.7071067811865475;  // 1/sqrt(2) as the kernel's division gives it
  const SignCase cases[] = {
      {{0.0, -0.0}, {0.0, -0.0}},
      {{-0.0, 0.0}, {-0.0, 0.0}},
      {{inf, 2.0}, {1.0, 0.0}},
      {{-inf, -inf}, {-r2, -r2}},
      {{inf, inf}, {r2, r2}},
      {{inf, nan}, {1.0, 0.0}},
      {{1e-310, 0.0}, {1.0, 0.0}},
      {{3.0, -4.0}, {0.6, -0.8}},
      // A huge z has modulus 1 although |z| overflows.
      {{1.28e308, 1.28e308}, {r2, r2}},
      {{-1.7e308, 1.0e308}, {-0.8619342151577696, 0.5070201265633939}},
  };
  for (const SignCase& c : cases) {
    const complex128 got = one(sign_kernel_complex128, c.z);
    EXPECT_NEAR(got.real(), c.want.real(), 1.2e-16) << c.z.real() << " " << c.z.imag();
    EXPECT_NEAR(got.imag(), c.want.imag(), 1.2e-16) << c.z.real() << " " << c.z.imag();
    EXPECT_EQ(std::signbit(got.real()), std::signbit(c.want.real()));
    EXPECT_EQ(std::signbit(got.imag()), std::signbit(c.want.imag()));
  }
  const complex128 nan_in = one(sign_kernel_complex128, {nan, 1.0});
  EXPECT_TRUE(std::isnan(nan_in.real()) && std::isnan(nan_in.imag()));
  EXPECT_TRUE(flag_of(sign_kernel_complex128, {{nan, 1.0}, {1.0, nan}, {inf, nan}}));

  const complex64 huge = one(sign_kernel_complex64, {3e38f, 3e38f});
  EXPECT_EQ(huge, complex64(0.70710677f, 0.70710677f));
  EXPECT_EQ(one(sign_kernel_complex64, {3.0f, 4.0f}), complex64(0.6f, 0.8f));
  EXPECT_EQ(one(sign_kernel_complex64, {-inff, 5.0f}), complex64(-1.0f, 0.0f));
  const complex64 zero = one(sign_kernel_complex64, {-0.0f, -0.0f});
  EXPECT_TRUE(std::signbit(zero.real()) && std::signbit(zero.imag()));
}

// float16 absolute works on the bits; over every float16 value, as a slice
// and as a scalar, it matches the float32 round trip bit for bit (a
// signalling NaN comes out quiet in both).
TEST(AbsoluteSignAngle, Float16BitsMatchTheFloat32RoundTrip) {
  std::vector<float16> all(1 << 16);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto b = static_cast<std::uint16_t>(i);
    std::memcpy(&all[i], &b, sizeof b);
  }
  for (std::size_t start = 0; start < all.size(); start += chunk_size) {
    const auto slice = SliceOrScalar<float16>::slice(all.data() + start, chunk_size);
    OutputVector<float16> direct(chunk_size), round_trip(chunk_size);
    EXPECT_TRUE(absolute_kernel_float16(nullptr, &slice, chunk_size, direct));
    EXPECT_TRUE(absolute_float16_driver(&slice, chunk_size, round_trip, nullptr));
    ASSERT_EQ(direct.size(), chunk_size);
    ASSERT_EQ(std::memcmp(direct.data(), round_trip.data(), chunk_size * sizeof(float16)), 0) << start;
  }
  for (const std::uint16_t b : {0x8000u, 0xfc00u, 0xfc01u, 0x7d00u, 0xffffu, 0x83ffu}) {
    float16 v;
    std::memcpy(&v, &b, sizeof b);
    const auto scalar = SliceOrScalar<float16>::scalar(v);
    OutputVector<float16> direct(3), round_trip(3);
    absolute_kernel_float16(nullptr, &scalar, 3, direct);
    absolute_float16_driver(&scalar, 3, round_trip, nullptr);
    EXPECT_EQ(std::memcmp(direct.data(), round_trip.data(), 3 * sizeof(float16)), 0) << b;
  }
}

}  // namespace
}  // namespace tembrolix

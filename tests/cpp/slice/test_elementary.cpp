// Exact values, special cases, operand cases and flags of the exponential,
// logarithm, hyperbolic, root, power and root kernels.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "slice/exp_log.hpp"
#include "slice/hyperbolic.hpp"
#include "slice/power.hpp"
#include "slice/roots.hpp"

using namespace tembrolix;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double dmax = std::numeric_limits<double>::max();
constexpr double dmin_sub = std::numeric_limits<double>::denorm_min();
constexpr float finf = std::numeric_limits<float>::infinity();
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();

template <class T>
using Unary = bool (*)(const void*, const SliceOrScalar<T>*, std::size_t, OutputVector<T>&);

template <class T>
struct Result {
  std::vector<T> values;
  bool flag;
};

template <class T>
Result<T> run(Unary<T> kernel, const std::vector<SliceOrScalar<T>>& operands, std::size_t count) {
  OutputVector<T> out;
  bool flag = kernel(nullptr, operands.data(), count, out);
  EXPECT_EQ(out.size(), count);
  return {std::vector<T>(out.begin(), out.end()), flag};
}

template <class T>
Result<T> run_slice(Unary<T> kernel, const std::vector<T>& x) {
  return run(kernel, {SliceOrScalar<T>::slice(x.data(), x.size())}, x.size());
}

template <class T>
Result<T> run_slices(Unary<T> kernel, const std::vector<T>& x, const std::vector<T>& y) {
  return run(kernel, {SliceOrScalar<T>::slice(x.data(), x.size()), SliceOrScalar<T>::slice(y.data(), y.size())},
             x.size());
}

// Same value: bit for bit, except that any NaN matches any NaN (where a
// NaN's sign is fixed, the tests check it on their own).
template <class T>
bool same(T a, T b) {
  if (a != a || b != b) return a != a && b != b;
  return to_bits(a) == to_bits(b);
}

bool same16(float16 a, float16 b) {
  if (a != a || b != b) return a != a && b != b;
  return std::bit_cast<std::uint16_t>(a) == std::bit_cast<std::uint16_t>(b);
}

template <class T>
std::string show(T v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g (%a)", static_cast<double>(v), static_cast<double>(v));
  return buffer;
}

// ---------------------------------------------------------------------------
// Exact values of single elements.

template <class T>
struct UnaryCase {
  const char* name;
  Unary<T> kernel;
  T x;
  T expected;
  bool flag;
};

// Each case runs as a one-element slice and as a broadcast value over 5
// positions; both must give the expected value and flag.
template <class T>
void check_unary_cases(const std::vector<UnaryCase<T>>& cases) {
  for (const UnaryCase<T>& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + show(c.x) + ")");
    Result<T> slice = run_slice(c.kernel, std::vector<T>{c.x});
    EXPECT_TRUE(same(slice.values[0], c.expected)) << "got " << show(slice.values[0]) << " want " << show(c.expected);
    EXPECT_EQ(slice.flag, c.flag);
    Result<T> scalar = run(c.kernel, {SliceOrScalar<T>::scalar(c.x)}, 5);
    for (T v : scalar.values) EXPECT_TRUE(same(v, c.expected)) << "broadcast got " << show(v);
    EXPECT_EQ(scalar.flag, c.flag);
  }
}

TEST(Elementary, ExpLogFloat64) {
  check_unary_cases<double>({
      {"exp", exp_kernel_float64, 0.0, 1.0, true},
      {"exp", exp_kernel_float64, -0.0, 1.0, true},
      {"exp", exp_kernel_float64, 1.0, 2.718281828459045, true},
      {"exp", exp_kernel_float64, inf, inf, true},
      {"exp", exp_kernel_float64, -inf, 0.0, true},
      {"exp", exp_kernel_float64, nan, nan, true},
      {"exp", exp_kernel_float64, 710.0, inf, true},
      {"exp", exp_kernel_float64, -745.0, dmin_sub, true},
      {"exp", exp_kernel_float64, -746.0, 0.0, true},
      {"expm1", expm1_kernel_float64, 0.0, 0.0, true},
      {"expm1", expm1_kernel_float64, -0.0, -0.0, true},
      {"expm1", expm1_kernel_float64, 1e-10, 1.00000000005e-10, true},
      {"expm1", expm1_kernel_float64, -inf, -1.0, true},
      {"expm1", expm1_kernel_float64, -39.0, -1.0, true},
      {"expm1", expm1_kernel_float64, -37.0, -0.9999999999999999, true},
      {"expm1", expm1_kernel_float64, inf, inf, true},
      {"expm1", expm1_kernel_float64, 710.0, inf, true},
      {"log", log_kernel_float64, 0.0, -inf, true},
      {"log", log_kernel_float64, -0.0, -inf, true},
      {"log", log_kernel_float64, -1.0, nan, false},
      {"log", log_kernel_float64, -inf, nan, false},
      {"log", log_kernel_float64, nan, nan, true},
      {"log", log_kernel_float64, inf, inf, true},
      {"log", log_kernel_float64, 1.0, 0.0, true},
      {"log", log_kernel_float64, 2.0, 0.6931471805599453, true},
      {"log", log_kernel_float64, dmin_sub, -744.4400719213812, true},
      {"log2", log2_kernel_float64, 0x1p-1074, -1074.0, true},
      {"log2", log2_kernel_float64, 0x1p-1022, -1022.0, true},
      {"log2", log2_kernel_float64, 1024.0, 10.0, true},
      {"log2", log2_kernel_float64, 0x1p1023, 1023.0, true},
      {"log2", log2_kernel_float64, dmax, 1024.0, true},
      {"log2", log2_kernel_float64, -2.0, nan, false},
      {"log10", log10_kernel_float64, 10.0, 1.0, true},
      {"log10", log10_kernel_float64, 1000.0, 3.0, true},
      {"log10", log10_kernel_float64, 1e-300, -300.0, true},
      {"log1p", log1p_kernel_float64, -0.0, -0.0, true},
      {"log1p", log1p_kernel_float64, 0.0, 0.0, true},
      {"log1p", log1p_kernel_float64, 1e-20, 1e-20, true},
      {"log1p", log1p_kernel_float64, -1.0, -inf, true},
      {"log1p", log1p_kernel_float64, -2.0, nan, false},
      {"log1p", log1p_kernel_float64, -inf, nan, false},
      {"log1p", log1p_kernel_float64, inf, inf, true},
      {"log1p", log1p_kernel_float64, 1.0, 0.6931471805599453, true},
      {"log1p", log1p_kernel_float64, nan, nan, true},
  });
}

TEST(Elementary, ExpLogFloat32) {
  check_unary_cases<float>({
      {"exp", exp_kernel_float32, 0.0f, 1.0f, true},
      {"exp", exp_kernel_float32, 89.0f, finf, true},
      {"exp", exp_kernel_float32, -103.0f, 0x1p-149f, true},
      {"exp", exp_kernel_float32, -104.0f, 0.0f, true},
      {"exp", exp_kernel_float32, -finf, 0.0f, true},
      {"expm1", expm1_kernel_float32, -17.0f, -1.0f, true},
      {"expm1", expm1_kernel_float32, -0.0f, -0.0f, true},
      {"expm1", expm1_kernel_float32, finf, finf, true},
      {"log", log_kernel_float32, -1.0f, fnan, false},
      {"log", log_kernel_float32, 0.0f, -finf, true},
      {"log", log_kernel_float32, 1.0f, 0.0f, true},
      {"log10", log10_kernel_float32, 1000.0f, 3.0000002f, true},
      {"log2", log2_kernel_float32, 0x1p-149f, -149.0f, true},
      {"log1p", log1p_kernel_float32, -1.0f, -finf, true},
      {"log1p", log1p_kernel_float32, -0.0f, -0.0f, true},
      {"log1p", log1p_kernel_float32, -2.0f, fnan, false},
  });
}

TEST(Elementary, HyperbolicFloat64) {
  check_unary_cases<double>({
      {"sinh", sinh_kernel_float64, 0.0, 0.0, true},
      {"sinh", sinh_kernel_float64, -0.0, -0.0, true},
      {"sinh", sinh_kernel_float64, 1e-8, 1e-8, true},
      {"sinh", sinh_kernel_float64, inf, inf, true},
      {"sinh", sinh_kernel_float64, -inf, -inf, true},
      {"sinh", sinh_kernel_float64, 710.0, 1.1169973830808555e308, true},
      {"sinh", sinh_kernel_float64, 710.5, inf, true},
      {"sinh", sinh_kernel_float64, dmin_sub, 0.0, true},
      {"cosh", cosh_kernel_float64, 0.0, 1.0, true},
      {"cosh", cosh_kernel_float64, -0.0, 1.0, true},
      {"cosh", cosh_kernel_float64, -inf, inf, true},
      {"cosh", cosh_kernel_float64, nan, nan, true},
      {"cosh", cosh_kernel_float64, 1.0, 1.5430806348152437, true},
      {"tanh", tanh_kernel_float64, -0.0, -0.0, true},
      {"tanh", tanh_kernel_float64, inf, 1.0, true},
      {"tanh", tanh_kernel_float64, -inf, -1.0, true},
      {"tanh", tanh_kernel_float64, 19.0, 0.9999999999999999, true},
      {"tanh", tanh_kernel_float64, 20.0, 1.0, true},
      {"tanh", tanh_kernel_float64, nan, nan, true},
      {"arcsinh", arcsinh_kernel_float64, -0.0, -0.0, true},
      {"arcsinh", arcsinh_kernel_float64, 1e-300, 1e-300, true},
      {"arcsinh", arcsinh_kernel_float64, -inf, -inf, true},
      {"arcsinh", arcsinh_kernel_float64, 1.0, 0.8813735870195429, true},
      {"arcsinh", arcsinh_kernel_float64, 0x1p52, 36.7368005696771, true},
      {"arcsinh", arcsinh_kernel_float64, 0x1p53, 37.42994775023705, true},
      {"arcsinh", arcsinh_kernel_float64, dmax, 710.475860073944, true},
      {"arcsinh", arcsinh_kernel_float64, dmin_sub, 0.0, true},
      {"arccosh", arccosh_kernel_float64, 1.0, 0.0, true},
      {"arccosh", arccosh_kernel_float64, 1.25, 0.6931471805599453, true},
      {"arccosh", arccosh_kernel_float64, inf, inf, true},
      {"arccosh", arccosh_kernel_float64, 0.5, nan, false},
      {"arccosh", arccosh_kernel_float64, -1.0, nan, false},
      {"arccosh", arccosh_kernel_float64, -inf, nan, false},
      {"arccosh", arccosh_kernel_float64, nan, nan, true},
      {"arctanh", arctanh_kernel_float64, -0.0, -0.0, true},
      {"arctanh", arctanh_kernel_float64, 1.0, inf, true},
      {"arctanh", arctanh_kernel_float64, -1.0, -inf, true},
      {"arctanh", arctanh_kernel_float64, 1.5, nan, false},
      {"arctanh", arctanh_kernel_float64, -2.0, -nan, false},
      {"arctanh", arctanh_kernel_float64, 0.5, 0.5493061443340549, true},
      {"arctanh", arctanh_kernel_float64, dmin_sub, dmin_sub, true},
  });
}

TEST(Elementary, HyperbolicFloat32) {
  check_unary_cases<float>({
      {"sinh", sinh_kernel_float32, 89.0f, 2.2448064e38f, true},
      {"sinh", sinh_kernel_float32, 89.5f, finf, true},
      {"tanh", tanh_kernel_float32, 8.0f, 0.99999976f, true},
      {"tanh", tanh_kernel_float32, 9.0f, 1.0f, true},
      {"arccosh", arccosh_kernel_float32, 1.0f, 0.0f, true},
      {"arctanh", arctanh_kernel_float32, -1.0f, -finf, true},
  });
}

TEST(Elementary, RootsFloat64) {
  check_unary_cases<double>({
      {"sqrt", sqrt_kernel_float64, -0.0, -0.0, true},
      {"sqrt", sqrt_kernel_float64, inf, inf, true},
      {"sqrt", sqrt_kernel_float64, -1.0, -nan, false},
      {"sqrt", sqrt_kernel_float64, -inf, -nan, false},
      {"sqrt", sqrt_kernel_float64, nan, nan, true},
      {"cbrt", cbrt_kernel_float64, -0.0, -0.0, true},
      {"cbrt", cbrt_kernel_float64, -inf, -inf, true},
      {"cbrt", cbrt_kernel_float64, nan, nan, true},
      {"cbrt", cbrt_kernel_float64, -8.0, -2.0, true},
      {"cbrt", cbrt_kernel_float64, 2.0, 1.2599210498948732, true},
      {"cbrt", cbrt_kernel_float64, 0.001, 0.1, true},
      {"cbrt", cbrt_kernel_float64, 1e-300, 1e-100, true},
      {"cbrt", cbrt_kernel_float64, dmin_sub, 1.7031839360032603e-108, true},
      {"sqrt1px2", sqrt1px2_kernel_float64, 0.0, 1.0, true},
      {"sqrt1px2", sqrt1px2_kernel_float64, -1.0, 1.4142135623730951, true},
      {"sqrt1px2", sqrt1px2_kernel_float64, 1e200, 1e200, true},
      {"sqrt1px2", sqrt1px2_kernel_float64, dmax, dmax, true},
      {"sqrt1px2", sqrt1px2_kernel_float64, -inf, inf, true},
      {"sqrt1px2", sqrt1px2_kernel_float64, nan, nan, true},
      {"sqrt1mx2", sqrt1mx2_kernel_float64, -1.0, 0.0, true},
      {"sqrt1mx2", sqrt1mx2_kernel_float64, 0.5, 0.8660254037844386, true},
      {"sqrt1mx2", sqrt1mx2_kernel_float64, 1e-8, 0.9999999999999999, true},
      {"sqrt1mx2", sqrt1mx2_kernel_float64, 2.0, -nan, false},
      {"sqrt1mx2", sqrt1mx2_kernel_float64, inf, nan, false},
      {"sqrtx2m1", sqrtx2m1_kernel_float64, 1.0, 0.0, true},
      {"sqrtx2m1", sqrtx2m1_kernel_float64, -1.0, -0.0, true},
      {"sqrtx2m1", sqrtx2m1_kernel_float64, -inf, -inf, true},
      {"sqrtx2m1", sqrtx2m1_kernel_float64, 1e200, 1e200, true},
      {"sqrtx2m1", sqrtx2m1_kernel_float64, -1e200, -1e200, true},
      {"sqrtx2m1", sqrtx2m1_kernel_float64, 0.5, nan, false},
      {"sqrtx2m1", sqrtx2m1_kernel_float64, -0.0, -nan, false},
  });
}

TEST(Elementary, CbrtOfCubes) {
  for (int n = 1; n < 2000; ++n) {
    const double c = static_cast<double>(n) * n * n;
    Result<double> r = run_slice<double>(cbrt_kernel_float64, {c, -c});
    EXPECT_EQ(r.values[0], n) << n;
    EXPECT_EQ(r.values[1], -n) << n;
    if (c < 0x1p24) {
      Result<float> rf = run_slice<float>(cbrt_kernel_float32, {static_cast<float>(c)});
      EXPECT_EQ(rf.values[0], static_cast<float>(n)) << n;
    }
  }
  Result<float> two = run_slice<float>(cbrt_kernel_float32, {2.0f, -0.0f, -finf});
  EXPECT_EQ(two.values[0], 1.2599211f);
  EXPECT_TRUE(same(two.values[1], -0.0f));
  EXPECT_EQ(two.values[2], -finf);
}

// ---------------------------------------------------------------------------
// Binary kernels.

template <class T>
struct BinaryCase {
  const char* name;
  Unary<T> kernel;
  T x;
  T y;
  T expected;
  bool flag;
};

// Each case as slices, and in the three broadcast cases over 3 positions.
template <class T>
void check_binary_cases(const std::vector<BinaryCase<T>>& cases) {
  for (const BinaryCase<T>& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + show(c.x) + ", " + show(c.y) + ")");
    const std::vector<T> xs(3, c.x), ys(3, c.y);
    const std::vector<std::vector<SliceOrScalar<T>>> forms = {
        {SliceOrScalar<T>::slice(xs.data(), 3), SliceOrScalar<T>::slice(ys.data(), 3)},
        {SliceOrScalar<T>::slice(xs.data(), 3), SliceOrScalar<T>::scalar(c.y)},
        {SliceOrScalar<T>::scalar(c.x), SliceOrScalar<T>::slice(ys.data(), 3)},
        {SliceOrScalar<T>::scalar(c.x), SliceOrScalar<T>::scalar(c.y)},
    };
    for (const auto& operands : forms) {
      Result<T> r = run(c.kernel, operands, 3);
      for (T v : r.values) EXPECT_TRUE(same(v, c.expected)) << "got " << show(v) << " want " << show(c.expected);
      EXPECT_EQ(r.flag, c.flag);
    }
  }
}

TEST(Elementary, PowerFloat64) {
  check_binary_cases<double>({
      {"power", power_kernel_float64, nan, 0.0, 1.0, true},
      {"power", power_kernel_float64, 1.0, nan, 1.0, true},
      {"power", power_kernel_float64, -1.0, inf, 1.0, true},
      {"power", power_kernel_float64, -1.0, -inf, 1.0, true},
      {"power", power_kernel_float64, -8.0, 1.0 / 3.0, nan, false},
      {"power", power_kernel_float64, -2.0, 3.0, -8.0, true},
      {"power", power_kernel_float64, -2.0, 2.0, 4.0, true},
      {"power", power_kernel_float64, -0.0, -1.0, -inf, true},
      {"power", power_kernel_float64, 0.0, -1.0, inf, true},
      {"power", power_kernel_float64, 0.0, -2.0, inf, true},
      {"power", power_kernel_float64, -0.0, 3.0, -0.0, true},
      {"power", power_kernel_float64, -0.0, 0.5, 0.0, true},
      {"power", power_kernel_float64, 0.0, -inf, inf, true},
      {"power", power_kernel_float64, -inf, -3.0, -0.0, true},
      {"power", power_kernel_float64, -inf, 0.5, inf, true},
      {"power", power_kernel_float64, 2.0, 1024.0, inf, true},
      {"power", power_kernel_float64, 2.0, -1075.0, 0.0, true},
      {"power", power_kernel_float64, 2.0, -1074.0, dmin_sub, true},
      {"power", power_kernel_float64, 2.0, 1023.0, 8.98846567431158e+307, true},
      {"power", power_kernel_float64, dmin_sub, 0.5, 2.2227587494850775e-162, true},
      {"power", power_kernel_float64, 2.0, 0.5, 1.4142135623730951, true},
      {"power", power_kernel_float64, 10.0, 22.0, 1e22, true},
      {"power", power_kernel_float64, 2.0, 738.0, 1.4458951468586074e+222, true},
      {"power", power_kernel_float64, 2.0, 739.0, 2.891790293717215e+222, true},
      {"power", power_kernel_float64, nan, 1.0, nan, true},
      {"power", power_kernel_float64, -3.0, nan, nan, true},
      {"power", power_kernel_float64, 10.0, 400.0, inf, true},
      {"root", root_kernel_float64, 3.0, -8.0, -2.0, true},
      {"root", root_kernel_float64, 2.0, -4.0, nan, false},
      {"root", root_kernel_float64, 2.0, -0.0, 0.0, true},
      {"root", root_kernel_float64, 3.0, -0.0, -0.0, true},
      {"root", root_kernel_float64, -3.0, 0.0, inf, true},
      {"root", root_kernel_float64, 2.0, -inf, inf, true},
      {"root", root_kernel_float64, 3.0, -inf, -inf, true},
      {"root", root_kernel_float64, 0.0, 5.0, nan, false},
      {"root", root_kernel_float64, inf, 5.0, nan, false},
      {"root", root_kernel_float64, nan, 5.0, nan, true},
      {"root", root_kernel_float64, 3.0, 1e-300, 1e-100, true},
      {"root", root_kernel_float64, 10.0, 1e10, 10.0, true},
      {"root", root_kernel_float64, 0.5, 4.0, 16.0, true},
      {"root", root_kernel_float64, 7.0, 1.0, 1.0, true},
      {"hypot", hypot_kernel_float64, 3.0, 4.0, 5.0, true},
      {"hypot", hypot_kernel_float64, -3.0, 4.0, 5.0, true},
      {"hypot", hypot_kernel_float64, -0.0, -0.0, 0.0, true},
      {"hypot", hypot_kernel_float64, inf, nan, inf, true},
      {"hypot", hypot_kernel_float64, nan, -inf, inf, true},
      {"hypot", hypot_kernel_float64, nan, 1.0, nan, true},
      {"hypot", hypot_kernel_float64, 1e308, 1e308, 1.4142135623730951e308, true},
      {"hypot", hypot_kernel_float64, dmax, dmax, inf, true},
      {"hypot", hypot_kernel_float64, dmin_sub, dmin_sub, dmin_sub, true},
  });
}

TEST(Elementary, PowerFloat32) {
  check_binary_cases<float>({
      {"power", power_kernel_float32, 2.0f, 24.0f, 16777216.0f, true},
      {"power", power_kernel_float32, 10.0f, 3.0f, 1000.0f, true},
      {"power", power_kernel_float32, 2.0f, 0.5f, 1.4142135f, true},
      {"power", power_kernel_float32, 2.0f, 128.0f, finf, true},
      {"power", power_kernel_float32, 10.0f, 40.0f, finf, true},
      {"power", power_kernel_float32, 2.0f, -149.0f, 0x1p-149f, true},
      {"power", power_kernel_float32, 2.0f, -160.0f, 0.0f, true},
      {"power", power_kernel_float32, fnan, 0.0f, 1.0f, true},
      {"power", power_kernel_float32, 1.0f, fnan, 1.0f, true},
      {"power", power_kernel_float32, -1.0f, finf, 1.0f, true},
      {"power", power_kernel_float32, -2.0f, 3.0f, -8.0f, true},
      {"power", power_kernel_float32, 0.0f, -1.0f, finf, true},
      {"power", power_kernel_float32, -0.0f, -1.0f, -finf, true},
      {"power", power_kernel_float32, -8.0f, 1.0f / 3.0f, fnan, false},
      {"root", root_kernel_float32, 3.0f, -8.0f, -2.0f, true},
      {"root", root_kernel_float32, 2.0f, 4.0f, 2.0f, true},
      {"root", root_kernel_float32, 3.0f, 27.0f, 3.0f, true},
      {"root", root_kernel_float32, 2.0f, -4.0f, fnan, false},
      {"root", root_kernel_float32, 0.0f, 5.0f, fnan, false},
      {"hypot", hypot_kernel_float32, 3e38f, 3e38f, finf, true},
      {"hypot", hypot_kernel_float32, 3.0f, 4.0f, 5.0f, true},
  });
}

TEST(Elementary, PowerInt64) {
  struct Case {
    std::int64_t x, y, expected;
    bool flag;
  };
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  const std::vector<Case> cases = {
      {2, 62, 4611686018427387904, true},   {2, 63, 0, false},
      {-2, 63, min, true},                  {3, 39, 4052555153018976267, true},
      {3, 40, 0, false},                    {10, 18, 1000000000000000000, true},
      {10, 19, 0, false},                   {0, 0, 1, true},
      {0, 5, 0, true},                      {0, -1, 0, false},
      {2, -1, 0, false},                    {-1, -3, -1, true},
      {1, -5, 1, true},                     {-1, std::int64_t{1} << 62, 1, true},
      {7, std::int64_t{1} << 32, 0, false}, {min, 1, min, true},
      {min, 2, 0, false},                   {5, 0, 1, true},
      {-3, 3, -27, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "^" + std::to_string(c.y));
    const std::vector<SliceOrScalar<std::int64_t>> operands = {SliceOrScalar<std::int64_t>::scalar(c.x),
                                                               SliceOrScalar<std::int64_t>::scalar(c.y)};
    OutputVector<std::int64_t> out;
    EXPECT_EQ(power_kernel_int64(nullptr, operands.data(), 4, out), c.flag);
    for (std::int64_t v : out) EXPECT_EQ(v, c.expected);
  }
  // One failing position among many: the others keep their exact results.
  const std::vector<std::int64_t> x = {2, 3, 2, 5}, y = {10, 40, 3, 2};
  const std::vector<SliceOrScalar<std::int64_t>> operands = {SliceOrScalar<std::int64_t>::slice(x.data(), 4),
                                                             SliceOrScalar<std::int64_t>::slice(y.data(), 4)};
  OutputVector<std::int64_t> out;
  EXPECT_FALSE(power_kernel_int64(nullptr, operands.data(), 4, out));
  EXPECT_EQ(std::vector<std::int64_t>(out.begin(), out.end()), (std::vector<std::int64_t>{1024, 0, 8, 25}));
}

// ---------------------------------------------------------------------------
// float16 through the float32 kernels.

TEST(Elementary, Float16Path) {
  struct Case {
    const char* name;
    Unary<float16> kernel;
    float x;
    float expected;
    bool flag;
  };
  const std::vector<Case> cases = {
      {"exp", exp_kernel_float16, 11.0f, 59872.0f, true},
      {"exp", exp_kernel_float16, 12.0f, finf, true},
      {"sqrt", sqrt_kernel_float16, 2.0f, 1.4140625f, true},
      {"log", log_kernel_float16, -1.0f, fnan, false},
      {"log", log_kernel_float16, fnan, fnan, true},
      {"log", log_kernel_float16, 0x1p-24f, -16.635532f, true},
      {"tanh", tanh_kernel_float16, 1.0f, 0.76171875f, true},
      {"arctanh", arctanh_kernel_float16, 2.0f, fnan, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + show(c.x) + ")");
    const std::vector<float16> x = {static_cast<float16>(c.x)};
    Result<float16> r = run_slice<float16>(c.kernel, x);
    EXPECT_TRUE(same16(r.values[0], static_cast<float16>(c.expected))) << show(static_cast<float>(r.values[0]));
    EXPECT_EQ(r.flag, c.flag);
  }
  auto h16 = [](std::initializer_list<float> v) {
    std::vector<float16> r;
    for (float f : v) r.push_back(static_cast<float16>(f));
    return r;
  };
  Result<float16> p = run_slices<float16>(power_kernel_float16, h16({2.0f, -2.0f}), h16({10.0f, 3.0f}));
  EXPECT_EQ(static_cast<float>(p.values[0]), 1024.0f);
  EXPECT_EQ(static_cast<float>(p.values[1]), -8.0f);
  Result<float16> root = run_slices<float16>(root_kernel_float16, h16({3.0f}), h16({-27.0f}));
  EXPECT_EQ(static_cast<float>(root.values[0]), -3.0f);
  Result<float16> h = run_slices<float16>(hypot_kernel_float16, h16({3.0f}), h16({4.0f}));
  EXPECT_EQ(static_cast<float>(h.values[0]), 5.0f);
}

// ---------------------------------------------------------------------------
// Operand cases and flags over random and special values: every form of the
// operands gives the same bits at every position (vector lanes, tails and
// broadcasts alike), and the flag follows the kernel's variant.

template <class T>
std::vector<T> sample_values(std::size_t n, unsigned seed) {
  const std::vector<T> specials = {T(0),   -T(0),   T(1),  T(-1),  T(0.5), T(-0.5),  T(2),
                                   T(-2),  T(3),    T(-3), T(1e-30), T(-1e-30),
                                   std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
                                   std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::denorm_min(),
                                   std::numeric_limits<T>::max(),       std::numeric_limits<T>::min(),
                                   T(700),  T(-700), T(88), T(-88), T(20), T(1.5), T(0.999)};
  std::mt19937_64 rng(seed);
  std::vector<T> v;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t u = rng();
    if (u % 4 == 0) {
      v.push_back(specials[(u >> 8) % specials.size()]);
    } else if (u % 4 == 1) {
      v.push_back(static_cast<T>(std::ldexp(static_cast<double>(u >> 11) * 0x1p-53, static_cast<int>((u >> 3) % 20) - 10)) *
                  ((u >> 2) & 1 ? T(1) : T(-1)));
    } else {
      FloatBits<T> bits = static_cast<FloatBits<T>>(u);
      v.push_back(from_bits<T>(bits));
    }
  }
  return v;
}

enum class Flag { always_true, nan_rule };

template <class T>
bool expected_nan_rule(const std::vector<T>& r, const std::vector<const std::vector<T>*>& inputs) {
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] == r[i]) continue;
    bool excused = false;
    for (const auto* in : inputs) excused |= (*in)[i] != (*in)[i];
    if (!excused) return false;
  }
  return true;
}

template <class T>
void check_unary_forms(const char* name, Unary<T> kernel, Flag flag) {
  SCOPED_TRACE(name);
  for (std::size_t n : {1u, 3u, 7u, 64u, 4096u}) {
    const std::vector<T> x = sample_values<T>(n, 17 + n);
    Result<T> whole = run_slice(kernel, x);
    for (std::size_t i = 0; i < n; ++i) {
      Result<T> one = run(kernel, {SliceOrScalar<T>::scalar(x[i])}, 2);
      ASSERT_TRUE(same(whole.values[i], one.values[0]) && same(one.values[0], one.values[1]))
          << show(x[i]) << ": slice " << show(whole.values[i]) << " broadcast " << show(one.values[0]);
    }
    const bool expected = flag == Flag::always_true || expected_nan_rule(whole.values, {&x});
    EXPECT_EQ(whole.flag, expected) << n;
    // Results follow whatever the output vector held already.
    OutputVector<T> out;
    out.push_back(std::numeric_limits<T>::quiet_NaN());
    const auto operand = SliceOrScalar<T>::slice(x.data(), n);
    EXPECT_EQ(kernel(nullptr, &operand, n, out), expected);
    ASSERT_EQ(out.size(), n + 1);
    EXPECT_TRUE(out[0] != out[0]);
    for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(same(out[i + 1], whole.values[i]));
  }
  OutputVector<T> empty;
  const auto negative = SliceOrScalar<T>::scalar(T(-1));
  EXPECT_TRUE(kernel(nullptr, &negative, 0, empty));
  EXPECT_EQ(empty.size(), 0u);
}

TEST(Elementary, UnaryOperandFormsAndFlags) {
  const struct {
    const char* name;
    Unary<double> k64;
    Unary<float> k32;
    Flag flag;
  } kernels[] = {
      {"exp", exp_kernel_float64, exp_kernel_float32, Flag::always_true},
      {"expm1", expm1_kernel_float64, expm1_kernel_float32, Flag::always_true},
      {"log", log_kernel_float64, log_kernel_float32, Flag::nan_rule},
      {"log1p", log1p_kernel_float64, log1p_kernel_float32, Flag::nan_rule},
      {"log2", log2_kernel_float64, log2_kernel_float32, Flag::nan_rule},
      {"log10", log10_kernel_float64, log10_kernel_float32, Flag::nan_rule},
      {"sinh", sinh_kernel_float64, sinh_kernel_float32, Flag::always_true},
      {"cosh", cosh_kernel_float64, cosh_kernel_float32, Flag::always_true},
      {"tanh", tanh_kernel_float64, tanh_kernel_float32, Flag::always_true},
      {"arcsinh", arcsinh_kernel_float64, arcsinh_kernel_float32, Flag::always_true},
      {"arccosh", arccosh_kernel_float64, arccosh_kernel_float32, Flag::nan_rule},
      {"arctanh", arctanh_kernel_float64, arctanh_kernel_float32, Flag::nan_rule},
      {"sqrt", sqrt_kernel_float64, sqrt_kernel_float32, Flag::nan_rule},
      {"cbrt", cbrt_kernel_float64, cbrt_kernel_float32, Flag::always_true},
      {"sqrt1mx2", sqrt1mx2_kernel_float64, sqrt1mx2_kernel_float32, Flag::nan_rule},
      {"sqrt1px2", sqrt1px2_kernel_float64, sqrt1px2_kernel_float32, Flag::always_true},
      {"sqrtx2m1", sqrtx2m1_kernel_float64, sqrtx2m1_kernel_float32, Flag::nan_rule},
  };
  for (const auto& k : kernels) {
    check_unary_forms<double>(k.name, k.k64, k.flag);
    check_unary_forms<float>(k.name, k.k32, k.flag);
  }
}

template <class T>
void check_binary_forms(const char* name, Unary<T> kernel, Flag flag) {
  SCOPED_TRACE(name);
  for (std::size_t n : {1u, 5u, 64u, 4096u}) {
    const std::vector<T> x = sample_values<T>(n, 3 * n + 1), y = sample_values<T>(n, 5 * n + 2);
    Result<T> whole = run_slices(kernel, x, y);
    const bool expected = flag == Flag::always_true || expected_nan_rule(whole.values, {&x, &y});
    EXPECT_EQ(whole.flag, expected) << n;
    // Each operand broadcast in turn, against the slice-slice result.
    for (std::size_t i = 0; i < n; i += 1 + n / 64) {
      const std::vector<T> xi(n, x[i]), yi(n, y[i]);
      Result<T> first_scalar = run(kernel, {SliceOrScalar<T>::scalar(x[i]), SliceOrScalar<T>::slice(y.data(), n)}, n);
      Result<T> second_scalar = run(kernel, {SliceOrScalar<T>::slice(x.data(), n), SliceOrScalar<T>::scalar(y[i])}, n);
      Result<T> both_scalar = run(kernel, {SliceOrScalar<T>::scalar(x[i]), SliceOrScalar<T>::scalar(y[i])}, 2);
      Result<T> x_repeated = run_slices(kernel, xi, y);
      Result<T> y_repeated = run_slices(kernel, x, yi);
      ASSERT_TRUE(same(both_scalar.values[0], whole.values[i]) && same(both_scalar.values[1], whole.values[i]))
          << show(x[i]) << ", " << show(y[i]) << ": " << show(whole.values[i]) << " vs " << show(both_scalar.values[0]);
      for (std::size_t p = 0; p < n; ++p) {
        ASSERT_TRUE(same(first_scalar.values[p], x_repeated.values[p])) << show(x[i]) << ", " << show(y[p]);
        ASSERT_TRUE(same(second_scalar.values[p], y_repeated.values[p])) << show(x[p]) << ", " << show(y[i]);
      }
      EXPECT_EQ(first_scalar.flag, x_repeated.flag);
      EXPECT_EQ(second_scalar.flag, y_repeated.flag);
    }
  }
}

TEST(Elementary, BinaryOperandFormsAndFlags) {
  check_binary_forms<double>("power", power_kernel_float64, Flag::nan_rule);
  check_binary_forms<float>("power", power_kernel_float32, Flag::nan_rule);
  check_binary_forms<double>("root", root_kernel_float64, Flag::nan_rule);
  check_binary_forms<float>("root", root_kernel_float32, Flag::nan_rule);
  check_binary_forms<double>("hypot", hypot_kernel_float64, Flag::always_true);
  check_binary_forms<float>("hypot", hypot_kernel_float32, Flag::always_true);
}

// The element rules that other parts of the core call agree with the kernels.
TEST(Elementary, ScalarCoresMatchKernels) {
  const std::vector<double> x = sample_values<double>(512, 99), y = sample_values<double>(512, 100);
  Result<double> e = run_slice<double>(exp_kernel_float64, x);
  Result<double> l = run_slice<double>(log_kernel_float64, x);
  Result<double> l1 = run_slice<double>(log1p_kernel_float64, x);
  Result<double> p = run_slices<double>(power_kernel_float64, x, y);
  for (std::size_t i = 0; i < x.size(); ++i) {
    EXPECT_TRUE(same(exp_core(x[i]), e.values[i])) << show(x[i]);
    EXPECT_TRUE(same(log_core(x[i]), l.values[i])) << show(x[i]);
    EXPECT_TRUE(same(log1p_core(x[i]), l1.values[i])) << show(x[i]);
    EXPECT_TRUE(same(power_element_float64(x[i], y[i]), p.values[i])) << show(x[i]) << ", " << show(y[i]);
  }
  EXPECT_EQ(exp_core(1.0, -1), 2.718281828459045 / 2);
  EXPECT_EQ(expm1_core(1e-10), 1.00000000005e-10);
}

// A negative element among positive ones makes log fail; NaN in its place
// does not.
TEST(Elementary, NanRuleExcusesNanInputs) {
  std::vector<double> x(100, 2.0);
  x[57] = -1.0;
  EXPECT_FALSE(run_slice<double>(log_kernel_float64, x).flag);
  x[57] = nan;
  EXPECT_TRUE(run_slice<double>(log_kernel_float64, x).flag);
  Result<double> broadcast = run<double>(log_kernel_float64, {SliceOrScalar<double>::scalar(-1.0)}, 4096);
  EXPECT_FALSE(broadcast.flag);
  EXPECT_EQ(broadcast.values.size(), 4096u);
  // The default quiet NaN, sign clear, whatever the input.
  EXPECT_EQ(to_bits(broadcast.values[4095]), 0x7ff8000000000000u);
  EXPECT_EQ(to_bits(run_slice<float>(log_kernel_float32, {-finf}).values[0]), 0x7fc00000u);
  EXPECT_EQ(to_bits(run_slices<double>(power_kernel_float64, {-8.0}, {0.5}).values[0]), 0x7ff8000000000000u);
  EXPECT_EQ(to_bits(run_slices<float>(root_kernel_float32, {2.0f}, {-4.0f}).values[0]), 0x7fc00000u);
  EXPECT_EQ(to_bits(run_slice<double>(arccosh_kernel_float64, {-inf}).values[0]), 0x7ff8000000000000u);
}

// NaN results whose sign the kernels fix: that of x.
TEST(Elementary, SignedNans) {
  Result<double> atanh = run_slice<double>(arctanh_kernel_float64, {-2.0, 1.5, -inf});
  EXPECT_EQ(to_bits(atanh.values[0]), 0xfff8000000000000u);
  EXPECT_EQ(to_bits(atanh.values[1]), 0x7ff8000000000000u);
  EXPECT_EQ(to_bits(atanh.values[2]), 0xfff8000000000000u);
  Result<double> root = run_slice<double>(sqrtx2m1_kernel_float64, {-0.0, 0.5, -0.5});
  EXPECT_TRUE(root.values[0] != root.values[0] && std::signbit(root.values[0]));
  EXPECT_TRUE(root.values[1] != root.values[1] && !std::signbit(root.values[1]));
  EXPECT_TRUE(root.values[2] != root.values[2] && std::signbit(root.values[2]));
}

}  // namespace

// remainder kernels. Rows are written in the ufunc's order, remainder(x, y);
// the kernels take the divisor y first.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "slice/tolerant_remainder.hpp"
#include "tolerant_cases.hpp"

namespace tembrolix {
namespace {

using testing::BinaryCase;
using testing::BinaryKernel;
using testing::expect_binary;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class T>
struct RemainderRow {
  T x;
  T y;
  T expected;
  bool flag = true;
};

template <class T>
void expect_remainders(BinaryKernel<T, T> kernel, double ct, const std::vector<RemainderRow<T>>& rows) {
  std::vector<BinaryCase<T, T>> cases;
  for (const auto& r : rows) cases.push_back({r.y, r.x, r.expected, r.flag});
  expect_binary<T, T>(kernel, ct, cases, "remainder");
}

TEST(Remainder, Float64) {
  expect_remainders<double>(remainder_kernel_float64, 1e-14,
                            {
                                {5, 3, 2},
                                {-5, 3, 1},
                                {5, -3, -1},
                                {-5, -3, -2},
                                {7.5, 2, 1.5},
                                {0.3, 0.1, 0},
                                {-0.3, 0.1, 0},
                                {2.9999999999999996, 1, 0},
                                {1, 0.1, 0},
                                {1.7, 0.1, 0},
                                {2.5, 1, 0.5},
                                {nan, 0.0, nan},
                                {inf, -0.0, inf},
                                {-7, 0.0, -7},
                                {0.0, 3, 0},
                                {-0.0, 3, 0},
                                {inf, 2, 0},
                                {-inf, 2, 0},
                                {inf, -2, 0},
                                {5, inf, nan, false},
                                {inf, inf, nan, false},
                                {nan, 2, nan},
                                {-1e-20, 1, 1},  // x - (-1) 1 rounds to 1
                                {1e-20, -1, -1},
                                // a quotient that overflows: x is then a tolerant multiple of y
                                {1e300, 1e-300, 0},
                                {-1e300, 1e-300, 0},
                                {0x1.fffffffffffffp+1023, 0.5, 0},
                            });
  expect_remainders<double>(remainder_kernel_float64, 0.18, {{2.5, 1, -0.5}});  // p = 2 misses, the floor is 3
  expect_remainders<double>(remainder_kernel_float64, 0.2, {{2.5, 1, 0}});
}

TEST(Remainder, Float64Exact) {
  expect_remainders<double>(remainder_kernel_float64, 0,
                            {
                                {7.5, 2, 1.5},
                                {-7.5, 2, 0.5},
                                {7.5, -2, -0.5},
                                {0.3, 0.1, 0.09999999999999998},
                                {-0.3, 0.1, 5.551115123125783e-17},
                                {2.9999999999999996, 1, 0.9999999999999996},
                                {1, 0.1, 0},
                                {1.7, 0.1, -2.220446049250313e-16},
                                {inf, 0.0, inf},
                                {5, -inf, nan, false},
                                {inf, 2, 0},
                                // overflowing quotients: the floored fmod
                                {1e300, 1e-300, 4.891554850853602e-301},
                                {-1e300, 1e-300, 5.108445149146398e-301},
                                {1e300, -1e-300, -5.108445149146398e-301},
                                {0x1p1000, 0x1p-100, 0},
                                {-0x1p1000, 0x1p-100, 0},
                            });
}

TEST(Remainder, Float32) {
  // At this magnitude the quotient has no fraction bits: q = 16777218 and
  // floor(q) + 1 rounds to 16777220. The tolerant floor misses and stays
  // 16777218, as on the exact path.
  expect_remainders<float>(remainder_kernel_float32, 1e-300, {{50331652.0f, 3.0f, -4.0f}});
  expect_remainders<float>(remainder_kernel_float32, 0, {{50331652.0f, 3.0f, -4.0f}});
  expect_remainders<float>(remainder_kernel_float32, 1e-14,
                           {{5, 3, 2}, {-5, 3, 1}, {7.5f, -2, -0.5f}, {0.3f, 0.1f, 0}, {1e30f, 1e-30f, 0},
                            {5, INFINITY, NAN, false}});
  expect_remainders<float>(remainder_kernel_float32, 0, {{-1e30f, 1e-30f, 0x1.dbecp-103f}});
}

TEST(Remainder, Float16) {
  expect_remainders<float16>(remainder_kernel_float16, 1e-14,
                             {{float16(5), float16(3), float16(2)},
                              {float16(-5), float16(3), float16(1)},
                              {float16(7.5), float16(-2), float16(-0.5)},
                              {float16(5), float16(INFINITY), float16(NAN), false}});
}

TEST(Remainder, Complex128) {
  using C = complex128;
  expect_remainders<C>(remainder_kernel_complex128, 1e-14,
                       {
                           {C(5, 3), C(2, 0), C(1, -1)},  // the floor of 2.5 + 1.5i is 2 + 2i
                           {C(4, 2), C(1, 1), C(0, 0)},
                           {C(3, 4), C(1, 2), C(-1, 1)},
                           {C(0.3, 0.3), C(0.1, 0.1), C(0, 0)},
                           {C(3, -7), C(0, 0), C(3, -7)},
                           {C(1, 0), C(inf, 0), C(nan, nan), false},
                           {C(inf, 0), C(2, 0), C(nan, nan), false},
                           {C(nan, 0), C(2, 0), C(nan, nan)},
                       });
  expect_remainders<C>(remainder_kernel_complex128, 0,
                       {{C(0.3, 0.3), C(0.1, 0.1), C(0.09999999999999998, 0.09999999999999998)},
                        {C(4, 2), C(1, 1), C(0, 0)},
                        {C(3, -7), C(-0.0, 0), C(3, -7)}});
}

TEST(Remainder, Complex64) {
  using C = complex64;
  expect_remainders<C>(remainder_kernel_complex64, 1e-14,
                       {{C(5, 3), C(2, 0), C(1, -1)}, {C(3, 4), C(1, 2), C(-1, 1)}, {C(0.3f, 0.3f), C(0.1f, 0.1f), C(0, 0)},
                        {C(1, 0), C(INFINITY, 0), C(NAN, NAN), false}});
}

TEST(Remainder, Int64) {
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  using R = RemainderRow<std::int64_t>;
  const std::vector<R> rows = {
      {7, 3, 1},           {-7, 3, 2},     {7, -3, -2},   {-7, -3, -1},   {9, 0, 9},
      {min, 0, min},       {min, -1, 0},   {max, -1, 0},  {5, min, -9223372036854775803},
      {min, 3, 1},         {min, min, 0},  {max, min, -1}, {min, max, max - 1}, {-1, 8, 7},
      {min, 8, 0},         {-9, 8, 7},     {9, -8, -7},   {0, 7, 0},       {max, 7, 0},
  };
  for (double ct : {0.0, 1e-14, 0.5}) expect_remainders<std::int64_t>(remainder_kernel_int64, ct, rows);
}

// A broadcast divisor goes through masks and multipliers; it must agree with
// the element-by-element division for every dividend.
TEST(Remainder, Int64BroadcastDivisorMatchesDivision) {
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::mt19937_64 rng(99);
  std::vector<std::int64_t> x(4096);
  for (auto& v : x) v = static_cast<std::int64_t>(rng()) >> (rng() % 64);
  x[0] = min;
  x[1] = -1;
  x[2] = 0;
  x[3] = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> divisors = {7, -7, 8, -8, 1, -1, 3, 1000000007, min, min + 1,
                                        std::numeric_limits<std::int64_t>::max(), 0x100000001LL, -(1LL << 62)};
  for (int i = 0; i < 20; ++i) divisors.push_back(static_cast<std::int64_t>(rng()) >> (rng() % 63));
  const double ct = 0;
  for (std::int64_t y : divisors) {
    const std::vector<std::int64_t> ys(x.size(), y);
    SliceOrScalar<std::int64_t> broadcast[2] = {SliceOrScalar<std::int64_t>::scalar(y),
                                                SliceOrScalar<std::int64_t>::slice(x.data(), x.size())};
    SliceOrScalar<std::int64_t> sliced[2] = {SliceOrScalar<std::int64_t>::slice(ys.data(), ys.size()),
                                             SliceOrScalar<std::int64_t>::slice(x.data(), x.size())};
    OutputVector<std::int64_t> fast, plain;
    EXPECT_TRUE(remainder_kernel_int64(&ct, broadcast, x.size(), fast));
    EXPECT_TRUE(remainder_kernel_int64(&ct, sliced, x.size(), plain));
    for (std::size_t i = 0; i < x.size(); ++i)
      ASSERT_EQ(fast[i], plain[i]) << "remainder(" << x[i] << ", " << y << ")";
  }
}

TEST(Remainder, LanesAgreeWithSinglePositions) {
  std::vector<double> v64[2] = {testing::awkward_values<double>(1003, 7), testing::awkward_values<double>(1003, 8)};
  std::vector<float> v32[2] = {testing::awkward_values<float>(1003, 9), testing::awkward_values<float>(1003, 10)};
  // Dividends that are near multiples of their divisors.
  for (std::size_t i = 0; i < 1003; i += 2) {
    v64[1][i] = v64[0][i] * static_cast<double>(i % 37) * (1 + std::ldexp(1.0, -static_cast<int>(40 + i % 15)));
    v32[1][i] = v32[0][i] * static_cast<float>(i % 37) * (1 + std::ldexp(1.0f, -static_cast<int>(18 + i % 8)));
  }
  for (double ct : {0.0, 1e-14, 1e-7, 0.5, 1e-300}) {
    testing::expect_chunk_matches_positions<double, double, 2>(remainder_kernel_float64, ct, v64, "remainder");
    testing::expect_chunk_matches_positions<float, float, 2>(remainder_kernel_float32, ct, v32, "remainder");
  }
}

}  // namespace
}  // namespace tembrolix

// gcd and lcm kernels in every operand case.
#include <cmath>
#include <cstdint>
#include <limits>

#include "slice/tolerant_gcd.hpp"
#include "tolerant_cases.hpp"

namespace tembrolix {
namespace {

using testing::BinaryCase;
using testing::BinaryKernel;
using testing::expect_binary;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();

TEST(GcdKernel, Int64) {
  using I = std::int64_t;
  for (double ct : {0.0, 1e-14}) {
    expect_binary<I, I>(gcd_kernel_int64, ct,
                        {{0, 0, 0}, {-12, 18, 6}, {min, 6, 2}, {min, 0, 0, false}, {min, min, 0, false}, {7, -7, 7}},
                        "gcd");
    // The kernel keeps the sign; the lcm loop stores the magnitude.
    expect_binary<I, I>(lcm_kernel_int64, ct,
                        {{0, 5, 0},
                         {-4, 6, -12},
                         {4, 6, 12},
                         {1LL << 62, 3, 0, false},
                         {min, 1, 0, false},
                         {1LL << 62, min, 0, false},
                         {min, min, 0, false},
                         {1LL << 62, 2, 1LL << 62}},
                        "lcm");
  }
}

TEST(GcdKernel, Float64) {
  expect_binary<double, double>(gcd_kernel_float64, 0,
                                {{0.3, 0.1, 2.7755575615628914e-17}, {0.5, 0.75, 0.25}, {-0.0, -0.0, 0.0},
                                 {inf, 2, nan, false}, {nan, 2, nan}},
                                "gcd");
  expect_binary<double, double>(gcd_kernel_float64, 1e-14,
                                {{0.3, 0.1, 0.09999999999999999}, {6, 4, 2}, {0, -7.5, 7.5}, {2, -inf, nan, false}},
                                "gcd");
  expect_binary<double, double>(lcm_kernel_float64, 0,
                                {{0, 0, 0}, {3, 0, 0}, {4, 6, 12}, {0.5, 0.75, 1.5}, {-4, 6, -12},
                                 {inf, 1, nan, false}, {nan, 1, nan}},
                                "lcm");
  expect_binary<double, double>(lcm_kernel_float64, 1e-14, {{4, -6, -12}, {2, -inf, nan, false}}, "lcm");
}

TEST(GcdKernel, Float32AndFloat16) {
  expect_binary<float, float>(gcd_kernel_float32, 1e-14,
                              {{6, 4, 2}, {0.5f, 0.75f, 0.25f}, {INFINITY, 2, NAN, false}}, "gcd");
  expect_binary<float, float>(lcm_kernel_float32, 0, {{0.5f, 0.75f, 1.5f}, {4, 6, 12}}, "lcm");
  expect_binary<float16, float16>(gcd_kernel_float16, 1e-14,
                                  {{float16(6), float16(4), float16(2)},
                                   {float16(0.5), float16(0.75), float16(0.25)},
                                   {float16(INFINITY), float16(1), float16(NAN), false}},
                                  "gcd");
  expect_binary<float16, float16>(lcm_kernel_float16, 1e-14,
                                  {{float16(4), float16(6), float16(12)}, {float16(-4), float16(6), float16(-12)}},
                                  "lcm");
}

TEST(GcdKernel, Complex) {
  using C = complex128;
  // One element with an infinite part fails the chunk; the others are unaffected.
  expect_binary<C, C>(gcd_kernel_complex128, 0,
                      {{C(11, 3), C(1, 8), C(2, 1)}, {C(inf, 1), C(1, 0), C(nan, nan), false},
                       {C(nan, 1), C(1, 0), C(nan, nan)}, {C(-6, 8), C(0, 0), C(8, 6)}},
                      "gcd");
  expect_binary<C, C>(gcd_kernel_complex128, 1e-14, {{C(1e-300, 1e-300), C(2, 0.5), C(2, 0.5)}}, "gcd");
  expect_binary<complex64, complex64>(gcd_kernel_complex64, 1e-14,
                                      {{complex64(3, 4), complex64(1, 2), complex64(1, 0)}}, "gcd");
}

}  // namespace
}  // namespace tembrolix

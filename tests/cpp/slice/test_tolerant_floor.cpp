// Tolerant floor and ceiling, real and complex.
#include <cmath>
#include <limits>

#include "slice/tolerant_floor.hpp"
#include "tolerant_cases.hpp"

namespace tembrolix {
namespace {

using testing::BinaryKernel;
using testing::expect_unary;
using testing::UnaryCase;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double two53 = 0x1p53;

TEST(TolerantFloor, Float64) {
  expect_unary<double>(floor_kernel_float64, 1e-14,
                       {
                           {2.9999999999999996, 3},
                           {3 - 1e-15, 3},
                           {-3.0000000000000004, -3},
                           {3.0, 3},
                           {2.5, 2},
                           {-2.5, -3},
                           {-1e-20, -1},  // relative to max(|x|, |u|) = 1e-20
                           {-0.0, 0.0},   // never -0
                           {0.0, 0.0},
                           {1e14, 1e14 + 1},  // 1 <= ct 1e14
                           {1e14 - 1, 1e14},
                           {-1e14, -99999999999999},
                           {0x1p52, 0x1p52 + 1},
                           {two53, two53},
                           {two53 + 2, two53 + 4},  // floor + 1 rounds to 2^53 + 4, within ct of x
                           {-(two53 + 2), -two53},
                           {0x1p54 + 4, 0x1p54 + 4},
                           {5e-324, 0.0},
                           {-5e-324, -1},
                           {inf, inf},
                           {-inf, -inf},
                           {nan, nan},
                       },
                       "floor");
  // Where floor(x) + 1 is not representable and the tolerance test fails,
  // the result is floor(x) itself.
  expect_unary<double>(floor_kernel_float64, 1e-300,
                       {{two53 + 2, two53 + 2}, {-(two53 + 2), -(two53 + 2)}, {two53 + 1e3, two53 + 1e3},
                        {2.9999999999999996, 2}, {-0.0, 0.0}},
                       "floor");
  expect_unary<double>(floor_kernel_float64, 0,
                       {{2.9999999999999996, 2}, {-0.0, -0.0}, {two53 + 2, two53 + 2}, {-0.5, -1}, {nan, nan}},
                       "floor");
}

TEST(TolerantCeil, Float64) {
  expect_unary<double>(ceil_kernel_float64, 1e-14,
                       {
                           {0.0, -0.0},
                           {-0.0, -0.0},
                           {-0.5, -0.0},
                           {-1e-20, -0.0},
                           {3.0000000000000004, 3},
                           {1e14, 1e14 - 1},
                           {two53, two53 - 1},
                           {5e-324, 1},
                           {-inf, -inf},
                           {nan, nan},
                       },
                       "ceil");
  expect_unary<double>(ceil_kernel_float64, 0,
                       {{0.0, 0.0}, {-0.0, -0.0}, {-0.5, -0.0}, {3.0000000000000004, 4}, {two53 + 2, two53 + 2}},
                       "ceil");
  expect_unary<double>(ceil_kernel_float64, 1e-300, {{two53 + 2, two53 + 2}, {-(two53 + 2), -(two53 + 2)}}, "ceil");
}

TEST(TolerantFloor, Float32RoundsTheTolerance) {
  expect_unary<float>(floor_kernel_float32, 1e-14, {{2.9999998f, 2.0f}, {-0.0f, 0.0f}, {INFINITY, INFINITY}},
                      "floor");
  expect_unary<float>(floor_kernel_float32, 1e-7, {{2.9999998f, 3.0f}}, "floor");
  // 16777218 + 1 is a tie that rounds to 16777220: within a large enough
  // tolerance that is the result, otherwise 16777218 itself.
  expect_unary<float>(floor_kernel_float32, 1e-6, {{16777218.0f, 16777220.0f}}, "floor");
  expect_unary<float>(floor_kernel_float32, 1e-14, {{16777218.0f, 16777218.0f}}, "floor");
  expect_unary<float>(floor_kernel_float32, 0, {{16777218.0f, 16777218.0f}, {-0.0f, -0.0f}}, "floor");
  // A ct that rounds to float32 0 stays on the tolerant path.
  expect_unary<float>(floor_kernel_float32, 1e-300, {{-0.0f, 0.0f}, {16777218.0f, 16777218.0f}}, "floor");
  expect_unary<float>(ceil_kernel_float32, 1e-300, {{0.0f, -0.0f}}, "ceil");
}

TEST(TolerantFloor, Float16GoesThroughFloat32) {
  expect_unary<float16>(floor_kernel_float16, 1e-14,
                        {{float16(2.5), float16(2)}, {float16(-0.0), float16(0.0)}, {float16(65504), float16(65504)}},
                        "floor");
  // 2047.0 + 1 in float32 is exact; with ct 1e-3, 1 <= 2.048 and the floor steps.
  expect_unary<float16>(floor_kernel_float16, 1e-3, {{float16(2047), float16(2048)}}, "floor");
  expect_unary<float16>(ceil_kernel_float16, 1e-14, {{float16(0.0), float16(-0.0)}, {float16(2.5), float16(3)}},
                        "ceil");
}

TEST(ComplexFloor, Complex128) {
  using C = complex128;
  expect_unary<C>(floor_kernel_complex128, 1e-14,
                  {
                      {C(0.3, 0.4), C(0, 0)},
                      {C(0.7, 0.4), C(1, 0)},
                      {C(0.6, 0.6), C(0, 1)},  // equal fractions step the imaginary part
                      {C(0.5, 0.4999999999999999), C(1, 0)},  // s reaches 1 - ct
                      {C(2.9999999999999996, 0.5), C(3, 0)},
                      {C(0.5, inf), C(1, inf)},  // a NaN fraction steps the real part
                      {C(-0.0, -0.0), C(0, 0)},
                      {C(nan, 0), C(nan, 0)},
                  },
                  "floor");
  expect_unary<C>(floor_kernel_complex128, 0,
                  {{C(0.5, 0.4999999999999999), C(0, 0)},
                   {C(2.9999999999999996, 0.5), C(3, 0)},  // fractions add up to more than 1
                   {C(-0.0, -0.0), C(-0.0, -0.0)}},
                  "floor");
  expect_unary<C>(ceil_kernel_complex128, 1e-14, {{C(0.4, 0.4), C(1, -0.0)}, {C(0.3, 0.4), C(-0.0, 1)}}, "ceil");
  expect_unary<C>(ceil_kernel_complex128, 0, {{C(0.4, 0.4), C(1, -0.0)}, {C(0.0, 0.0), C(0.0, 0.0)}}, "ceil");
}

TEST(ComplexFloor, Complex64) {
  using C = complex64;
  expect_unary<C>(floor_kernel_complex64, 1e-14,
                  {{C(0.3f, 0.4f), C(0, 0)}, {C(0.6f, 0.6f), C(0, 1)}, {C(2.9999998f, 0.5f), C(3, 0)}}, "floor");
  // 1 - ct in float32: with ct = 1e-7, fractions 0.5 and 0.49999994 reach it but not 1.
  expect_unary<C>(floor_kernel_complex64, 1e-7, {{C(0.5f, 0.49999994f), C(1, 0)}}, "floor");
  expect_unary<C>(floor_kernel_complex64, 0, {{C(0.5f, 0.49999994f), C(0, 0)}}, "floor");
  expect_unary<C>(ceil_kernel_complex64, 1e-14, {{C(0.3f, 0.4f), C(-0.0f, 1)}}, "ceil");
}

TEST(TolerantFloor, LanesAgreeWithSinglePositions) {
  const std::vector<double> v64[1] = {testing::awkward_values<double>(1003, 5)};
  const std::vector<float> v32[1] = {testing::awkward_values<float>(1003, 6)};
  for (double ct : {0.0, 1e-14, 1e-7, 0.5, 1e-300}) {
    testing::expect_chunk_matches_positions<double, double, 1>(floor_kernel_float64, ct, v64, "floor");
    testing::expect_chunk_matches_positions<double, double, 1>(ceil_kernel_float64, ct, v64, "ceil");
    testing::expect_chunk_matches_positions<float, float, 1>(floor_kernel_float32, ct, v32, "floor");
    testing::expect_chunk_matches_positions<float, float, 1>(ceil_kernel_float32, ct, v32, "ceil");
  }
}

}  // namespace
}  // namespace tembrolix

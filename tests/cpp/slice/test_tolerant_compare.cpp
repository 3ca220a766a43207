// Tolerant comparisons over float64, float32, float16 and complex.
#include <cmath>
#include <limits>

#include "slice/tolerant_common.hpp"
#include "slice/tolerant_compare.hpp"
#include "tolerant_cases.hpp"

namespace tembrolix {
namespace {

using testing::BinaryCase;
using testing::BinaryKernel;
using testing::expect_binary;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One row: x, y, ct, and the six results equal, not_equal, less, less_equal,
// greater, greater_equal as a string of 0 and 1.
template <class T>
struct ComparisonRow {
  T x;
  T y;
  double ct;
  const char* results;
};

template <class T>
using Comparison = BinaryKernel<T, bool>;

template <class T>
void expect_rows(const Comparison<T> (&kernels)[6], const std::vector<ComparisonRow<T>>& rows) {
  const char* names[6] = {"equal", "not_equal", "less", "less_equal", "greater", "greater_equal"};
  for (const auto& row : rows)
    for (int k = 0; k < 6; ++k)
      expect_binary<T, bool>(kernels[k], row.ct, {{row.x, row.y, row.results[k] == '1'}}, names[k]);
}

const Comparison<double> kernels64[6] = {equal_kernel_float64,      not_equal_kernel_float64,
                                         less_kernel_float64,       less_equal_kernel_float64,
                                         greater_kernel_float64,    greater_equal_kernel_float64};
const Comparison<float> kernels32[6] = {equal_kernel_float32,   not_equal_kernel_float32,  less_kernel_float32,
                                        less_equal_kernel_float32, greater_kernel_float32, greater_equal_kernel_float32};
const Comparison<float16> kernels16[6] = {equal_kernel_float16,      not_equal_kernel_float16,
                                          less_kernel_float16,       less_equal_kernel_float16,
                                          greater_kernel_float16,    greater_equal_kernel_float16};

TEST(TolerantComparison, Float64) {
  const double ct = 1e-14;
  expect_rows<double>(kernels64, {
                                     //                      eq ne lt le gt ge
                                     {inf, inf, ct, "100101"},
                                     {inf, inf, 0, "100101"},
                                     {-inf, inf, ct, "011100"},
                                     {-inf, inf, 0, "011100"},
                                     {1, inf, ct, "011100"},
                                     {1, inf, 0, "011100"},
                                     {nan, nan, ct, "010000"},
                                     {nan, nan, 0, "010000"},
                                     {nan, 1, ct, "010000"},
                                     {1, nan, 0, "010000"},
                                     {-0.0, 0.0, ct, "100101"},
                                     {-0.0, 0.0, 0, "100101"},
                                     {1, 1.00000000000001, ct, "100101"},
                                     {1, 1.00000000000001, 0, "011100"},
                                     {1.00000000000001, 1, ct, "100101"},
                                     {1.00000000000001, 1, 0, "010011"},
                                     {1, 1.00000000000003, ct, "011100"},
                                     {1, 1.00000000000003, 0, "011100"},
                                     {1e308, -1e308, ct, "010011"},
                                     {0, 1e-300, ct, "011100"},
                                     {0, 5e-324, 0.999, "100101"},
                                     {0, 5e-324, 0.5, "011100"},
                                     {0, 1, 0.99999999, "011100"},
                                     {0, 1.4e-45, 0.999, "011100"},
                                     {1, 1 + 1e-15, -0.0, "011100"},
                                     {1, 1 + 1e-15, 1e-14, "100101"},
                                 });
}

TEST(TolerantComparison, Float32NarrowsTheToleranceAfterTheZeroTest) {
  EXPECT_EQ(tolerance_as<float>(1e-14), 9.9999998245167e-15f);
  EXPECT_EQ(tolerance_as<float>(0.99999999), 1.0f);
  expect_rows<float>(kernels32, {
                                    //                     eq ne lt le gt ge
                                    {0.0f, 1.0f, 0.99999999, "100101"},  // ct rounds to 1
                                    {0.0f, 1.4e-45f, 0.999, "100101"},  // t rounds up to the least subnormal
                                    {1.0f, 1.0000001f, 1e-46, "011100"},  // ct rounds to 0: exact results
                                    {-0.0f, 0.0f, 1e-46, "100101"},
                                    {1.0f, 1.0000001f, 2e-7, "100101"},  // one ulp at 1 is 1.19e-7
                                    {1.0f, 1.0000001f, 1e-7, "011100"},
                                    {1.0f, 1.0000001f, 0, "011100"},
                                    {INFINITY, INFINITY, 1e-14, "100101"},
                                    {NAN, NAN, 1e-14, "010000"},
                                    {3e38f, -3e38f, 0.9, "010011"},  // the difference overflows
                                });
}

TEST(TolerantComparison, Float16ComparesTheWidenedValuesInFloat32) {
  // ct = 0.0009757 as float32 is 0.0009756999788805842, and t = 1.0000925 >= 1;
  // rounded to float16 it would be 0.0009756088 and miss.
  expect_rows<float16>(kernels16, {
                                      {float16(1024), float16(1025), 0.0009757, "100101"},
                                      {float16(1024), float16(1025), 0.0009756, "011100"},
                                      {float16(1024), float16(1025), 0, "011100"},
                                      {float16(-0.0), float16(0.0), 1e-14, "100101"},
                                      {float16(NAN), float16(1), 1e-14, "010000"},
                                  });
}

TEST(TolerantComparison, FlagAndBytesForEveryInput) {
  // A mixed chunk: every output byte is 0 or 1 and the flag stays true.
  std::vector<double> x = {nan, inf, -inf, 0.0, -0.0, 1e-310, 1e308, 1, nan};
  std::vector<double> y = {1, nan, inf, -0.0, 5e-324, -1e-310, -1e308, 1 + 1e-15, nan};
  for (double ct : {0.0, 1e-14, 0.5}) {
    for (auto kernel : kernels64) {
      SliceOrScalar<double> ops[2] = {SliceOrScalar<double>::slice(x.data(), x.size()),
                                      SliceOrScalar<double>::slice(y.data(), y.size())};
      OutputVector<bool> out;
      EXPECT_TRUE(kernel(&ct, ops, x.size(), out));
      for (bool b : out) {
        unsigned char byte;
        std::memcpy(&byte, &b, 1);
        EXPECT_LE(byte, 1);
      }
    }
  }
}

TEST(TolerantComparison, Complex128) {
  using C = complex128;
  const std::vector<BinaryCase<C, bool>> tolerant = {
      {C(1, 1e-15), C(1, 0), true},
      {C(1, 0), C(1.00000000000001, 0), true},
      {C(1, -0.0), C(1, 0), true},
      {C(1e20, 1), C(1e20, 2), true},  // relative to the modulus, not to each part
      {C(0, 1e-20), C(0, 0), false},
      {C(3, 4), C(3, 4.00000000000004), true},
      {C(3, 4), C(3, 4.0000000000001), false},
      {C(inf, 1), C(inf, 1), true},
      {C(inf, 1), C(inf, 2), false},
      {C(inf, 0), C(inf, 0), true},
      {C(nan, 0), C(nan, 0), false},
      {C(nan, 1), C(nan, 1), false},
  };
  expect_binary<C, bool>(equal_kernel_complex128, 1e-14, tolerant, "equal");
  std::vector<BinaryCase<C, bool>> negated = tolerant;
  for (auto& c : negated) c.expected = !c.expected;
  expect_binary<C, bool>(not_equal_kernel_complex128, 1e-14, negated, "not_equal");

  expect_binary<C, bool>(equal_kernel_complex128, 0,
                         {{C(1, -0.0), C(1, 0), true},
                          {C(1, 1e-15), C(1, 0), false},
                          {C(1, 0), C(1.00000000000001, 0), false},
                          {C(nan, 0), C(nan, 0), false},
                          {C(inf, 1), C(inf, 1), true}},
                         "equal");
  expect_binary<C, bool>(not_equal_kernel_complex128, 0, {{C(nan, 0), C(nan, 0), true}, {C(1, 2), C(1, 2), false}},
                         "not_equal");
  // The real parts' difference overflows: never within the tolerance.
  expect_binary<C, bool>(equal_kernel_complex128, 0.5, {{C(1e308, 1e308), C(-1e308, 0), false}}, "equal");
  expect_binary<C, bool>(equal_kernel_complex128, 0.999, {{C(0, 5e-324), C(0, 0), true}}, "equal");
  expect_binary<C, bool>(equal_kernel_complex128, 0.5, {{C(0, 5e-324), C(0, 0), false}}, "equal");
  expect_binary<C, bool>(equal_kernel_complex128, -0.0, {{C(1, 1e-15), C(1, 0), false}}, "equal");
}

TEST(TolerantComparison, Complex64) {
  using C = complex64;
  expect_binary<C, bool>(equal_kernel_complex64, 1e-14,
                         {{C(1, 0), C(1, 0), true},
                          {C(3, 4), C(3, 4.0000005f), false},
                          {C(1e20f, 1), C(1e20f, 2), true},
                          {C(NAN, 0), C(NAN, 0), false},
                          {C(INFINITY, 1), C(INFINITY, 1), true}},
                         "equal");
  // ct = 1e-7 in float32: 5 x 1e-7 = 5e-7 covers a difference of one ulp at 4.
  expect_binary<C, bool>(equal_kernel_complex64, 1e-7, {{C(3, 4), C(3, 4.0000005f), true}}, "equal");
  expect_binary<C, bool>(not_equal_kernel_complex64, 0, {{C(3, 4), C(3, 4.0000005f), true}}, "not_equal");
  // ct below 2^-150 rounds to 0 but keeps the tolerant path: the exact results.
  expect_binary<C, bool>(equal_kernel_complex64, 1e-46,
                         {{C(3, 4), C(3, 4.0000005f), false}, {C(-0.0f, 1), C(0, 1), true}}, "equal");
}

TEST(TolerantComparison, LanesAgreeWithSinglePositions) {
  // Half of the pairs are neighbours, so that both sides of the tolerance occur.
  std::vector<double> v64[2] = {testing::awkward_values<double>(1003, 1), testing::awkward_values<double>(1003, 2)};
  std::vector<float> v32[2] = {testing::awkward_values<float>(1003, 3), testing::awkward_values<float>(1003, 4)};
  for (std::size_t i = 0; i < 1003; i += 2) {
    v64[1][i] = v64[0][i] * (1 + std::ldexp(1.0, -static_cast<int>(40 + i % 15)));
    v32[1][i] = v32[0][i] * (1 + std::ldexp(1.0f, -static_cast<int>(18 + i % 8)));
  }
  const char* names[6] = {"equal", "not_equal", "less", "less_equal", "greater", "greater_equal"};
  for (double ct : {0.0, 1e-14, 1e-7, 0.5, 1e-46}) {
    for (int k = 0; k < 6; ++k) {
      testing::expect_chunk_matches_positions<double, bool, 2>(kernels64[k], ct, v64, names[k]);
      testing::expect_chunk_matches_positions<float, bool, 2>(kernels32[k], ct, v32, names[k]);
    }
  }
}

}  // namespace
}  // namespace tembrolix

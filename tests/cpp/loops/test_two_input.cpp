// Two- and three-input loops: the path chosen by the layout, the element-by-
// element path in NumPy's accumulate and reduce layouts, the tolerance input,
// the comparisons' bool output, and the operand order and magnitudes of the
// tolerant two-input loops.
#include <cmath>
#include <limits>
#include <numeric>

#include "loop_test_support.hpp"

namespace loop_test {
namespace {

using namespace tembrolix;

constexpr InnerLoop order_f64 = two_input_loop<double, order2<double>>;

class TwoInputTest : public LoopTest {};

TEST(OutputFeedsFirstInput, Layouts) {
  alignas(8) static char base[1024];
  char* a = base + 256;
  struct Case {
    const char* name;
    char* x;
    char* out;
    std::intptr_t sx, sout;
    bool feeds;
  };
  const Case cases[] = {
      {"accumulate", a, a + 8, 8, 8, true},
      {"accumulate reversed", a, a - 8, -8, -8, true},
      {"accumulate over a wider stride", a, a + 24, 24, 24, true},
      {"reduce", a, a, 0, 0, true},
      {"in place", a, a, 8, 8, false},
      {"ahead with another stride", a, a + 8, 8, 16, false},
      {"both broadcast, other address", a, a + 8, 0, 0, false},
      {"output broadcast, input strided", a, a, 8, 0, false},
  };
  for (const Case& c : cases) {
    char* args[3] = {c.x, base, c.out};
    const std::intptr_t steps[3] = {c.sx, 8, c.sout};
    EXPECT_EQ(output_feeds_first_input(args, steps, 2), c.feeds) << c.name;
  }
}

TEST_F(TwoInputTest, AccumulateLayoutGoesElementByElement) {
  // z[i] = 10 z[i - 1] + y[i], z[-1] being what sits before the output.
  std::vector<double> z = {1, 0, 0, 0};
  std::vector<double> y = {0, 2, 3, 4};
  call_loop<3>(order_f64, {z.data(), y.data() + 1, z.data() + 1}, {8, 8, 8}, 3);
  EXPECT_EQ(z, (std::vector<double>{1, 12, 123, 1234}));
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{1, 1, 1}));
  for (const KernelCall& c : calls()) EXPECT_TRUE(c.scalar[0] && c.scalar[1]);
}

TEST_F(TwoInputTest, ReversedAccumulateWalksDown) {
  std::vector<double> z = {0, 0, 0, 1};
  std::vector<double> y = {4, 3, 2};
  call_loop<3>(order_f64, {&z[3], &y[2], &z[2]}, {-8, -8, -8}, 3);
  EXPECT_EQ(z, (std::vector<double>{1234, 123, 12, 1}));
}

TEST_F(TwoInputTest, ReduceLayoutFoldsIntoTheAccumulator) {
  double acc = 1;
  std::vector<double> y = {2, 3, 4};
  call_loop<3>(order_f64, {&acc, y.data(), &acc}, {0, 8, 0}, 3);
  EXPECT_EQ(acc, 1234);
  EXPECT_EQ(calls().size(), 3u);
}

TEST_F(TwoInputTest, OtherLayoutsAreChunked) {
  // In place, same stride: elementwise f(x[i], y[i]), one chunk.
  std::vector<double> x = {1, 2, 3}, y = {4, 5, 6};
  call_loop<3>(order_f64, {x.data(), y.data(), x.data()}, {8, 8, 8}, 3);
  EXPECT_EQ(x, (std::vector<double>{14, 25, 36}));
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{3}));
  // Output one ahead of the second input: the test never looks at it.
  calls().clear();
  std::vector<double> a = {1, 2, 3}, b = {4, 5, 6, 0};
  call_loop<3>(order_f64, {a.data(), b.data(), b.data() + 1}, {8, 8, 8}, 3);
  EXPECT_EQ(b, (std::vector<double>{4, 14, 25, 36}));
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{3}));
}

TEST_F(TwoInputTest, MixedOperandForms) {
  std::vector<double> x(5000), y(10000), z(5000);
  std::iota(x.begin(), x.end(), 0.0);
  std::iota(y.begin(), y.end(), 0.0);
  double two = 2;
  call_loop<3>(order_f64, {&two, y.data(), z.data()}, {0, 16, 8}, 5000);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_TRUE(calls()[0].scalar[0]);
  EXPECT_FALSE(calls()[0].scalar[1]);
  for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(z[i], 20 + y[2 * i]);
}

TEST_F(TwoInputTest, Int64FailureRaisesOverflow) {
  std::vector<std::int64_t> x = {1, static_cast<std::int64_t>(failing_value), 3}, y = {1, 1, 1}, z(3);
  std::feclearexcept(FE_ALL_EXCEPT);
  call_loop<3>(two_input_loop<std::int64_t, sum2<std::int64_t>, FE_OVERFLOW>, {x.data(), y.data(), z.data()},
               {8, 8, 8}, 3);
  EXPECT_EQ(raised_flags(), FE_OVERFLOW);
  EXPECT_EQ(z, (std::vector<std::int64_t>{2, -98, 4}));
}

TEST_F(TwoInputTest, SequentialFailureRaisesOnce) {
  std::vector<double> z = {failing_value, 0, 0};
  std::vector<double> y = {1, 1};
  call_loop<3>(two_input_loop<double, sum2<double>>, {z.data(), y.data(), z.data() + 1}, {8, 8, 8}, 2);
  EXPECT_EQ(raised_flags(), FE_INVALID);
  EXPECT_EQ(z[2], failing_value + 2);
}

// The complex loops take the same paths with whole complex elements.
TEST_F(TwoInputTest, ComplexAccumulate) {
  std::vector<complex128> z = {{1, 1}, {0, 0}, {0, 0}};
  std::vector<complex128> y = {{2, 0}, {0, 3}};
  call_loop<3>(two_input_loop<complex128, sum2<complex128>>, {z.data(), y.data(), z.data() + 1}, {16, 16, 16}, 2);
  EXPECT_EQ(z[2], complex128(3, 4));
}

TEST(EffectiveTolerance, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, double> cases[] = {
      {1e-14, 1e-14}, {0.0, 0.0}, {0.999999999999, 0.999999999999}, {4.9e-324, 4.9e-324},
      {1.0, 0.0},     {1.5, 0.0}, {-1e-3, 0.0},                     {inf, 0.0},
      {-inf, 0.0},    {std::nan(""), 0.0},
  };
  for (const auto& [ct, expected] : cases) {
    EXPECT_EQ(effective_tolerance(ct), expected) << ct;
    EXPECT_FALSE(std::signbit(effective_tolerance(ct))) << ct;
  }
  EXPECT_TRUE(std::signbit(effective_tolerance(-0.0)));
}

TEST_F(TwoInputTest, ToleranceBroadcastIsReadOnce) {
  std::vector<double> x(5000, 1.0), y(5000);
  const double ct = 0.25;
  call_loop<3>(tolerant_one_input_loop<double, tolerant_plus<double>>, {x.data(), const_cast<double*>(&ct), y.data()},
               {8, 0, 8}, 5000);
  ASSERT_EQ(call_counts(), (std::vector<std::size_t>{4096, 904}));
  EXPECT_EQ(calls()[0].environment, calls()[1].environment);
  EXPECT_EQ(calls()[1].tolerance, 0.25);
  EXPECT_EQ(y[4999], 1.25);
}

// An empty stretch never reads the tolerance.
TEST_F(TwoInputTest, EmptyStretchLeavesToleranceUnread) {
  std::feraiseexcept(FE_UNDERFLOW);
  call_loop<3>(tolerant_one_input_loop<double, tolerant_plus<double>>, {nullptr, nullptr, nullptr}, {8, 8, 8}, 0);
  call_loop<4>(comparison_loop<double, tolerant_less<double>>, {nullptr, nullptr, nullptr, nullptr}, {8, 8, 8, 1},
               0);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(raised_flags(), FE_UNDERFLOW);
}

// A tolerance array is honoured element by element, in runs of equal
// effective tolerance, whatever the chunks.
TEST_F(TwoInputTest, ToleranceArrayRuns) {
  constexpr std::size_t n = 6000;
  std::vector<double> x(n, 1.0), ct(n), y(n);
  for (std::size_t i = 0; i < n; ++i) ct[i] = i < 10 ? 0.5 : i < 5000 ? 0.25 : 3.0;  // 3.0 acts as 0
  call_loop<3>(tolerant_one_input_loop<double, tolerant_plus<double>>, {x.data(), ct.data(), y.data()}, {8, 8, 8}, n);
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{10, 4096, 894, 1000}));
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(y[i], 1.0 + (i < 10 ? 0.5 : i < 5000 ? 0.25 : 0.0)) << i;
  // Tolerances that differ but share an effective value form one run.
  calls().clear();
  for (std::size_t i = 0; i < n; ++i) ct[i] = i % 2 ? 1.5 : -2.0;
  call_loop<3>(tolerant_one_input_loop<double, tolerant_plus<double>>, {x.data(), ct.data(), y.data()}, {8, 8, 8}, n);
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{4096, 1904}));
}

TEST_F(TwoInputTest, ComparisonOutputBytes) {
  constexpr std::size_t n = 4097;
  std::vector<double> x(n), y(n, 10.0);
  for (std::size_t i = 0; i < n; ++i) x[i] = i % 20;
  const double ct = 0.0;
  // Contiguous bool output: block copies per chunk.
  std::vector<unsigned char> out(n, 7);
  call_loop<4>(comparison_loop<double, tolerant_less<double>>,
               {x.data(), y.data(), const_cast<double*>(&ct), out.data()}, {8, 8, 0, 1}, n);
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{4096, 1}));
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], x[i] < 10 ? 1 : 0);
  // Every other byte: the ones in between untouched.
  std::vector<unsigned char> wide(2 * n, 7);
  call_loop<4>(comparison_loop<double, tolerant_less<double>>,
               {x.data(), y.data(), const_cast<double*>(&ct), wide.data()}, {8, 8, 0, 2}, n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(wide[2 * i], x[i] < 10 ? 1 : 0);
    ASSERT_EQ(wide[2 * i + 1], 7);
  }
  // Tolerant rule from the tolerance input: 10.5 < 10 + 0.75.
  const double loose = 0.75, x1 = 10.5, y1 = 10.0;
  unsigned char r = 9;
  call_loop<4>(comparison_loop<double, tolerant_less<double>>,
               {const_cast<double*>(&x1), const_cast<double*>(&y1), const_cast<double*>(&loose), &r}, {0, 0, 0, 1},
               1);
  EXPECT_EQ(r, 1);
}

// A bool view one element ahead of a float32 x, same stride: element i + 1
// compares the float whose lowest byte now holds result i. With y one ulp
// above 0.5, a stored 1 lifts 0.5 to y (not less) and a stored 0 leaves 0.5
// (less); reading all of x first would give 1, 1, 1.
TEST_F(TwoInputTest, ComparisonSequentialOverFloatBytes) {
  alignas(4) float x[4] = {0.0f, 0.5f, 0.5f, 0.5f};
  const float y = std::nextafter(0.5f, 1.0f);
  const double ct = 0.0;
  auto* out = reinterpret_cast<unsigned char*>(x) + 4;
  call_loop<4>(comparison_loop<float, tolerant_less<float>>,
               {x, const_cast<float*>(&y), const_cast<double*>(&ct), out}, {4, 0, 0, 4}, 3);
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{1, 1, 1}));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[8], 1);
}

TEST_F(TwoInputTest, RemainderPassesTheDivisorFirst) {
  std::vector<double> x = {7, 8}, y = {2, 3}, z(2);
  const double ct = 0.0;
  constexpr InnerLoop loop = tolerant_two_input_loop<double, tolerant_difference<double>, FE_INVALID,
                                                     TolerantTwoInput{.divisor_first = true}>;
  call_loop<4>(loop, {x.data(), y.data(), const_cast<double*>(&ct), z.data()}, {8, 8, 0, 8}, 2);
  EXPECT_EQ(z, (std::vector<double>{2 - 7, 3 - 8}));
  // The same order on the element-by-element path: z[i] = y[i] - z[i - 1].
  std::vector<double> acc = {1, 0, 0};
  std::vector<double> d = {5, 7};
  call_loop<4>(loop, {acc.data(), d.data(), const_cast<double*>(&ct), acc.data() + 1}, {8, 8, 0, 8}, 2);
  EXPECT_EQ(acc, (std::vector<double>{1, 4, 3}));
}

TEST_F(TwoInputTest, LcmStoresMagnitudes) {
  const double ct = 0.0;
  constexpr InnerLoop lcm64 = tolerant_two_input_loop<double, tolerant_difference<double>, FE_INVALID,
                                                      TolerantTwoInput{.absolute_value = true}>;
  std::vector<double> x = {1, 0, -std::nan("")}, y = {4, 0, 0}, z(3);
  call_loop<4>(lcm64, {x.data(), y.data(), const_cast<double*>(&ct), z.data()}, {8, 8, 0, 8}, 3);
  EXPECT_EQ(z[0], 3.0);
  EXPECT_FALSE(std::signbit(z[1]));  // -0 becomes +0
  EXPECT_TRUE(std::isnan(z[2]) && !std::signbit(z[2]));
  EXPECT_EQ(raised_flags(), 0);

  std::vector<float16> hx = {static_cast<float16>(1.0f)}, hy = {static_cast<float16>(4.0f)}, hz(1);
  call_loop<4>(tolerant_two_input_loop<float16, tolerant_difference<float16>, FE_INVALID,
                                       TolerantTwoInput{.absolute_value = true}>,
               {hx.data(), hy.data(), const_cast<double*>(&ct), hz.data()}, {2, 2, 0, 2}, 1);
  EXPECT_EQ(static_cast<float>(hz[0]), 3.0f);

  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  std::vector<std::int64_t> ix = {-5, min, 6}, iy = {0, 0, 10}, iz(3);
  call_loop<4>(tolerant_two_input_loop<std::int64_t, tolerant_difference<std::int64_t>, FE_OVERFLOW,
                                       TolerantTwoInput{.absolute_value = true}>,
               {ix.data(), iy.data(), const_cast<double*>(&ct), iz.data()}, {8, 8, 0, 8}, 3);
  EXPECT_EQ(iz, (std::vector<std::int64_t>{5, 0, 4}));
  EXPECT_EQ(raised_flags(), FE_OVERFLOW);
}

TEST_F(TwoInputTest, ThreeInputsInEveryForm) {
  constexpr std::size_t n = 4100;
  std::vector<double> a(n), b(2 * n), out(n);
  std::iota(a.begin(), a.end(), 0.0);
  std::iota(b.begin(), b.end(), 0.0);
  const double c = 1000;
  call_loop<4>(three_input_loop<double, sum3<double>>, {a.data(), b.data(), const_cast<double*>(&c), out.data()},
               {8, 16, 0, 8}, n);
  ASSERT_EQ(call_counts(), (std::vector<std::size_t>{4096, 4}));
  EXPECT_FALSE(calls()[0].scalar[0]);
  EXPECT_FALSE(calls()[0].scalar[1]);
  EXPECT_TRUE(calls()[0].scalar[2]);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], a[i] + b[2 * i] + 1000);
}

// Output one element ahead of the first input: y[i] = f(y[i - 1], b[i], x[i]);
// the reduce layout folds into the accumulator.
TEST_F(TwoInputTest, ThreeInputAccumulateAndReduceLayouts) {
  std::vector<double> y = {1, 0, 0, 0};
  const std::vector<double> b = {10, 20, 30}, x = {100, 200, 300};
  call_loop<4>(three_input_loop<double, sum3<double>>, {y.data(), const_cast<double*>(b.data()),
               const_cast<double*>(x.data()), y.data() + 1}, {8, 8, 8, 8}, 3);
  EXPECT_EQ(y, (std::vector<double>{1, 111, 331, 661}));
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{1, 1, 1}));
  double acc = 1;
  call_loop<4>(three_input_loop<double, sum3<double>>, {&acc, const_cast<double*>(b.data()),
               const_cast<double*>(x.data()), &acc}, {0, 8, 8, 0}, 3);
  EXPECT_EQ(acc, 661);
  // In place with the same stride stays chunked and elementwise.
  calls().clear();
  std::vector<double> z = {1, 2, 3};
  call_loop<4>(three_input_loop<double, sum3<double>>, {z.data(), const_cast<double*>(b.data()),
               const_cast<double*>(x.data()), z.data()}, {8, 8, 8, 8}, 3);
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{3}));
  EXPECT_EQ(z, (std::vector<double>{111, 222, 333}));
}

// floor and ceil have two inputs, so NumPy accumulates and reduces them with
// the tolerance input as the second operand: y[i] = f(y[i - 1], ct[i]).
TEST_F(TwoInputTest, TolerantOneInputAccumulateAndReduceLayouts) {
  constexpr InnerLoop loop = tolerant_one_input_loop<double, tolerant_plus<double>>;
  // Tolerances 0.5, 0.5, 0.25 and 2 (which is no tolerance: 0): two runs of
  // equal tolerance, then a third, each still element by element.
  std::vector<double> y(6, 0.0);
  y[0] = 1;
  const std::vector<double> ct = {0.5, 0.5, 0.25, 2, 0.25};
  call_loop<3>(loop, {y.data(), const_cast<double*>(ct.data()), y.data() + 1}, {8, 8, 8}, 5);
  EXPECT_EQ(y, (std::vector<double>{1, 1.5, 2, 2.25, 2.25, 2.5}));
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{1, 1, 1, 1, 1}));
  // A long accumulate crosses what would be a chunk boundary.
  calls().clear();
  constexpr std::size_t n = 5000;
  std::vector<double> z(n + 1, 0.0), t(n, 0.5);
  call_loop<3>(loop, {z.data(), t.data(), z.data() + 1}, {8, 8, 8}, n);
  EXPECT_EQ(z[n], 0.5 * n);
  EXPECT_EQ(calls().size(), n);
  double acc = 1;
  call_loop<3>(loop, {&acc, const_cast<double*>(ct.data()), &acc}, {0, 8, 0}, 5);
  EXPECT_EQ(acc, 2.5);
}

}  // namespace
}  // namespace loop_test

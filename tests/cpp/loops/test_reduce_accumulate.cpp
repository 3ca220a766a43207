// The add, multiply, fmax and fmin loops: which layouts take the reduce and
// accumulate path, how chunk results are folded and carried, the int64
// recomputation of a chunk whose exact sum left int64, and the flags.
#include <cmath>
#include <limits>
#include <numeric>

#include "loop_test_support.hpp"
#include "slice/fmax_fmin.hpp"

namespace loop_test {
namespace {

using namespace tembrolix;

struct ReduceCall {
  std::size_t count;
  const void* data;
  bool has_initial;
  double initial;
};
std::vector<ReduceCall>& reduce_calls() {
  static std::vector<ReduceCall> log;
  return log;
}

template <class T>
void add_kernel(const SliceOrScalar<T>* o, std::size_t n, OutputVector<T>& out) {
  log_call<T>(nullptr, o, 2, n, false);
  raise_by_arithmetic(FE_OVERFLOW | FE_INVALID);
  T* r = out.append(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = o[0].at(i) + o[1].at(i);
}

// The chunk sum, plus a mark of 1000 per chunk so that the fold is visible.
template <class T>
ReduceResult<T> marked_sum(const T* data, std::size_t n) {
  reduce_calls().push_back({n, data, false, 0});
  raise_by_arithmetic(FE_UNDERFLOW);
  T s = 0;
  for (std::size_t i = 0; i < n; ++i) s += data[i];
  return {true, static_cast<T>(s + 1000)};
}

template <class T>
bool running_sum(const T* data, std::size_t n, bool has_initial, T initial, OutputVector<T>& out) {
  reduce_calls().push_back({n, data, has_initial, static_cast<double>(initial)});
  T s = has_initial ? initial : T(0);
  T* r = out.append(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = s = static_cast<T>(s + data[i]);
  return true;
}

// Claims that the exact sum left int64 and returns a value that must be
// ignored.
ReduceResult<std::int64_t> overflowing_sum(const std::int64_t* data, std::size_t n) {
  reduce_calls().push_back({n, data, false, 0});
  return {false, 12345};
}

using AddF64 = FloatReduction<double, Combine::sum, marked_sum<double>, running_sum<double>>;
constexpr InnerLoop add_f64 = add_multiply_loop<double, add_kernel<double>, AddF64>;

class ReduceTest : public LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    reduce_calls().clear();
  }
};

TEST_F(ReduceTest, ReduceFoldsChunkResultsInOrder) {
  std::vector<double> y(10000, 1.0);
  double acc = 0.5;
  call_loop<3>(add_f64, {&acc, y.data(), &acc}, {0, 8, 0}, 10000);
  ASSERT_EQ(reduce_calls().size(), 3u);
  EXPECT_EQ(reduce_calls()[0].count, 4096u);
  EXPECT_EQ(reduce_calls()[2].count, 1808u);
  EXPECT_EQ(reduce_calls()[1].data, y.data() + 4096);  // in place, no copy
  EXPECT_EQ(acc, 0.5 + 10000 + 3000);
  EXPECT_TRUE(calls().empty());  // no element kernel
  EXPECT_EQ(raised_flags(), 0);
}

TEST_F(ReduceTest, StridedSecondInputIsGathered) {
  std::vector<double> y(200);
  std::iota(y.begin(), y.end(), 0.0);
  double acc = 0;
  call_loop<3>(add_f64, {&acc, y.data(), &acc}, {0, 16, 0}, 100);
  ASSERT_EQ(reduce_calls().size(), 1u);
  EXPECT_NE(reduce_calls()[0].data, y.data());
  EXPECT_EQ(acc, 9900.0 + 1000);  // 0 + 2 + ... + 198
}

TEST_F(ReduceTest, AccumulateCarriesTheLastResult) {
  constexpr std::size_t n = 5000;
  std::vector<double> z(n + 1, 0.0), y(n, 1.0);
  z[0] = 7;
  call_loop<3>(add_f64, {z.data(), y.data(), z.data() + 1}, {8, 8, 8}, n);
  ASSERT_EQ(reduce_calls().size(), 2u);
  EXPECT_TRUE(reduce_calls()[0].has_initial);
  EXPECT_EQ(reduce_calls()[0].initial, 7.0);
  EXPECT_EQ(reduce_calls()[1].initial, 7.0 + 4096);
  for (std::size_t i = 1; i <= n; ++i) ASSERT_EQ(z[i], 7.0 + double(i));
}

TEST_F(ReduceTest, AccumulateIntoAStridedOutput) {
  // Output and first input every other element, one element apart.
  std::vector<double> z(2 * 5 + 2, -1.0), y = {1, 2, 3, 4, 5};
  z[0] = 0;
  call_loop<3>(add_f64, {z.data(), y.data(), z.data() + 2}, {16, 8, 16}, 5);
  EXPECT_EQ(z, (std::vector<double>{0, -1, 1, -1, 3, -1, 6, -1, 10, -1, 15, -1}));
}

TEST_F(ReduceTest, BroadcastSecondInputGoesElementByElement) {
  double acc = 1;
  const double two = 2;
  call_loop<3>(add_f64, {&acc, const_cast<double*>(&two), &acc}, {0, 0, 0}, 3);
  EXPECT_TRUE(reduce_calls().empty());
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{1, 1, 1}));
  EXPECT_EQ(acc, 7.0);
}

TEST_F(ReduceTest, ElementwiseCallsAreChunked) {
  std::vector<double> x(4097, 1.0), y(4097, 2.0), z(4097);
  call_loop<3>(add_f64, {x.data(), y.data(), z.data()}, {8, 8, 8}, 4097);
  EXPECT_TRUE(reduce_calls().empty());
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{4096, 1}));
  EXPECT_EQ(z[4096], 3.0);
  EXPECT_EQ(raised_flags(), 0);  // the kernels' overflow and invalid dropped
}

TEST_F(ReduceTest, ComplexReductionIsElementByElement) {
  std::vector<complex128> y = {{1, 2}, {3, 4}};
  complex128 acc(0.5, 0.5);
  call_loop<3>(add_multiply_loop<complex128, add_kernel<complex128>>, {&acc, y.data(), &acc}, {0, 16, 0}, 2);
  EXPECT_EQ(call_counts(), (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(acc, complex128(4.5, 6.5));
}

TEST_F(ReduceTest, Int64ChunkThatLeftRangeIsRecomputedWrapping) {
  constexpr std::int64_t big = std::int64_t{1} << 62;
  std::vector<std::int64_t> y = {big, big, big, big, 5};
  std::int64_t acc = 0;
  call_loop<3>(add_multiply_loop<std::int64_t, add_kernel<std::int64_t>,
                                 WrappingReduction<Combine::sum, overflowing_sum>>,
               {&acc, y.data(), &acc}, {0, 8, 0}, 5);
  EXPECT_EQ(acc, 5);  // 4 * 2^62 wraps to 0
  EXPECT_EQ(raised_flags(), 0);
  // Running sums are the loop's own, wrapping.
  std::vector<std::int64_t> z = {std::numeric_limits<std::int64_t>::max(), 0, 0};
  std::vector<std::int64_t> ones = {1, 1};
  call_loop<3>(add_multiply_loop<std::int64_t, add_kernel<std::int64_t>,
                                 WrappingReduction<Combine::sum, overflowing_sum>>,
               {z.data(), ones.data(), z.data() + 1}, {8, 8, 8}, 2);
  EXPECT_EQ(z[1], std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(z[2], std::numeric_limits<std::int64_t>::min() + 1);
}

TEST_F(ReduceTest, Int64ProductFold) {
  std::vector<std::int64_t> y = {3, 5};
  std::int64_t acc = 2;
  call_loop<3>(add_multiply_loop<std::int64_t, add_kernel<std::int64_t>,
                                 WrappingReduction<Combine::product, overflowing_sum>>,
               {&acc, y.data(), &acc}, {0, 8, 0}, 2);
  EXPECT_EQ(acc, 30);
}

// A float16 fold is one half-precision operation: 2048 + 1 stays 2048.
TEST_F(ReduceTest, Float16FoldRoundsOnce) {
  std::vector<float16> y = {static_cast<float16>(1.0f)};
  float16 acc = static_cast<float16>(2048.0f);
  call_loop<3>(add_multiply_loop<float16, add_kernel<float16>,
                                 FloatReduction<float16, Combine::sum, marked_sum<float16>, running_sum<float16>>>,
               {&acc, y.data(), &acc}, {0, 2, 0}, 1);
  // chunk result 1 + 1000 = 1001, 2048 + 1001 = 3049 rounds to 3048 in float16
  EXPECT_EQ(static_cast<float>(acc), 3048.0f);
}

// fmax: NaN partials of an all-NaN chunk keep a NaN start value NaN, and a
// number wins over them.
double extremum_with_nan_start(const double* data, std::size_t n) {
  double m = std::nan("");
  for (std::size_t i = 0; i < n; ++i) m = max_num(m, data[i]);
  return m;
}
bool running_max(const double* data, std::size_t n, bool has_initial, double initial, OutputVector<double>& out) {
  double m = has_initial ? initial : data[0];
  double* r = out.append(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = m = max_num(m, data[i]);
  return true;
}
bool max_kernel(const void* e, const SliceOrScalar<double>* o, std::size_t n, OutputVector<double>& out) {
  return recording_kernel<double, double, 2, false>(e, o, n, out,
                                                    [](const std::array<double, 2>& v) { return max_num(v[0], v[1]); });
}

TEST_F(ReduceTest, FmaxFoldsWithMaximumNumber) {
  using Fmax = ExtremumReduction<double, extremum_with_nan_start, running_max, max_num<double>>;
  constexpr InnerLoop fmax = fmax_fmin_loop<double, max_kernel, FE_INVALID, Fmax>;
  const double nan = std::nan("");
  std::vector<double> nans(5000, nan);
  double acc = nan;
  call_loop<3>(fmax, {&acc, nans.data(), &acc}, {0, 8, 0}, 5000);
  EXPECT_TRUE(std::isnan(acc));
  acc = -3;
  call_loop<3>(fmax, {&acc, nans.data(), &acc}, {0, 8, 0}, 5000);
  EXPECT_EQ(acc, -3);
  std::vector<double> mixed(5000, nan);
  mixed[4500] = 2;
  acc = nan;
  call_loop<3>(fmax, {&acc, mixed.data(), &acc}, {0, 8, 0}, 5000);
  EXPECT_EQ(acc, 2);
  EXPECT_EQ(raised_flags(), 0);
}

TEST_F(ReduceTest, FlagsRaisedBeforeSurviveTheReducePath) {
  std::vector<double> y(10, 1.0);
  double acc = 0;
  std::feraiseexcept(FE_INVALID);
  call_loop<3>(add_f64, {&acc, y.data(), &acc}, {0, 8, 0}, 10);
  EXPECT_EQ(raised_flags(), FE_INVALID);  // the kernel's FE_UNDERFLOW is gone
}

TEST_F(ReduceTest, EmptyStretch) {
  std::feraiseexcept(FE_OVERFLOW);
  call_loop<3>(add_f64, {nullptr, nullptr, nullptr}, {0, 8, 0}, 0);
  EXPECT_TRUE(reduce_calls().empty());
  EXPECT_EQ(raised_flags(), FE_OVERFLOW);
}

}  // namespace
}  // namespace loop_test

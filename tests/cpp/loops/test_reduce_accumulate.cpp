// The add, multiply, fmax and fmin loops: which layouts take the reduce and
// accumulate path, how chunk results are folded and carried, the int64
// recomputation of a chunk whose exact sum left int64, and the flags.
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>

#include "loop_test_support.hpp"
#include "slice/add_multiply.hpp"
#include "slice/fmax_fmin.hpp"
#include "slice/reductions.hpp"

namespace loop_test {
namespace {

using namespace tembrolix;

struct ReduceCall {
  std::size_t count;
  const void* data;
  bool has_initial;
  double initial;
  const void* out = nullptr;  // where an accumulate kernel's results went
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
  T s = has_initial ? initial : T(0);
  T* r = out.append(n);
  reduce_calls().push_back({n, data, has_initial, static_cast<double>(initial), r});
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

// A contiguous output that input 2 does not touch takes the kernel's results
// where they go; the values are those that the results vector and its copy
// (the path of any other output, here every other element) give.
TEST_F(ReduceTest, AccumulateWritesAContiguousOutputInPlace) {
  constexpr std::size_t n = 9000;
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i) y[i] = double(i % 7) - 2.5;
  std::vector<double> z(n + 1, -1.0), wide(2 * n + 2, -1.0);
  z[0] = wide[0] = 3;
  call_loop<3>(add_f64, {z.data(), y.data(), z.data() + 1}, {8, 8, 8}, n);
  ASSERT_EQ(reduce_calls().size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(reduce_calls()[k].out, z.data() + 1 + 4096 * k);
  reduce_calls().clear();
  call_loop<3>(add_f64, {wide.data(), y.data(), wide.data() + 2}, {16, 8, 16}, n);
  for (std::size_t i = 0; i <= n; ++i) ASSERT_EQ(z[i], wide[2 * i]) << i;
}

// Where input 2 shares bytes with the output the results go through the
// results vector, so that each chunk reads its elements before any of its
// results is stored: on the output itself, the running sums of the values
// it held; lying a little after it, the values ahead of each chunk.
TEST_F(ReduceTest, AccumulateOverItsOwnInputGoesThroughTheResults) {
  constexpr std::size_t n = 5000;
  for (std::size_t ahead : {0u, 3u}) {
    std::vector<double> z(n + ahead + 1);
    for (std::size_t i = 0; i < z.size(); ++i) z[i] = double(i % 5);
    std::vector<double> want = z;
    for (std::size_t start = 0; start < n; start += 4096) {
      const std::size_t count = std::min<std::size_t>(4096, n - start);
      const std::vector<double> in(want.begin() + 1 + ahead + start, want.begin() + 1 + ahead + start + count);
      for (std::size_t i = 0; i < count; ++i) want[1 + start + i] = want[start + i] + in[i];
    }
    reduce_calls().clear();
    call_loop<3>(add_f64, {z.data(), z.data() + 1 + ahead, z.data() + 1}, {8, 8, 8}, n);
    for (const auto& c : reduce_calls()) EXPECT_TRUE(c.out < z.data() || c.out >= z.data() + z.size());
    EXPECT_EQ(z, want) << ahead;
  }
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

using I64 = std::int64_t;
using U64 = std::uint64_t;
template <class Reduction>
constexpr InnerLoop add_i64 = add_multiply_loop<I64, add_kernel_int64, Reduction>;
template <class Reduction>
constexpr InnerLoop multiply_i64 = add_multiply_loop<I64, multiply_kernel_int64, Reduction>;
template <class Reduction>
constexpr InnerLoop fmax_i64 = fmax_fmin_loop<I64, fmax_kernel_int64, FE_OVERFLOW, Reduction>;
template <class Reduction>
constexpr InnerLoop fmin_i64 = fmax_fmin_loop<I64, fmin_kernel_int64, FE_OVERFLOW, Reduction>;

std::vector<I64> wrapping_values(std::size_t n, bool product, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<I64> x(n);
  // Products: odd factors, so that the running product never falls to 0.
  for (auto& v : x) v = static_cast<I64>(product ? rng() | 1 : rng());
  if (n > 7) x[7] = std::numeric_limits<I64>::max();
  if (n > 9) x[9] = product ? -1 : std::numeric_limits<I64>::min();
  return x;
}

// int64 running sums and products go by blocks of four (the block's prefixes
// first); every output is the element by element wrapping fold, into a
// contiguous output (in place) and a strided one (through the results), at
// lengths around the blocks and the chunks.
TEST_F(ReduceTest, Int64RunningSumsAndProductsAreTheElementFolds) {
  using Sum = WrappingRun<Combine::sum, wrapping_add_reduce_int64, wrapping_add_reduce_int64_strided>;
  using Product =
      WrappingRun<Combine::product, wrapping_multiply_reduce_int64, wrapping_multiply_reduce_int64_strided>;
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= 40; ++n) lengths.push_back(n);
  for (std::size_t n : {4095u, 4096u, 4097u, 4099u, 9001u}) lengths.push_back(n);
  for (bool product : {false, true}) {
    for (std::size_t n : lengths) {
      const std::vector<I64> y = wrapping_values(n, product, 3);
      std::vector<I64> want(n + 1);
      want[0] = product ? -3 : std::numeric_limits<I64>::max() - 5;
      for (std::size_t i = 0; i < n; ++i)
        want[i + 1] = static_cast<I64>(product ? static_cast<U64>(want[i]) * static_cast<U64>(y[i])
                                               : static_cast<U64>(want[i]) + static_cast<U64>(y[i]));
      std::vector<I64> z(n + 1, 0), wide(2 * n + 2, 0);
      z[0] = wide[0] = want[0];
      const InnerLoop loop = product ? multiply_i64<Product> : add_i64<Sum>;
      call_loop<3>(loop, {z.data(), const_cast<I64*>(y.data()), z.data() + 1}, {8, 8, 8}, n);
      call_loop<3>(loop, {wide.data(), const_cast<I64*>(y.data()), wide.data() + 2}, {16, 8, 16}, n);
      for (std::size_t i = 0; i <= n; ++i) {
        ASSERT_EQ(z[i], want[i]) << product << " n " << n << " at " << i;
        ASSERT_EQ(wide[2 * i], want[i]) << product << " n " << n << " at " << i;
      }
    }
  }
  EXPECT_EQ(raised_flags(), 0);
}

// The int64 reductions of a strided or misaligned input 2 read it where it
// lies, in one call: the value of the gathered chunks that they bypass (the
// same policies without the strided kernel) and of the element by element
// fold, with steps of 1 (one byte off alignment), 2, 3, -1 and -2 elements,
// the last element at the very end of its buffer.
void check_strided_reduction(InnerLoop strided, InnerLoop gathered, bool product, I64 (*op)(I64, I64),
                             const char* what) {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= 70; ++n) lengths.push_back(n);
  for (std::size_t n : {255u, 4095u, 4096u, 4097u, 3u * 4096u + 45u, 20011u}) lengths.push_back(n);
  for (std::size_t n : lengths) {
    const std::vector<I64> x = wrapping_values(n, product, 7 + static_cast<unsigned>(n));
    I64 want = op == fmax_pair_int64 ? std::numeric_limits<I64>::min() + 1 : 5;
    const I64 start = want;
    for (I64 v : x) want = op(want, v);
    for (std::intptr_t gap : {1, 2, 3, -1, -2}) {
      const std::size_t size = sizeof(I64);
      const std::size_t span = (n - 1) * static_cast<std::size_t>(gap < 0 ? -gap : gap) + 1;
      const std::size_t skew = gap == 1 ? 1 : 0;  // a contiguous input off alignment
      std::vector<char> raw(span * size + skew);
      const std::intptr_t step = gap * static_cast<std::intptr_t>(size);
      char* first = raw.data() + skew + (gap < 0 ? (span - 1) * size : 0);
      for (std::size_t i = 0; i < n; ++i) std::memcpy(first + static_cast<std::intptr_t>(i) * step, &x[i], size);
      I64 a = start, b = start;
      call_loop<3>(strided, {&a, first, &a}, {0, step, 0}, n);
      call_loop<3>(gathered, {&b, first, &b}, {0, step, 0}, n);
      ASSERT_EQ(a, b) << what << " n " << n << " gap " << gap;
      ASSERT_EQ(a, want) << what << " n " << n << " gap " << gap;
    }
  }
}

I64 wrapping_add(I64 a, I64 b) { return static_cast<I64>(static_cast<U64>(a) + static_cast<U64>(b)); }
I64 wrapping_multiply(I64 a, I64 b) { return static_cast<I64>(static_cast<U64>(a) * static_cast<U64>(b)); }

TEST_F(ReduceTest, StridedInt64ReductionsAreTheGatheredFolds) {
  check_strided_reduction(
      add_i64<WrappingRun<Combine::sum, wrapping_add_reduce_int64, wrapping_add_reduce_int64_strided>>,
      add_i64<WrappingRun<Combine::sum, wrapping_add_reduce_int64>>, false, wrapping_add, "add");
  check_strided_reduction(
      multiply_i64<WrappingRun<Combine::product, wrapping_multiply_reduce_int64,
                               wrapping_multiply_reduce_int64_strided>>,
      multiply_i64<WrappingRun<Combine::product, wrapping_multiply_reduce_int64>>, true, wrapping_multiply,
      "multiply");
  check_strided_reduction(
      fmax_i64<ExtremumReduction<I64, fmax_reduce_int64, fmax_accumulate_int64, fmax_pair_int64,
                                 fmax_reduce_int64_strided>>,
      fmax_i64<ExtremumReduction<I64, fmax_reduce_int64, fmax_accumulate_int64, fmax_pair_int64>>, false,
      fmax_pair_int64, "fmax");
  check_strided_reduction(
      fmin_i64<ExtremumReduction<I64, fmin_reduce_int64, fmin_accumulate_int64, fmin_pair_int64,
                                 fmin_reduce_int64_strided>>,
      fmin_i64<ExtremumReduction<I64, fmin_reduce_int64, fmin_accumulate_int64, fmin_pair_int64>>, false,
      fmin_pair_int64, "fmin");
  // An empty run: the fold's start.
  EXPECT_EQ(wrapping_add_reduce_int64_strided(nullptr, 16, 0), 0);
  EXPECT_EQ(wrapping_multiply_reduce_int64_strided(nullptr, 16, 0), 1);
  EXPECT_EQ(fmax_reduce_int64_strided(nullptr, 16, 0), std::numeric_limits<I64>::min());
  EXPECT_EQ(fmin_reduce_int64_strided(nullptr, 16, 0), std::numeric_limits<I64>::max());
  EXPECT_EQ(raised_flags(), 0);
}

// The int64 wrapping sum reads a short run as one stream and a long one as
// two halves side by side: both are the element by element wrapping sum, at
// lengths around the blocks and around the change from one to the other,
// at an aligned and an odd start.
TEST_F(ReduceTest, WrappingSumOfShortAndLongRunsIsTheElementFold) {
  const std::vector<I64> x = wrapping_values(40100, false, 21);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
  for (std::size_t n : {1000u, 4096u, 16383u, 16384u, 16385u, 16399u, 16400u, 40007u}) lengths.push_back(n);
  for (std::size_t start : {0u, 1u}) {
    for (std::size_t n : lengths) {
      U64 want = 0;
      for (std::size_t i = 0; i < n; ++i) want += static_cast<U64>(x[start + i]);
      ASSERT_EQ(wrapping_add_reduce_int64(x.data() + start, n), static_cast<I64>(want)) << start << " " << n;
    }
  }
}

// The float chunk extrema read a run shorter than a chunk as one stream and a
// full chunk as two halves side by side: a unique extreme planted at every
// position is found either way (the blocks of each half, the leftover block,
// the tail).
template <class F>
void check_planted_extremum(F (*kernel)(const F*, std::size_t), bool max, const char* what) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(-1, 1);
  for (std::size_t n : {33u, 1000u, 4095u, 4096u}) {
    std::vector<F> x(n);
    for (auto& v : x) v = static_cast<F>(u(rng));
    for (std::size_t p = 0; p < n; ++p) {
      const F keep = x[p];
      x[p] = static_cast<F>(max ? 2 : -2);
      ASSERT_EQ(kernel(x.data(), n), x[p]) << what << " n " << n << " at " << p;
      x[p] = keep;
    }
  }
}

TEST_F(ReduceTest, FloatExtremaOfShortRunsAndFullChunksSeeEveryPosition) {
  check_planted_extremum<double>(fmax_reduce_float64, true, "fmax float64");
  check_planted_extremum<double>(fmin_reduce_float64, false, "fmin float64");
  check_planted_extremum<float>(fmax_reduce_float32, true, "fmax float32");
  check_planted_extremum<float>(fmin_reduce_float32, false, "fmin float32");
}

// int64 fmax and fmin accumulate of a strided or misaligned input 2 into a
// contiguous output read it where it lies: the running extrema of the gathered
// chunks (the same policies without the strided kernel) and of the element by
// element fold, at lengths around the blocks of four and the chunks.
TEST_F(ReduceTest, StridedInt64RunningExtremaAreTheGatheredOnes) {
  using Max = ExtremumReduction<I64, fmax_reduce_int64, fmax_accumulate_int64, fmax_pair_int64,
                                fmax_reduce_int64_strided>;
  using GatheredMax = ExtremumReduction<I64, fmax_reduce_int64, fmax_accumulate_int64, fmax_pair_int64>;
  using Min = ExtremumReduction<I64, fmin_reduce_int64, fmin_accumulate_int64, fmin_pair_int64,
                                fmin_reduce_int64_strided>;
  using GatheredMin = ExtremumReduction<I64, fmin_reduce_int64, fmin_accumulate_int64, fmin_pair_int64>;
  std::vector<std::size_t> lengths;
  for (std::size_t n = 1; n <= 12; ++n) lengths.push_back(n);
  for (std::size_t n : {4095u, 4096u, 4097u, 2u * 4096u + 7u}) lengths.push_back(n);
  for (bool max : {true, false}) {
    const InnerLoop strided = max ? fmax_i64<Max> : fmin_i64<Min>;
    const InnerLoop gathered = max ? fmax_i64<GatheredMax> : fmin_i64<GatheredMin>;
    const auto pair = max ? fmax_pair_int64 : fmin_pair_int64;
    for (std::size_t n : lengths) {
      const std::vector<I64> x = wrapping_values(n, false, 31 + static_cast<unsigned>(n));
      std::vector<I64> want(n + 1);
      want[0] = 17;
      for (std::size_t i = 0; i < n; ++i) want[i + 1] = pair(want[i], x[i]);
      for (std::intptr_t gap : {1, 2, 3, -1, -2}) {
        const std::size_t size = sizeof(I64);
        const std::size_t span = (n - 1) * static_cast<std::size_t>(gap < 0 ? -gap : gap) + 1;
        const std::size_t skew = gap == 1 ? 1 : 0;
        std::vector<char> raw(span * size + skew);
        const std::intptr_t step = gap * static_cast<std::intptr_t>(size);
        char* first = raw.data() + skew + (gap < 0 ? (span - 1) * size : 0);
        for (std::size_t i = 0; i < n; ++i) std::memcpy(first + static_cast<std::intptr_t>(i) * step, &x[i], size);
        std::vector<I64> a(n + 1, 0), b(n + 1, 0);
        a[0] = b[0] = want[0];
        call_loop<3>(strided, {a.data(), first, a.data() + 1}, {8, step, 8}, n);
        call_loop<3>(gathered, {b.data(), first, b.data() + 1}, {8, step, 8}, n);
        ASSERT_EQ(a, b) << max << " n " << n << " gap " << gap;
        ASSERT_EQ(a, want) << max << " n " << n << " gap " << gap;
      }
    }
  }
  EXPECT_EQ(raised_flags(), 0);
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

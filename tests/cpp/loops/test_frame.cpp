// The chunked frame through the one-input loops: chunk boundaries, operand
// forms (value, slice, gathered copy), result storage, the status flags, and
// the abort of a loop whose kernel breaks its contract.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <numeric>

#include "loop_test_support.hpp"

namespace loop_test {
namespace {

using namespace tembrolix;

constexpr InnerLoop plus_one_f64 = one_input_loop<double, double, plus_one<double>>;

class FrameTest : public LoopTest {};

TEST_F(FrameTest, EmptyStretchTouchesNothing) {
  double x = 1.0, y = 7.0;
  std::feraiseexcept(FE_DIVBYZERO);
  call_loop<2>(plus_one_f64, {&x, &y}, {8, 8}, 0);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(y, 7.0);
  EXPECT_EQ(raised_flags(), FE_DIVBYZERO);
}

TEST_F(FrameTest, ChunkBoundaries) {
  const std::pair<std::size_t, std::vector<std::size_t>> cases[] = {
      {1, {1}},
      {4095, {4095}},
      {4096, {4096}},
      {4097, {4096, 1}},
      {10000, {4096, 4096, 1808}},
  };
  for (const auto& [n, counts] : cases) {
    calls().clear();
    std::vector<double> x(n), y(n);
    std::iota(x.begin(), x.end(), 0.0);
    call_loop<2>(plus_one_f64, {x.data(), y.data()}, {8, 8}, static_cast<std::intptr_t>(n));
    EXPECT_EQ(call_counts(), counts) << n;
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(y[i], x[i] + 1) << n << " " << i;
  }
}

// How the input reaches the kernel, by layout; the results always agree with
// a contiguous input.
TEST_F(FrameTest, OperandForms) {
  constexpr std::size_t n = 5000;
  alignas(8) static unsigned char buffer[(2 * n + 2) * 8];
  enum class Form { scalar, in_place, gathered };
  struct Case {
    const char* name;
    std::ptrdiff_t first_byte;  // offset of element 0 in buffer
    std::intptr_t step;
    Form form;
  };
  const Case cases[] = {
      {"contiguous", 0, 8, Form::in_place},
      {"broadcast", 8, 0, Form::scalar},
      {"every other", 0, 16, Form::gathered},
      {"reversed", static_cast<std::ptrdiff_t>((n - 1) * 8), -8, Form::gathered},
      {"misaligned", 1, 8, Form::gathered},
  };
  for (const Case& c : cases) {
    calls().clear();
    unsigned char* first = buffer + c.first_byte;
    for (std::size_t i = 0; i < n; ++i) {
      const double v = c.step == 0 ? 3.5 : static_cast<double>(i);
      std::memcpy(first + static_cast<std::ptrdiff_t>(i) * c.step, &v, 8);
    }
    std::vector<double> y(n);
    call_loop<2>(plus_one_f64, {first, y.data()}, {c.step, 8}, n);
    ASSERT_EQ(calls().size(), 2u) << c.name;
    for (std::size_t k = 0; k < 2; ++k) {
      const KernelCall& call = calls()[k];
      EXPECT_EQ(call.scalar[0], c.form == Form::scalar) << c.name;
      if (c.form == Form::in_place) {
        EXPECT_EQ(call.data[0], first + 4096 * 8 * k) << c.name;
      }
      if (c.form == Form::gathered) {
        const auto* d = static_cast<const unsigned char*>(call.data[0]);
        EXPECT_TRUE(d < buffer || d >= buffer + sizeof buffer) << c.name;
      }
    }
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(y[i], (c.step == 0 ? 3.5 : double(i)) + 1) << c.name << " " << i;
  }
}

TEST_F(FrameTest, OutputLayouts) {
  constexpr std::size_t n = 4100;
  std::vector<double> x(n);
  std::iota(x.begin(), x.end(), 0.0);
  // Every other element: the ones in between stay as they were.
  std::vector<double> wide(2 * n, -1.0);
  call_loop<2>(plus_one_f64, {x.data(), wide.data()}, {8, 16}, n);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(wide[2 * i], x[i] + 1);
    ASSERT_EQ(wide[2 * i + 1], -1.0);
  }
  // Stride 0: the last result stays.
  double one = 0;
  call_loop<2>(plus_one_f64, {x.data(), &one}, {8, 0}, n);
  EXPECT_EQ(one, x[n - 1] + 1);
  // Reversed and misaligned outputs receive the same values.
  std::vector<double> reversed(n);
  call_loop<2>(plus_one_f64, {x.data(), &reversed[n - 1]}, {8, -8}, n);
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(reversed[n - 1 - i], x[i] + 1);
  std::vector<unsigned char> bytes(n * 8 + 1);
  call_loop<2>(plus_one_f64, {x.data(), bytes.data() + 1}, {8, 8}, n);
  for (std::size_t i = 0; i < n; ++i) {
    double v;
    std::memcpy(&v, bytes.data() + 1 + 8 * i, 8);
    ASSERT_EQ(v, x[i] + 1);
  }
}

// A call that is one chunk of arrays the kernel can read and write where they
// lie skips the frame: one kernel call on the arrays themselves, the results
// written straight into the output, as the chunked frame's direct path does.
// Any other layout of the same values goes through the frame, with the same
// results.
const void* output_seen = nullptr;
bool doubles_recording_output(const void*, const SliceOrScalar<double>* o, std::size_t n, OutputVector<double>& out) {
  double* r = out.append(n);
  output_seen = r;
  for (std::size_t i = 0; i < n; ++i) r[i] = 2 * o[0].at(i) - 1;
  return true;
}

TEST_F(FrameTest, OneChunkRunsOnTheArrays) {
  constexpr InnerLoop doubling = one_input_loop<double, double, doubles_recording_output>;
  for (const std::size_t n : {std::size_t{1}, std::size_t{100}, chunk_size}) {
    std::vector<double> x(n), y(n), gathered(2 * n);
    std::iota(x.begin(), x.end(), 0.5);
    calls().clear();
    call_loop<2>(plus_one_f64, {x.data(), y.data()}, {8, 8}, static_cast<std::intptr_t>(n));
    ASSERT_EQ(call_counts(), std::vector<std::size_t>{n});
    EXPECT_EQ(calls()[0].data[0], x.data()) << n;
    call_loop<2>(doubling, {x.data(), y.data()}, {8, 8}, static_cast<std::intptr_t>(n));
    EXPECT_EQ(output_seen, y.data()) << n;
    // The same values through the frame: a strided output.
    call_loop<2>(doubling, {x.data(), gathered.data()}, {8, 16}, static_cast<std::intptr_t>(n));
    EXPECT_NE(output_seen, gathered.data()) << n;
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(gathered[2 * i], y[i]) << n << " " << i;
  }
  // A broadcast input is handed over as its value, read before the call.
  std::vector<double> y(10);
  double v = 4.0;
  calls().clear();
  call_loop<2>(plus_one_f64, {&v, y.data()}, {0, 8}, 10);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_TRUE(calls()[0].scalar[0]);
  EXPECT_EQ(y[9], 5.0);
  // Two inputs, one of them lying exactly on the output: add and multiply
  // write straight over it, other two-input loops through the scratch.
  std::vector<double> a(50, 1.5), b(50, 2.0);
  calls().clear();
  call_loop<3>(two_input_loop<double, sum2<double>>, {a.data(), b.data(), b.data()}, {8, 8, 8}, 50);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].data[0], a.data());
  EXPECT_EQ(calls()[0].data[1], b.data());
  for (double r : b) ASSERT_EQ(r, 3.5);
}

// In place with the same stride: results equal separate arrays.
TEST_F(FrameTest, InPlace) {
  std::vector<double> x(9000);
  std::iota(x.begin(), x.end(), 0.0);
  call_loop<2>(plus_one_f64, {x.data(), x.data()}, {8, 8}, 9000);
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], double(i) + 1);
}

// A broadcast value is read again for every chunk: when the output covers it,
// the second chunk computes from what the first stored there.
TEST_F(FrameTest, BroadcastValueIsReadPerChunk) {
  std::vector<double> y(4097, 0.0);
  y[0] = 10.0;
  call_loop<2>(plus_one_f64, {y.data(), y.data()}, {0, 8}, 4097);
  EXPECT_EQ(y[4095], 11.0);
  EXPECT_EQ(y[4096], 12.0);
}

TEST_F(FrameTest, StatusFlags) {
  struct Case {
    const char* name;
    int before;
    std::vector<std::size_t> failing;  // positions holding failing_value
    int after;
  };
  const Case cases[] = {
      {"no failure: kernel arithmetic flags are dropped", 0, {}, 0},
      {"failure in the first chunk only", 0, {3}, FE_INVALID},
      {"failure in the last chunk", 0, {9999}, FE_INVALID},
      {"earlier flags survive", FE_INVALID | FE_UNDERFLOW, {}, FE_INVALID | FE_UNDERFLOW},
      {"earlier flags and a failure", FE_DIVBYZERO, {0, 5000}, FE_DIVBYZERO | FE_INVALID},
  };
  for (const Case& c : cases) {
    std::vector<double> x(10000, 1.0), y(10000);
    for (std::size_t p : c.failing) x[p] = failing_value;
    std::feclearexcept(FE_ALL_EXCEPT);
    if (c.before) std::feraiseexcept(c.before);
    call_loop<2>(plus_one_f64, {x.data(), y.data()}, {8, 8}, 10000);
    EXPECT_EQ(raised_flags(), c.after) << c.name;
    EXPECT_EQ(y[9999], x[9999] + 1) << c.name;  // later chunks still stored
  }
}

TEST_F(FrameTest, InexactIsLeftAlone) {
  double x = 1.0, y;
  std::feraiseexcept(FE_INEXACT);
  call_loop<2>(plus_one_f64, {&x, &y}, {8, 8}, 1);
  EXPECT_TRUE(std::fetestexcept(FE_INEXACT));
}

TEST_F(FrameTest, Float16AndFloat32Elements) {
  std::vector<float16> h(4097);
  std::vector<float> f(4097);
  for (std::size_t i = 0; i < h.size(); ++i) {
    h[i] = static_cast<float16>(static_cast<float>(i % 1000));
    f[i] = static_cast<float>(i);
  }
  std::vector<float16> hy(4097);
  std::vector<float> fy(4097);
  call_loop<2>(one_input_loop<float16, float16, plus_one<float16>>, {h.data(), hy.data()}, {2, 2}, 4097);
  call_loop<2>(one_input_loop<float, float, plus_one<float>>, {f.data(), fy.data()}, {4, 4}, 4097);
  for (std::size_t i = 0; i < h.size(); ++i) {
    ASSERT_EQ(static_cast<float>(hy[i]), static_cast<float>(i % 1000) + 1);
    ASSERT_EQ(fy[i], static_cast<float>(i) + 1);
  }
}

// Complex operands: a complex element is aligned as one part.
TEST_F(FrameTest, ComplexOperandForms) {
  alignas(16) static unsigned char buffer[16 * 10 + 16];
  // complex128 at an address 4 mod 8: gathered; same values.
  auto* first128 = buffer + 4;
  for (int i = 0; i < 10; ++i) {
    const complex128 v(i, -i);
    std::memcpy(first128 + 16 * i, &v, 16);
  }
  std::vector<complex128> y128(10);
  call_loop<2>(one_input_loop<complex128, complex128, plus_one<complex128>>, {first128, y128.data()}, {16, 16}, 10);
  EXPECT_NE(calls()[0].data[0], first128);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(y128[i], complex128(i + 1, -i));
  // complex64 at an address 4 mod 8: a slice into the array.
  calls().clear();
  auto* first64 = buffer + 4;
  for (int i = 0; i < 10; ++i) {
    const complex64 v(float(i), float(-i));
    std::memcpy(first64 + 8 * i, &v, 8);
  }
  std::vector<complex64> y64(20, complex64(-7, -7));
  // Output every other element: scattered, the ones between untouched.
  call_loop<2>(one_input_loop<complex64, complex64, plus_one<complex64>>, {first64, y64.data()}, {8, 16}, 10);
  EXPECT_EQ(calls()[0].data[0], first64);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(y64[2 * i], complex64(float(i + 1), float(-i)));
    EXPECT_EQ(y64[2 * i + 1], complex64(-7, -7));
  }
}

bool real_part(const void* e, const SliceOrScalar<complex128>* o, std::size_t n, OutputVector<double>& out) {
  return recording_kernel<complex128, double, 1, false>(e, o, n, out,
                                                        [](const std::array<complex128, 1>& v) { return v[0].real(); });
}

TEST_F(FrameTest, ComplexToRealOutput) {
  std::vector<complex128> z = {{1, 2}, {3, 4}, {-5, 6}};
  std::vector<double> wide(6, 0.5);
  call_loop<2>(one_input_loop<complex128, double, real_part>, {z.data(), wide.data()}, {16, 16}, 3);
  EXPECT_EQ(wide, (std::vector<double>{1, 0.5, 3, 0.5, -5, 0.5}));
  const auto list = complex_to_real_loops<nullptr, real_part>();
  EXPECT_EQ(list[0].type_codes, (std::vector<std::uint8_t>{type_complex64, type_float32}));
  EXPECT_EQ(list[1].type_codes, (std::vector<std::uint8_t>{type_complex128, type_float64}));
}

// Writes every result first, then looks at the inputs again, as the second
// pass of the NaN rule does: a NaN result is a failure where the input is not
// NaN. In place, the loop must keep the inputs intact until the kernel is done.
bool negative_to_nan_with_rescan(const void*, const SliceOrScalar<double>* o, std::size_t n,
                                 OutputVector<double>& out) {
  double* r = out.append(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = o[0].at(i) < 0 ? std::nan("") : o[0].at(i);
  for (std::size_t i = 0; i < n; ++i)
    if (std::isnan(r[i]) && !std::isnan(o[0].at(i))) return false;
  return true;
}

TEST_F(FrameTest, InPlaceKernelStillSeesItsInputs) {
  struct Case {
    const char* name;
    std::ptrdiff_t output_shift;  // elements between input and output
  };
  for (const Case& c : {Case{"same memory", 0}, Case{"output two ahead", 2}, Case{"output behind", -3}}) {
    std::vector<double> buffer(6000, 1.0);
    double* x = buffer.data() + 10;
    x[5] = -1.0;
    std::feclearexcept(FE_ALL_EXCEPT);
    call_loop<2>(one_input_loop<double, double, negative_to_nan_with_rescan>, {x, x + c.output_shift}, {8, 8}, 5000);
    EXPECT_EQ(raised_flags(), FE_INVALID) << c.name;
    EXPECT_TRUE(std::isnan(x[5 + c.output_shift])) << c.name;
  }
  // Separate arrays take the same path and give the same report.
  std::vector<double> a(5000, 1.0), b(5000);
  a[5] = -1.0;
  std::feclearexcept(FE_ALL_EXCEPT);
  call_loop<2>(one_input_loop<double, double, negative_to_nan_with_rescan>, {a.data(), b.data()}, {8, 8}, 5000);
  EXPECT_EQ(raised_flags(), FE_INVALID);
}

bool appends_too_few(const void*, const SliceOrScalar<double>*, std::size_t n, OutputVector<double>& out) {
  out.append(n - 1);
  return true;
}

bool throws(const void*, const SliceOrScalar<double>*, std::size_t, OutputVector<double>&) {
  throw std::runtime_error("kernel failure");
}

// Memory whose last page is followed by one that cannot be read: a read past
// the end of what a test places there ends the process.
class GuardedPage {
 public:
  GuardedPage() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* m = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    base_ = static_cast<unsigned char*>(m);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) std::abort();
  }
  ~GuardedPage() { munmap(base_, 2 * page_); }
  // The first byte of `bytes` ending at the guard.
  unsigned char* ending(std::size_t bytes) const { return base_ + page_ - bytes; }

 private:
  std::size_t page_;
  unsigned char* base_;
};

// The gather and scatter at a step of two elements (whole vectors read, even
// elements kept; results stored from vector halves) against the plain
// element copy, bit for bit, for every element type of 4 and 8 bytes, with
// the operand's last element right before an unreadable page.
template <class T>
void check_pair_steps(std::uint64_t salt) {
  constexpr std::intptr_t step = 2 * sizeof(T);
  const GuardedPage guard;
  for (std::size_t count = 0; count <= 41; ++count) {
    // Elements 0, 2, ..., 2 count - 2 of 2 count - 1 slots, the last at the end of the page.
    const std::size_t slots = count == 0 ? 0 : 2 * count - 1;
    unsigned char* first = guard.ending(slots * sizeof(T));
    for (std::size_t b = 0; b < slots * sizeof(T); ++b)
      first[b] = static_cast<unsigned char>((b * 131 + salt * 7 + count) ^ (b >> 3));
    std::vector<T> gathered(count + 1), expected(count + 1);
    loop_detail::gather_strided<T>(gathered.data(), reinterpret_cast<const char*>(first), step, count);
    for (std::size_t j = 0; j < count; ++j) std::memcpy(&expected[j], first + j * step, sizeof(T));
    ASSERT_EQ(std::memcmp(gathered.data(), expected.data(), count * sizeof(T)), 0) << sizeof(T) << " " << count;

    // Scatter into the even slots; the odd ones keep their bytes.
    std::vector<unsigned char> before(first, first + slots * sizeof(T));
    std::vector<T> results(count);
    for (std::size_t j = 0; j < count; ++j) {
      for (std::size_t b = 0; b < sizeof(T); ++b)
        reinterpret_cast<unsigned char*>(&results[j])[b] = static_cast<unsigned char>(j * 17 + b * 5 + salt);
    }
    loop_detail::scatter_strided<T>(reinterpret_cast<char*>(first), step, results.data(), count);
    for (std::size_t j = 0; j < slots; ++j) {
      const unsigned char* at = first + j * sizeof(T);
      const unsigned char* want = j % 2 == 0 ? reinterpret_cast<const unsigned char*>(&results[j / 2])
                                             : before.data() + j * sizeof(T);
      ASSERT_EQ(std::memcmp(at, want, sizeof(T)), 0) << sizeof(T) << " " << count << " " << j;
    }
  }
}

TEST(GatherScatter, StepOfTwoElements) {
  check_pair_steps<float>(1);
  check_pair_steps<double>(2);
  check_pair_steps<std::int64_t>(3);
  check_pair_steps<complex64>(4);
}

TEST(FrameDeathTest, BrokenKernelEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  double x[2] = {1, 2}, y[2];
  EXPECT_DEATH(call_loop<2>(one_input_loop<double, double, appends_too_few>, {x, y}, {8, 8}, 2),
               "panic in a function that cannot unwind");
  EXPECT_DEATH(call_loop<2>(one_input_loop<double, double, throws>, {x, y}, {8, 8}, 2),
               "panic in a function that cannot unwind");
}

TEST(LoopRecords, TypeCodesPerKind) {
  const auto real = one_input_real_loops<plus_one<float16>, plus_one<float>, plus_one<double>>();
  ASSERT_EQ(real.size(), 3u);
  EXPECT_EQ(real[0].type_codes, (std::vector<std::uint8_t>{type_float16, type_float16}));
  EXPECT_EQ(real[2].type_codes, (std::vector<std::uint8_t>{type_float64, type_float64}));
  EXPECT_EQ((one_input_loop<double, double, plus_one<double>>), real[2].loop);
  const auto floor = tolerant_one_input_real_loops<tolerant_plus<float16>, tolerant_plus<float>,
                                                   tolerant_plus<double>>();
  EXPECT_EQ(floor[0].type_codes, (std::vector<std::uint8_t>{type_float16, type_float64, type_float16}));
  const auto eq = comparison_complex_loops<tolerant_less<complex64>, tolerant_less<complex128>>();
  EXPECT_EQ(eq[1].type_codes, (std::vector<std::uint8_t>{type_complex128, type_complex128, type_float64, type_bool}));
  const auto gcd = tolerant_two_input_int_loops<tolerant_difference<std::int64_t>>();
  EXPECT_EQ(gcd[0].type_codes, (std::vector<std::uint8_t>{type_int64, type_int64, type_float64, type_int64}));
  const auto beta = three_input_real_loops<sum3<float16>, sum3<float>, sum3<double>>();
  EXPECT_EQ(beta[1].type_codes, (std::vector<std::uint8_t>{type_float32, type_float32, type_float32, type_float32}));
  const auto power = two_input_int_loops<sum2<std::int64_t>>();
  EXPECT_EQ(power[0].type_codes, (std::vector<std::uint8_t>{type_int64, type_int64, type_int64}));
}

}  // namespace
}  // namespace loop_test

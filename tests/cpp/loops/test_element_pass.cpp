// The layouts that bypass the chunked kernel path of the add, multiply, fmax,
// fmin and sqrt loops: the element pass of a loop with an element rule
// (strided operands, short runs), the kernel writing straight over an input
// that lies exactly on the output, and the status-flag report that reads the
// SSE status register alone.
#include <cmath>
#include <numeric>

#include "loop_test_support.hpp"

namespace loop_test {
namespace {

using namespace tembrolix;

template <class T>
void add_kernel(const SliceOrScalar<T>* o, std::size_t n, OutputVector<T>& out) {
  log_call<T>(nullptr, o, 2, n, false);
  T* r = out.append(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = o[0].at(i) + o[1].at(i);
}

// x + y; x + 1 with the NaN rule (fails where x = failing_value gives NaN).
struct SumRule {
  static constexpr bool nan_rule = false;
  template <class T>
  static T apply(T x, T y) {
    return x + y;
  }
#if defined(__SSE2__)
  static __m128 apply_lanes(__m128 x, __m128 y) { return _mm_add_ps(x, y); }
  static __m128d apply_lanes(__m128d x, __m128d y) { return _mm_add_pd(x, y); }
#endif
};
struct PlusOneRule {
  static constexpr bool nan_rule = true;
  template <class T>
  static T apply(T x) {
    return x == T(failing_value) ? std::numeric_limits<T>::quiet_NaN() : x + T(1);
  }
};
template <class T>
bool plus_one_nan(const void* e, const SliceOrScalar<T>* o, std::size_t n, OutputVector<T>& out) {
  return recording_kernel<T, T, 1, false>(e, o, n, out,
                                          [](const std::array<T, 1>& v) { return PlusOneRule::apply(v[0]); });
}

template <class T>
constexpr InnerLoop add_loop = add_multiply_loop<T, add_kernel<T>, NoReduction, SumRule>;
template <class T>
constexpr InnerLoop plus_one_loop = one_input_loop<T, T, plus_one_nan<T>, FE_INVALID, PlusOneRule>;

class ElementPassTest : public LoopTest {};

// Which layouts take the element pass (no kernel call) and which the kernel;
// both give the same values.
TEST_F(ElementPassTest, LayoutsThatBypassTheKernel) {
  constexpr std::size_t n = 1001;
  std::vector<double> x(3 * n + 1), y(3 * n + 1), z(3 * n + 1);
  std::iota(x.begin(), x.end(), 0.0);
  std::iota(y.begin(), y.end(), 0.5);
  char* xb = reinterpret_cast<char*>(x.data());
  char* yb = reinterpret_cast<char*>(y.data());
  char* zb = reinterpret_cast<char*>(z.data());
  struct Case {
    const char* name;
    std::intptr_t sx, sy, sz;
    std::size_t count;
    bool kernel;
  };
  const Case cases[] = {
      {"contiguous", 8, 8, 8, n, true},
      {"strided inputs", 24, 16, 8, n, false},
      {"strided output", 8, 8, 24, n, false},
      {"broadcast and strided", 0, 16, 16, n, false},
      {"broadcast and contiguous", 0, 8, 8, n, true},
      {"short contiguous run", 8, 8, 8, 15, false},
      {"sixteen contiguous", 8, 8, 8, 16, true},
  };
  for (const Case& c : cases) {
    calls().clear();
    std::fill(z.begin(), z.end(), -1.0);
    call_loop<3>(add_loop<double>, {xb, yb, zb}, {c.sx, c.sy, c.sz}, static_cast<std::intptr_t>(c.count));
    EXPECT_EQ(!calls().empty(), c.kernel) << c.name;
    for (std::size_t i = 0; i < c.count; ++i)
      ASSERT_EQ(z[i * (c.sz / 8)], x[i * (c.sx / 8)] + y[i * (c.sy / 8)]) << c.name << " " << i;
  }
}

// Reversed and misaligned operands, float32 and float64, every length around
// the rounds of four: the same values as element-by-element addition.
TEST_F(ElementPassTest, ReversedAndMisaligned) {
  alignas(16) static unsigned char buffer[3][8 * 64 + 16];
  for (std::size_t n : {1, 3, 4, 5, 8, 33}) {
    for (int misalign : {0, 1}) {
      auto run = [&](auto zero) {
        using T = decltype(zero);
        const std::size_t size = sizeof(T);
        char* x = reinterpret_cast<char*>(buffer[0]) + misalign + (n - 1) * size;  // reversed
        char* y = reinterpret_cast<char*>(buffer[1]) + misalign;
        char* z = reinterpret_cast<char*>(buffer[2]) + misalign;
        for (std::size_t i = 0; i < n; ++i) {
          const T a = T(i) * T(3), b = T(i) + T(0.25);
          std::memcpy(x - i * size, &a, size);
          std::memcpy(y + i * size, &b, size);
        }
        call_loop<3>(add_loop<T>, {x, y, z}, {-static_cast<std::intptr_t>(size), static_cast<std::intptr_t>(size),
                                              static_cast<std::intptr_t>(size)},
                     static_cast<std::intptr_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
          T r;
          std::memcpy(&r, z + i * size, size);
          ASSERT_EQ(r, T(i) * T(3) + (T(i) + T(0.25))) << n << " " << misalign << " " << i;
        }
      };
      run(0.0);
      run(0.0f);
    }
  }
  EXPECT_TRUE(calls().empty());
}

// An input that overlaps the output other than exactly keeps the chunked
// frame: each chunk is read before it is stored.
TEST_F(ElementPassTest, ShiftedOverlapKeepsTheKernel) {
  std::vector<double> x(40);
  std::iota(x.begin(), x.end(), 0.0);
  const double one = 1.0;
  // z[i] = x[i + 1] + 1 with z = x, strided by two.
  call_loop<3>(add_loop<double>, {x.data() + 2, const_cast<double*>(&one), x.data()}, {16, 0, 16}, 19);
  EXPECT_FALSE(calls().empty());
  for (std::size_t i = 0; i < 19; ++i) EXPECT_EQ(x[2 * i], double(2 * i + 2) + 1) << i;
}

// The NaN rule of the element pass: a NaN from a number fails, a NaN from a
// NaN does not; the status flags as the kernel path leaves them.
TEST_F(ElementPassTest, NanRuleAndFlags) {
  for (std::size_t at : {0, 5, 10}) {
    std::vector<double> x(24, 2.0), y(24);
    x[2 * at] = failing_value;
    std::feclearexcept(FE_ALL_EXCEPT);
    call_loop<2>(plus_one_loop<double>, {x.data(), y.data()}, {16, 8}, 12);
    EXPECT_EQ(raised_flags(), FE_INVALID) << at;
    EXPECT_TRUE(std::isnan(y[at]));
    EXPECT_EQ(y[at == 0 ? 1 : 0], 3.0);
  }
  std::vector<float> nan(24, std::numeric_limits<float>::quiet_NaN()), out(12);
  std::feclearexcept(FE_ALL_EXCEPT);
  call_loop<2>(plus_one_loop<float>, {nan.data(), out.data()}, {8, 4}, 12);
  EXPECT_EQ(raised_flags(), 0);
  EXPECT_TRUE(calls().empty());
}

// An input lying exactly on the output (out= the first or second input, or
// NumPy's reduce over an outer axis) is read in place and the kernel writes
// over it, without the scratch; an input one element off keeps the scratch.
TEST_F(ElementPassTest, KernelWritesOverAnExactlyAliasedInput) {
  constexpr std::size_t n = 5000;
  std::vector<double> a(n + 1, 1.0), b(n, 2.0);
  call_loop<3>(add_loop<double>, {a.data(), b.data(), a.data()}, {8, 8, 8}, n);
  ASSERT_EQ(call_counts(), (std::vector<std::size_t>{4096, 904}));
  EXPECT_EQ(calls()[0].data[0], a.data());
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(a[i], 3.0);
  calls().clear();
  call_loop<3>(add_loop<double>, {b.data(), a.data(), a.data()}, {8, 8, 8}, n);
  EXPECT_EQ(calls()[0].data[1], a.data());
  EXPECT_EQ(a[n - 1], 5.0);
}

// Loops over float32 and float64 read and write the SSE status register
// alone (where the processor has fma): a flag the x87 status word holds from
// before survives, and so do the SSE flags raised before; float16 loops, whose
// conversions may raise in the x87 status word, clear the flags there too.
template <class T>
bool raise_in_x87(const void*, const SliceOrScalar<T>* o, std::size_t n, OutputVector<T>& out) {
  std::feraiseexcept(FE_OVERFLOW | FE_UNDERFLOW);  // glibc puts these two in the x87 status word
  T* r = out.append(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = o[0].at(i);
  return true;
}

TEST_F(ElementPassTest, FlagsOfBothStatusRegisters) {
  std::vector<double> x(8, 1.0), y(8);
  std::feraiseexcept(FE_UNDERFLOW);
  raise_by_arithmetic(FE_DIVBYZERO);
  call_loop<2>(one_input_loop<double, double, plus_one<double>>, {x.data(), y.data()}, {8, 8}, 8);
  EXPECT_EQ(raised_flags(), FE_UNDERFLOW | FE_DIVBYZERO);  // the kernel's overflow is gone
  std::feclearexcept(FE_ALL_EXCEPT);
  std::vector<float16> h(8, float16(1)), hy(8);
  call_loop<2>(one_input_loop<float16, float16, raise_in_x87<float16>>, {h.data(), hy.data()}, {2, 2}, 8);
  EXPECT_EQ(raised_flags(), 0);
}

}  // namespace
}  // namespace loop_test

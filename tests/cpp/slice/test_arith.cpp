// add, multiply, fmax, fmin, the float16 path and the chunk reductions and
// running reductions, against plain references written out here: the lane
// and block orders of the sums are restated loop by loop, the float16 results
// are checked against the exact result rounded once from double.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "slice/add_multiply.hpp"
#include "slice/float16_path.hpp"
#include "slice/fmax_fmin.hpp"
#include "slice/reductions.hpp"

namespace tembrolix {
namespace {

using i64 = std::int64_t;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr i64 i64_min = std::numeric_limits<i64>::min();
constexpr i64 i64_max = std::numeric_limits<i64>::max();

template <class T>
auto bits(T x) {
  if constexpr (sizeof(T) == 2) return std::bit_cast<std::uint16_t>(x);
  else if constexpr (sizeof(T) == 4) return std::bit_cast<std::uint32_t>(x);
  else return std::bit_cast<std::uint64_t>(x);
}

// Same value and sign, or both NaN.
template <class T>
bool same(T a, T b) {
  if constexpr (std::is_integral_v<T>) {
    return a == b;
  } else if constexpr (std::is_same_v<T, complex64> || std::is_same_v<T, complex128>) {
    return same(a.real(), b.real()) && same(a.imag(), b.imag());
  } else {
    return (a != a && b != b) || bits(a) == bits(b);
  }
}

template <class T>
std::string show(T x) {
  std::string text;
  if constexpr (std::is_same_v<T, complex64> || std::is_same_v<T, complex128>) {
    text.append("(").append(show(x.real())).append(", ").append(show(x.imag())).append(")");
  } else if constexpr (std::is_integral_v<T>) {
    text = std::to_string(x);
  } else {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", static_cast<double>(x));
    text = buffer;
  }
  return text;
}

float16 h(double x) { return static_cast<float16>(x); }
float16 half_from_bits(std::uint16_t u) { return std::bit_cast<float16>(u); }

enum class Case { slice_slice, slice_scalar, scalar_slice, scalar_scalar };
constexpr Case all_cases[] = {Case::slice_slice, Case::slice_scalar, Case::scalar_slice, Case::scalar_scalar};

// Runs a two-operand kernel on x[i] op y[i] in one operand case; the scalar
// operands take element 0 of their vector. The output vector holds two old
// elements that must survive.
template <class T, class Call>
std::vector<T> run_case(Call call, const std::vector<T>& x, const std::vector<T>& y, Case c) {
  const std::size_t n = x.size();
  SliceOrScalar<T> ops[2] = {
      (c == Case::slice_slice || c == Case::slice_scalar) ? SliceOrScalar<T>::slice(x.data(), n)
                                                           : SliceOrScalar<T>::scalar(x[0]),
      (c == Case::slice_slice || c == Case::scalar_slice) ? SliceOrScalar<T>::slice(y.data(), n)
                                                           : SliceOrScalar<T>::scalar(y[0])};
  OutputVector<T> out;
  out.push_back(T{7});
  out.push_back(T{9});
  call(ops, n, out);
  EXPECT_EQ(out.size(), n + 2);
  EXPECT_TRUE(same(out[0], T{7}) && same(out[1], T{9}));
  return std::vector<T>(out.begin() + 2, out.end());
}

template <class T>
using AddMul = void (*)(const SliceOrScalar<T>*, std::size_t, OutputVector<T>&);
template <class T>
using Elem = bool (*)(const void*, const SliceOrScalar<T>*, std::size_t, OutputVector<T>&);

template <class T>
auto addmul_call(AddMul<T> k) {
  return [k](const SliceOrScalar<T>* ops, std::size_t n, OutputVector<T>& out) { k(ops, n, out); };
}
template <class T>
auto elem_call(Elem<T> k) {
  return [k](const SliceOrScalar<T>* ops, std::size_t n, OutputVector<T>& out) {
    EXPECT_TRUE(k(nullptr, ops, n, out));
  };
}

// Every operand case of `call` against `ref` at every position; the scalar
// cases broadcast element 0. Lengths cover the vector bodies and their tails.
template <class T, class Call, class Ref>
void check_all_cases(Call call, Ref ref, const std::vector<T>& xs, const std::vector<T>& ys, const char* what) {
  for (Case c : all_cases) {
    const std::vector<T> got = run_case(call, xs, ys, c);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const T xv = (c == Case::slice_slice || c == Case::slice_scalar) ? xs[i] : xs[0];
      const T yv = (c == Case::slice_slice || c == Case::scalar_slice) ? ys[i] : ys[0];
      const T want = ref(xv, yv);
      ASSERT_TRUE(same(got[i], want)) << what << " case " << int(c) << " at " << i << ": " << show(xv) << ", "
                                      << show(yv) << " gave " << show(got[i]) << " want " << show(want);
    }
  }
}

template <class T>
std::vector<T> random_values(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::vector<T> v(n);
  for (auto& e : v) {
    if constexpr (std::is_same_v<T, i64>) {
      e = static_cast<i64>(rng());
    } else if constexpr (std::is_same_v<T, complex64> || std::is_same_v<T, complex128>) {
      std::normal_distribution<double> d(0, 1e3);
      e = T(d(rng), d(rng));
    } else {
      std::normal_distribution<double> d(0, 100);
      e = static_cast<T>(d(rng));
    }
  }
  return v;
}

// ---------------------------------------------------------------------------
// Output vectors over the caller's memory

TEST(OutputVector, OverBorrowsUntilItMustGrow) {
  double memory[4] = {0, 0, 0, 0};
  OutputVector<double> v = OutputVector<double>::over(memory, 3);
  EXPECT_EQ(v.size(), 0u);
  EXPECT_EQ(v.capacity(), 3u);
  double x[3] = {1, 2, 3};
  SliceOrScalar<double> ops[2] = {SliceOrScalar<double>::slice(x, 3), SliceOrScalar<double>::scalar(10)};
  add_kernel_float64(ops, 3, v);
  EXPECT_EQ(v.data(), memory);
  EXPECT_EQ(memory[2], 13);
  // Growing past the borrowed memory moves the elements into owned storage
  // and leaves the caller's memory as it was.
  add_kernel_float64(ops, 3, v);
  EXPECT_NE(v.data(), memory);
  ASSERT_EQ(v.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(v[i], x[i % 3] + 10);
  EXPECT_EQ(memory[3], 0);
  OutputVector<double> moved = std::move(v);
  EXPECT_EQ(moved.size(), 6u);
}

// ---------------------------------------------------------------------------
// add and multiply

TEST(AddMultiply, EveryOperandCaseMatchesThePlainOperation) {
  for (std::size_t n : {0u, 1u, 3u, 8u, 33u, 1000u, 4096u}) {
    if (n == 0) continue;
    auto wrap_add = [](i64 a, i64 b) { return static_cast<i64>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b)); };
    auto wrap_mul = [](i64 a, i64 b) { return static_cast<i64>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b)); };
    auto xi = random_values<i64>(n, 1), yi = random_values<i64>(n, 2);
    check_all_cases(addmul_call(add_kernel_int64), wrap_add, xi, yi, "add int64");
    check_all_cases(addmul_call(multiply_kernel_int64), wrap_mul, xi, yi, "multiply int64");
    auto plain = [](auto ops) {
      return [ops](auto a, auto b) { return ops(a, b); };
    };
    auto add = plain([](auto a, auto b) { return a + b; });
    auto mul = plain([](auto a, auto b) { return a * b; });
    auto xf = random_values<float>(n, 3), yf = random_values<float>(n, 4);
    check_all_cases(addmul_call(add_kernel_float32), add, xf, yf, "add float32");
    check_all_cases(addmul_call(multiply_kernel_float32), mul, xf, yf, "multiply float32");
    auto xd = random_values<double>(n, 5), yd = random_values<double>(n, 6);
    check_all_cases(addmul_call(add_kernel_float64), add, xd, yd, "add float64");
    check_all_cases(addmul_call(multiply_kernel_float64), mul, xd, yd, "multiply float64");
    // float16 against the exact double result rounded once.
    auto xh = random_values<float16>(n, 7), yh = random_values<float16>(n, 8);
    auto add16 = [](float16 a, float16 b) { return static_cast<float16>(double(a) + double(b)); };
    auto mul16 = [](float16 a, float16 b) { return static_cast<float16>(double(a) * double(b)); };
    check_all_cases(addmul_call(add_kernel_float16), add16, xh, yh, "add float16");
    check_all_cases(addmul_call(multiply_kernel_float16), mul16, xh, yh, "multiply float16");
    // Complex by the formulas, each product rounded.
    auto cadd = [](auto a, auto b) { return decltype(a)(a.real() + b.real(), a.imag() + b.imag()); };
    auto cmul = [](auto a, auto b) {
      using R = decltype(a.real());
      volatile R rr = a.real() * b.real(), ii = a.imag() * b.imag(), ri = a.real() * b.imag(),
                 ir = a.imag() * b.real();
      return decltype(a)(rr - ii, ri + ir);
    };
    auto xc = random_values<complex64>(n, 9), yc = random_values<complex64>(n, 10);
    check_all_cases(addmul_call(add_kernel_complex64), cadd, xc, yc, "add complex64");
    check_all_cases(addmul_call(multiply_kernel_complex64), cmul, xc, yc, "multiply complex64");
    auto xz = random_values<complex128>(n, 11), yz = random_values<complex128>(n, 12);
    check_all_cases(addmul_call(add_kernel_complex128), cadd, xz, yz, "add complex128");
    check_all_cases(addmul_call(multiply_kernel_complex128), cmul, xz, yz, "multiply complex128");
  }
}

template <class T>
T one_result(AddMul<T> k, T x, T y) {
  SliceOrScalar<T> ops[2] = {SliceOrScalar<T>::slice(&x, 1), SliceOrScalar<T>::slice(&y, 1)};
  OutputVector<T> out;
  k(ops, 1, out);
  return out[0];
}

TEST(AddMultiply, Int64Wraps) {
  struct Row {
    AddMul<i64> kernel;
    i64 x, y, want;
  };
  const Row rows[] = {
      {add_kernel_int64, i64_max, 1, i64_min},
      {add_kernel_int64, i64_min, -1, i64_max},
      {multiply_kernel_int64, i64_min, -1, i64_min},
      {multiply_kernel_int64, 4294967296, 4294967296, 0},
      {multiply_kernel_int64, 3037000500, 3037000500, -9223372036709301616},
  };
  for (const Row& r : rows) EXPECT_EQ(one_result(r.kernel, r.x, r.y), r.want) << r.x << ", " << r.y;
}

TEST(AddMultiply, Float16RoundsOnceToNearestEven) {
  struct Row {
    AddMul<float16> kernel;
    double x, y, want;
  };
  const double tiny = std::ldexp(1.0, -24);
  const Row rows[] = {
      {add_kernel_float16, 65504, 8, 65504},
      {add_kernel_float16, 65504, 16, inf},
      {add_kernel_float16, 2048, 1, 2048},
      {add_kernel_float16, 2048, 3, 2052},
      {add_kernel_float16, -0.0, -0.0, -0.0},
      {add_kernel_float16, 0.0, -0.0, 0.0},
      {add_kernel_float16, inf, -inf, nan},
      {multiply_kernel_float16, tiny, 0.5, 0.0},
      {multiply_kernel_float16, tiny, 1.5, 2 * tiny},
      {multiply_kernel_float16, -tiny, 0.5, -0.0},
      {multiply_kernel_float16, 0.0, inf, nan},
      {multiply_kernel_float16, 256, 256, inf},
  };
  for (const Row& r : rows)
    EXPECT_TRUE(same(one_result(r.kernel, h(r.x), h(r.y)), h(r.want))) << r.x << ", " << r.y;
}

TEST(AddMultiply, Float16AgreesWithExactRoundingOverAllFirstOperands) {
  // Every float16 bit pattern as x against second operands spread over the
  // range (subnormals, halfway cases, overflow, NaN, infinities).
  std::vector<float16> xs(65536);
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = half_from_bits(static_cast<std::uint16_t>(i));
  const std::uint16_t ys[] = {0x0000, 0x8000, 0x0001, 0x8001, 0x03ff, 0x0400, 0x3c00, 0x3c01, 0xbc00, 0x3800,
                              0x3555, 0x4248, 0x7bff, 0xfbff, 0x7c00, 0xfc00, 0x7e00, 0x1000, 0x6000, 0xd3ff};
  long mismatches = 0;
  for (std::uint16_t yb : ys) {
    const float16 y = half_from_bits(yb);
    for (AddMul<float16> k : {add_kernel_float16, multiply_kernel_float16}) {
      SliceOrScalar<float16> ops[2] = {SliceOrScalar<float16>::slice(xs.data(), 4096),
                                       SliceOrScalar<float16>::scalar(y)};
      for (std::size_t start = 0; start < xs.size(); start += 4096) {
        ops[0] = SliceOrScalar<float16>::slice(xs.data() + start, 4096);
        OutputVector<float16> out;
        k(ops, 4096, out);
        for (std::size_t i = 0; i < 4096; ++i) {
          const double xd = double(xs[start + i]), yd = double(y);
          const float16 want = static_cast<float16>(k == add_kernel_float16 ? xd + yd : xd * yd);
          if (!same(out[i], want) && mismatches++ < 5)
            ADD_FAILURE() << show(xs[start + i]) << " op " << show(y) << " gave " << show(out[i]);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(AddMultiply, FloatSpecialValues) {
  struct Row {
    AddMul<double> kernel;
    double x, y, want;
  };
  const Row rows[] = {
      {add_kernel_float64, -0.0, -0.0, -0.0}, {add_kernel_float64, 0.0, -0.0, 0.0},
      {add_kernel_float64, inf, -inf, nan},   {multiply_kernel_float64, 0.0, inf, nan},
      {multiply_kernel_float64, -0.0, 5, -0.0}, {multiply_kernel_float64, 1e300, 1e10, inf},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(same(one_result(r.kernel, r.x, r.y), r.want)) << r.x << ", " << r.y;
    AddMul<float> k32 = r.kernel == add_kernel_float64 ? add_kernel_float32 : multiply_kernel_float32;
    const float want32 = r.x == 1e300 ? float(inf) : float(r.want);
    EXPECT_TRUE(same(one_result(k32, float(r.x == 1e300 ? 1e30 : r.x), float(r.y)), want32)) << r.x << ", " << r.y;
  }
}

TEST(AddMultiply, ComplexMultiplyFollowsThePlainFormula) {
  EXPECT_TRUE(same(one_result(multiply_kernel_complex128, complex128(inf, 0), complex128(1, 0)), complex128(inf, nan)));
  EXPECT_TRUE(same(one_result(multiply_kernel_complex128, complex128(1e300, 1e300), complex128(1e300, 1e300)),
                   complex128(nan, inf)));
  EXPECT_TRUE(same(one_result(multiply_kernel_complex64, complex64(3e38f, 3e38f), complex64(2, 2)),
                   complex64(nan, float(inf))));
  // Rounded products, no fma: (1+e)(1-e) - ... as the formula gives it.
  const double e = std::ldexp(1.0, -30);
  EXPECT_TRUE(same(one_result(multiply_kernel_complex128, complex128(1 + e, 1 - e), complex128(1 - e, 1 + e)),
                   complex128(0.0, 2.0 + 2 * e * e)));
}

TEST(AddMultiply, ScalarScalarFillsTheChunk) {
  SliceOrScalar<double> ops[2] = {SliceOrScalar<double>::scalar(1.5), SliceOrScalar<double>::scalar(2.0)};
  OutputVector<double> out;
  multiply_kernel_float64(ops, 4096, out);
  ASSERT_EQ(out.size(), 4096u);
  for (double v : out) ASSERT_EQ(v, 3.0);
  out.clear();
  add_kernel_float64(ops, 0, out);
  EXPECT_EQ(out.size(), 0u);
}

TEST(AddMultiply, ShortSliceIsAPanic) {
  double x[2] = {1, 2};
  SliceOrScalar<double> ops[2] = {SliceOrScalar<double>::slice(x, 2), SliceOrScalar<double>::scalar(1)};
  OutputVector<double> out;
  EXPECT_THROW(add_kernel_float64(ops, 3, out), Panic);
}

// ---------------------------------------------------------------------------
// fmax and fmin

double snan64() { return std::numeric_limits<double>::signaling_NaN(); }

template <class F>
F plain_max_num(F a, F b) {
  if (a != a) return b != b ? std::numeric_limits<F>::quiet_NaN() : b;
  if (b != b) return a;
  if (a == b) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}
template <class F>
F plain_min_num(F a, F b) {
  if (a != a) return b != b ? std::numeric_limits<F>::quiet_NaN() : b;
  if (b != b) return a;
  if (a == b) return std::signbit(a) ? a : b;
  return a < b ? a : b;
}

TEST(FmaxFmin, NaNAndSignedZeroRules) {
  struct Row {
    double x, y, max, min;
  };
  const Row rows[] = {
      {nan, 3, 3, 3},         {3, nan, 3, 3},         {nan, -inf, -inf, -inf}, {nan, nan, nan, nan},
      {snan64(), 2, 2, 2},    {2, snan64(), 2, 2},    {-0.0, 0.0, 0.0, -0.0},  {0.0, -0.0, 0.0, -0.0},
      {-0.0, nan, -0.0, -0.0}, {inf, nan, inf, inf},  {-inf, 5, 5, -inf},      {-0.0, -0.0, -0.0, -0.0},
      {1, 2, 2, 1},           {-1e308, 1e-308, 1e-308, -1e308},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(same(max_num(r.x, r.y), r.max)) << r.x << ", " << r.y;
    EXPECT_TRUE(same(min_num(r.x, r.y), r.min)) << r.x << ", " << r.y;
    EXPECT_TRUE(same(max_num(float(r.x), float(r.y)), float(r.max)));
    EXPECT_TRUE(same(min_num(float(r.x), float(r.y)), float(r.min)));
    EXPECT_TRUE(same(fmax_pair_float16(h(r.x), h(r.y)), h(r.max)));
    EXPECT_TRUE(same(fmin_pair_float16(h(r.x), h(r.y)), h(r.min)));
  }
  // A NaN result is quiet, also from two signalling NaNs.
  const double q = max_num(snan64(), snan64());
  EXPECT_TRUE(q != q);
  EXPECT_TRUE(bits(q) & (std::uint64_t{1} << 51));
  const float qf = min_num(std::numeric_limits<float>::signaling_NaN(), std::numeric_limits<float>::signaling_NaN());
  EXPECT_TRUE(bits(qf) & (1u << 22));
}

std::vector<double> special_values(std::size_t n, unsigned seed) {
  const double pool[] = {nan, -nan, snan64(), inf, -inf, 0.0, -0.0, 1, -1, 2, 1e-310, -1e-310, 65504, 1e300};
  std::mt19937 rng(seed);
  std::vector<double> v(n);
  for (auto& e : v) e = pool[rng() % std::size(pool)];
  return v;
}

TEST(FmaxFmin, EveryOperandCaseOverSpecialValues) {
  for (std::size_t n : {1u, 5u, 64u, 1001u}) {
    for (unsigned seed = 0; seed < 6; ++seed) {
      auto xd = special_values(n, seed), yd = special_values(n, seed + 100);
      check_all_cases(elem_call(fmax_kernel_float64), plain_max_num<double>, xd, yd, "fmax float64");
      check_all_cases(elem_call(fmin_kernel_float64), plain_min_num<double>, xd, yd, "fmin float64");
      std::vector<float> xf(xd.begin(), xd.end()), yf(yd.begin(), yd.end());
      check_all_cases(elem_call(fmax_kernel_float32), plain_max_num<float>, xf, yf, "fmax float32");
      check_all_cases(elem_call(fmin_kernel_float32), plain_min_num<float>, xf, yf, "fmin float32");
      std::vector<float16> xh, yh;
      for (double d : xd) xh.push_back(h(d));
      for (double d : yd) yh.push_back(h(d));
      auto max16 = [](float16 a, float16 b) { return h(plain_max_num(double(a), double(b))); };
      auto min16 = [](float16 a, float16 b) { return h(plain_min_num(double(a), double(b))); };
      check_all_cases(elem_call(fmax_kernel_float16), max16, xh, yh, "fmax float16");
      check_all_cases(elem_call(fmin_kernel_float16), min16, xh, yh, "fmin float16");
    }
    auto xi = random_values<i64>(n, 1), yi = random_values<i64>(n, 2);
    xi[0] = i64_min;
    yi[0] = i64_max;
    check_all_cases(elem_call(fmax_kernel_int64), [](i64 a, i64 b) { return a > b ? a : b; }, xi, yi, "fmax int64");
    check_all_cases(elem_call(fmin_kernel_int64), [](i64 a, i64 b) { return a < b ? a : b; }, xi, yi, "fmin int64");
  }
  EXPECT_EQ(fmax_pair_int64(i64_min, i64_max), i64_max);
  EXPECT_EQ(fmin_pair_int64(i64_min, i64_max), i64_min);
}

// The float kernels take blocks of unequal numbers by plain max and min and
// the rest through the rule: one special operand (or an equal pair) at a
// time, at each place of a block and of the tails, in random unequal data
// (subnormals among them), against the rule element by element; bits and
// the flags raised both.
template <class F, class Op>
void check_plain_blocks_against_rule(Elem<F> kernel, Op op, const char* what) {
  using Bits = decltype(detail::float_bits(F{}));
  constexpr Bits quiet = Bits{1} << (sizeof(F) == 8 ? 51 : 22);
  constexpr Bits sign = Bits{1} << (8 * sizeof(F) - 1);
  const Bits nan_bits = detail::float_bits(std::numeric_limits<F>::quiet_NaN());
  const F lim = std::numeric_limits<F>::infinity();
  const F specials[] = {detail::from_bits(nan_bits), detail::from_bits(static_cast<Bits>(nan_bits | sign)),
                        detail::from_bits(static_cast<Bits>(nan_bits | 5)),
                        detail::from_bits(static_cast<Bits>((nan_bits | sign | 3))),
                        std::numeric_limits<F>::signaling_NaN(),
                        detail::from_bits(static_cast<Bits>((nan_bits & ~quiet) | sign | 9)),
                        F(0), -F(0), lim, -lim, std::numeric_limits<F>::denorm_min(),
                        -std::numeric_limits<F>::denorm_min()};
  const std::size_t n = 203;
  std::mt19937_64 rng(7);
  std::vector<F> x0(n), y0(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double scale = i % 7 == 3 ? (sizeof(F) == 8 ? 1e-310 : 1e-41) : 1.0;
    x0[i] = static_cast<F>(std::ldexp(double(rng() >> 11), -53) * scale * (rng() & 1 ? 1 : -1));
    do y0[i] = static_cast<F>(std::ldexp(double(rng() >> 11), -53) * scale * (rng() & 1 ? 1 : -1));
    while (y0[i] == x0[i]);
  }
  const std::size_t places[] = {0, 1, 3, 4, 31, 32, 33, 63, 64, 127, 128, 191, 192, 195, 196, 199, 200, 202};
  for (int layout = 0; layout < 4; ++layout) {  // the special in x, in y, in both, an equal pair
    for (F special : specials) {
      for (std::size_t at : places) {
        std::vector<F> x = x0, y = y0;
        if (layout == 0 || layout == 2) x[at] = special;
        if (layout == 1 || layout == 2) y[at] = special;
        if (layout == 3) {   // an equal pair; zeros of opposite signs
          x[at] = special;
          y[at] = special == F(0) ? -special : special;
        }
        for (int scalar = 0; scalar < 2; ++scalar) {
          SliceOrScalar<F> ops[2] = {SliceOrScalar<F>::slice(x.data(), n),
                                     scalar ? SliceOrScalar<F>::scalar(y[at]) : SliceOrScalar<F>::slice(y.data(), n)};
          OutputVector<F> got, want;
          std::feclearexcept(FE_ALL_EXCEPT);
          ASSERT_TRUE(kernel(nullptr, ops, n, got));
          const int got_flags = std::fetestexcept(FE_ALL_EXCEPT);
          std::feclearexcept(FE_ALL_EXCEPT);
          map_binary(ops, n, want, op);
          const int want_flags = std::fetestexcept(FE_ALL_EXCEPT);
          ASSERT_EQ(got.size(), n);
          for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(detail::float_bits(got[i]), detail::float_bits(want[i]))
                << what << " layout " << layout << " scalar " << scalar << " special " << show(special) << " at "
                << at << ", position " << i;
          ASSERT_EQ(got_flags, want_flags) << what << " layout " << layout << " special " << show(special);
        }
      }
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(FmaxFmin, PlainBlocksAgreeWithTheRule) {
  check_plain_blocks_against_rule<double>(fmax_kernel_float64, MaxNum{}, "fmax float64");
  check_plain_blocks_against_rule<double>(fmin_kernel_float64, MinNum{}, "fmin float64");
  check_plain_blocks_against_rule<float>(fmax_kernel_float32, MaxNum{}, "fmax float32");
  check_plain_blocks_against_rule<float>(fmin_kernel_float32, MinNum{}, "fmin float32");
}

// The AVX2 lanes of the float kernels against the path they bypass (the
// portable blocks, which agree with the rule above) and against the rule
// itself: every offset of each operand and of the output from a 32-byte
// boundary, lengths around the heads, blocks and tails, unequal numbers with
// no special, one, many or only equal pairs, each operand case, and the
// output lying on either input. Bits and the flags raised both.
template <class F>
using Portable = void (*)(const SliceOrScalar<F>*, std::size_t, OutputVector<F>&);

template <class F, class Op>
void check_lanes_against_portable(Elem<F> kernel, Portable<F> portable, Op op, const char* what) {
  using Bits = decltype(detail::float_bits(F{}));
  const Bits nan_bits = detail::float_bits(std::numeric_limits<F>::quiet_NaN());
  const F specials[] = {detail::from_bits(nan_bits), detail::from_bits(static_cast<Bits>(nan_bits | 5)),
                        std::numeric_limits<F>::signaling_NaN(), -std::numeric_limits<F>::signaling_NaN(),
                        F(0), -F(0), std::numeric_limits<F>::infinity(), -std::numeric_limits<F>::infinity()};
  std::mt19937_64 rng(11);
  const auto number = [&rng] {
    return static_cast<F>(std::ldexp(double(rng() >> 11), -53) * (rng() & 1 ? 4 : -4));
  };
  constexpr std::size_t pad = 16;
  const std::size_t lengths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 1000};
  std::vector<F> xb(1000 + pad), yb(1000 + pad), rb(1000 + pad);
  // 32-byte boundaries inside the buffers, and the offsets from them.
  const auto boundary = [](std::vector<F>& b) {
    return (32 - reinterpret_cast<std::uintptr_t>(b.data()) % 32) % 32 / sizeof(F);
  };
  const std::size_t offsets[] = {0, 1, 2, 3};
  for (std::size_t n : lengths) {
    for (int mode = 0; mode < 4; ++mode) {  // no special, one, a fifth, every pair equal
      for (std::size_t ox : offsets) {
        for (std::size_t oy : offsets) {
          for (std::size_t o_r : offsets) {
            F* x = xb.data() + boundary(xb) + ox;
            F* y = yb.data() + boundary(yb) + oy;
            F* r = rb.data() + boundary(rb) + o_r;
            for (std::size_t i = 0; i < n; ++i) {
              x[i] = number();
              do y[i] = number();
              while (y[i] == x[i]);
            }
            if (mode == 1) (rng() & 1 ? x : y)[rng() % n] = specials[rng() % std::size(specials)];
            if (mode == 2)
              for (std::size_t i = 0; i < n; ++i) {
                if (rng() % 5 == 0) x[i] = specials[rng() % std::size(specials)];
                if (rng() % 5 == 0) y[i] = specials[rng() % std::size(specials)];
              }
            if (mode == 3)
              for (std::size_t i = 0; i < n; ++i) {
                y[i] = i % 3 == 0 ? F(0) : x[i];
                if (i % 3 == 0) x[i] = -F(0);
              }
            const F value = mode == 0 ? number() : specials[rng() % std::size(specials)];
            // 0: slices, 1: x and a value, 2: a value and y, 3 and 4: the output on x or on y.
            for (int layout = 0; layout < 5; ++layout) {
              SliceOrScalar<F> ops[2] = {layout == 2 ? SliceOrScalar<F>::scalar(value) : SliceOrScalar<F>::slice(x, n),
                                         layout == 1 ? SliceOrScalar<F>::scalar(value) : SliceOrScalar<F>::slice(y, n)};
              OutputVector<F> want, rule;
              std::feclearexcept(FE_ALL_EXCEPT);
              portable(ops, n, want);
              const int want_flags = std::fetestexcept(FE_ALL_EXCEPT);
              std::feclearexcept(FE_ALL_EXCEPT);
              map_binary(ops, n, rule, op);
              const int rule_flags = std::fetestexcept(FE_ALL_EXCEPT);
              F* target = layout == 3 ? x : layout == 4 ? y : r;
              const std::vector<F> saved(target, target + n);
              OutputVector<F> got = OutputVector<F>::over(target, n);
              std::feclearexcept(FE_ALL_EXCEPT);
              ASSERT_TRUE(kernel(nullptr, ops, n, got));
              const int got_flags = std::fetestexcept(FE_ALL_EXCEPT);
              ASSERT_EQ(got.size(), n);
              ASSERT_EQ(got.data(), target);
              for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(detail::float_bits(got[i]), detail::float_bits(want[i]))
                    << what << " n " << n << " mode " << mode << " offsets " << ox << oy << o_r << " layout "
                    << layout << " at " << i << ": " << show(want[i]) << " wanted, " << show(got[i]) << " got";
                ASSERT_EQ(detail::float_bits(want[i]), detail::float_bits(rule[i])) << what << " at " << i;
              }
              ASSERT_EQ(got_flags, want_flags) << what << " n " << n << " mode " << mode << " layout " << layout;
              ASSERT_EQ(want_flags, rule_flags) << what << " n " << n << " mode " << mode << " layout " << layout;
              std::copy(saved.begin(), saved.end(), target);
            }
          }
        }
      }
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(FmaxFmin, LanesAgreeWithThePortablePath) {
  if (!detail::fmax_fmin_lanes_in_use()) GTEST_SKIP() << "the kernels take no AVX2 lanes on this processor";
  check_lanes_against_portable<double>(fmax_kernel_float64, detail::fmax_float64_portable, MaxNum{}, "fmax float64");
  check_lanes_against_portable<double>(fmin_kernel_float64, detail::fmin_float64_portable, MinNum{}, "fmin float64");
  check_lanes_against_portable<float>(fmax_kernel_float32, detail::fmax_float32_portable, MaxNum{}, "fmax float32");
  check_lanes_against_portable<float>(fmin_kernel_float32, detail::fmin_float32_portable, MinNum{}, "fmin float32");
}

TEST(FmaxFmin, Float16ReturnsOneOfItsInputs) {
  EXPECT_TRUE(same(fmax_pair_float16(h(65504), h(inf)), h(inf)));
  // Over all non-NaN patterns against a fixed partner, the result is one of the two inputs bit for bit.
  std::vector<float16> xs;
  for (std::uint32_t u = 0; u < 65536; ++u) {
    const float16 v = half_from_bits(static_cast<std::uint16_t>(u));
    if (v == v) xs.push_back(v);
  }
  const float16 partner = h(-0.0);
  std::vector<float16> ys(xs.size(), partner);
  for (Elem<float16> k : {fmax_kernel_float16, fmin_kernel_float16}) {
    for (std::size_t start = 0; start < xs.size(); start += 4096) {
      const std::size_t n = std::min<std::size_t>(4096, xs.size() - start);
      SliceOrScalar<float16> ops[2] = {SliceOrScalar<float16>::slice(xs.data() + start, n),
                                       SliceOrScalar<float16>::scalar(partner)};
      OutputVector<float16> out;
      ASSERT_TRUE(k(nullptr, ops, n, out));
      for (std::size_t i = 0; i < n; ++i)
        ASSERT_TRUE(bits(out[i]) == bits(xs[start + i]) || bits(out[i]) == bits(partner));
    }
  }
}

// ---------------------------------------------------------------------------
// The float16 path

TEST(Float16Path, RunConversionsMatchTheScalarConversions) {
  std::vector<float16> all(65536 + 5);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = half_from_bits(static_cast<std::uint16_t>(i * 40503u));
  std::vector<float> wide(all.size());
  widen_float16_run(all.data(), wide.data(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_TRUE(same(wide[i], static_cast<float>(all[i]))) << i;
  // Narrowing: float32 values around float16 halfway points, overflow and subnormals.
  std::vector<float> fs;
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) fs.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
  const float tiny = std::ldexp(1.0f, -25);
  for (float f : {65519.996f, 65520.0f, 65504.0f, tiny, 3 * tiny, -tiny, tiny * 1.0000001f, 2049.0f, 2051.0f})
    fs.push_back(f);
  std::vector<float16> narrow(fs.size());
  narrow_float32_run(fs.data(), narrow.data(), fs.size());
  for (std::size_t i = 0; i < fs.size(); ++i)
    ASSERT_TRUE(same(narrow[i], static_cast<float16>(fs[i]))) << fs[i];
  EXPECT_TRUE(same(narrow[fs.size() - 8], h(inf)));
  EXPECT_TRUE(same(narrow[fs.size() - 6], h(0.0)));
  EXPECT_TRUE(same(narrow[fs.size() - 5], h(std::ldexp(1.0, -23))));
}

TEST(Float16Path, CountZeroAndScalarOperands) {
  OutputVector<float16> out;
  SliceOrScalar<float16> ops[2] = {SliceOrScalar<float16>::scalar(h(1)), SliceOrScalar<float16>::scalar(h(nan))};
  EXPECT_TRUE(fmax_float16_driver(ops, 0, out, nullptr));
  EXPECT_EQ(out.size(), 0u);
  EXPECT_EQ(out.capacity(), 0u);
  EXPECT_TRUE(fmax_float16_driver(ops, 10, out, nullptr));
  ASSERT_EQ(out.size(), 10u);
  for (float16 v : out) EXPECT_TRUE(same(v, h(1)));
}

// float32 kernels that show what the float16 path hands them: the result is
// x * y / 2 (exact in float32 for float16 inputs); scalar operands are counted.
int scalar_operands_seen = 0;
bool halve_product_f32(const void* env, const SliceOrScalar<float>* ops, std::size_t n, OutputVector<float>& out) {
  scalar_operands_seen += ops[0].is_scalar() + ops[1].is_scalar();
  float* r = out.append(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = ops[0].at(i) * ops[1].at(i) * 0.5f;
  return env == nullptr;
}
bool greater_f32(const void*, const SliceOrScalar<float>* ops, std::size_t n, OutputVector<bool>& out) {
  bool* r = out.append(n);
  for (std::size_t i = 0; i < n; ++i) r[i] = ops[0].at(i) > ops[1].at(i);
  return true;
}
bool short_f32(const void*, const SliceOrScalar<float>*, std::size_t n, OutputVector<float>& out) {
  out.append(n - 1);
  return true;
}

TEST(Float16Path, WidensExactlyRoundsOnceAndKeepsScalars) {
  const double tiny = std::ldexp(1.0, -24);
  // 2^-24 * 1 / 2 = 2^-25 rounds to 0; 3 * 2^-24 / 2 rounds to 2^-23 (ties to even);
  // 65504 * 2 / 2 stays; 512 * 256 / 2 overflows to inf.
  std::vector<float16> x = {h(tiny), h(3 * tiny), h(65504), h(512), h(-tiny)};
  std::vector<float16> y = {h(1), h(1), h(2), h(256), h(1)};
  const std::vector<float16> want = {h(0.0), h(2 * tiny), h(65504), h(inf), h(-0.0)};
  SliceOrScalar<float16> ops[2] = {SliceOrScalar<float16>::slice(x.data(), 5), SliceOrScalar<float16>::slice(y.data(), 5)};
  OutputVector<float16> out;
  EXPECT_TRUE((f16_via_f32<2, float, halve_product_f32>(nullptr, ops, 5, out)));
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(same(out[i], want[i])) << i;
  // More than one chunk, a scalar operand: widened once per chunk, seen as a scalar.
  std::vector<float16> many(5000, h(3));
  ops[0] = SliceOrScalar<float16>::slice(many.data(), many.size());
  ops[1] = SliceOrScalar<float16>::scalar(h(4));
  out.clear();
  scalar_operands_seen = 0;
  int environment = 0;
  EXPECT_FALSE((f16_via_f32<2, float, halve_product_f32>(&environment, ops, many.size(), out)));
  EXPECT_EQ(scalar_operands_seen, 2);
  ASSERT_EQ(out.size(), many.size());
  for (float16 v : out) ASSERT_TRUE(same(v, h(6)));
  // bool results pass through unchanged.
  OutputVector<bool> flags;
  ops[1] = SliceOrScalar<float16>::slice(x.data(), 5);
  ops[0] = SliceOrScalar<float16>::slice(y.data(), 5);
  EXPECT_TRUE((f16_via_f32<2, bool, greater_f32>(nullptr, ops, 5, flags)));
  const bool want_flags[] = {true, true, false, false, true};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(flags[i], want_flags[i]) << i;
  // A float32 kernel that breaks its contract is a panic.
  out.clear();
  EXPECT_THROW((f16_via_f32<2, float, short_f32>(nullptr, ops, 5, out)), Panic);
}

// ---------------------------------------------------------------------------
// Reductions: references written out step by step.

template <class F>
F ref_pair_chain(const F* s, bool add) {
  auto op = [add](F a, F b) { return add ? a + b : a * b; };
  F e = op(s[0], s[1]);
  for (int k = 4; k <= 30; k += 2) e = op(e, s[k]);
  F o = op(s[2], s[3]);
  for (int k = 5; k <= 31; k += 2) o = op(o, s[k]);
  return op(e, o);
}

template <class F>
F ref_eight_groups(const F* s, bool add) {
  auto op = [add](F a, F b) { return add ? a + b : a * b; };
  const int groups[8][2] = {{0, 1}, {2, 3}, {4, 6}, {7, 10}, {11, 15}, {16, 21}, {22, 28}, {29, 31}};
  F total = 0;
  for (int g = 0; g < 8; ++g) {
    F v = s[groups[g][0]];
    for (int k = groups[g][0] + 1; k <= groups[g][1]; ++k) v = op(v, s[k]);
    total = g == 0 ? v : op(total, v);
  }
  return total;
}

double ref_reduce64(const std::vector<double>& x, bool add) {
  auto op = [add](double a, double b) { return add ? a + b : a * b; };
  const double start = add ? 0.0 : 1.0;
  const std::size_t n = x.size(), blocks = n / 32;
  double r = start;
  if (blocks) {
    double s[32];
    for (auto& v : s) v = start;
    for (std::size_t b = 0; b < blocks; ++b)
      for (int l = 0; l < 32; ++l) s[l] = op(s[l], x[32 * b + l]);
    r = add ? ref_pair_chain(s, true) : ref_eight_groups(s, false);
  }
  std::size_t p = 32 * blocks;
  if (n - p >= 8) {
    double t[8] = {r, start, start, start, start, start, start, start};
    while (n - p >= 8) {
      for (int l = 0; l < 8; ++l) t[l] = op(t[l], x[p + l]);
      p += 8;
    }
    r = op(op(op(op(t[0], t[2]), t[4]), t[6]), op(op(op(t[1], t[3]), t[5]), t[7]));
  }
  for (; p < n; ++p) r = op(r, x[p]);
  return r;
}

float ref_reduce32(const std::vector<float>& x, bool add) {
  auto op = [add](float a, float b) { return add ? a + b : a * b; };
  auto four = [&](const float* w) { return add ? (w[0] + w[1]) + (w[2] + w[3]) : (w[0] * w[2]) * (w[1] * w[3]); };
  const float start = add ? 0.0f : 1.0f;
  const std::size_t n = x.size(), blocks = n / 32;
  float r = start;
  if (blocks) {
    float s[32];
    for (auto& v : s) v = start;
    for (std::size_t b = 0; b < blocks; ++b)
      for (int l = 0; l < 32; ++l) s[l] = op(s[l], x[32 * b + l]);
    r = add ? ref_pair_chain(s, true) : ref_eight_groups(s, false);
  }
  std::size_t p = 32 * blocks;
  if (n - p >= 16) {
    float t[16];
    t[0] = op(r, x[p]);
    for (int l = 1; l < 16; ++l) t[l] = op(start, x[p + l]);
    float w[4];
    for (int l = 0; l < 4; ++l) w[l] = op(op(op(t[l], t[4 + l]), t[8 + l]), t[12 + l]);
    r = four(w);
    p += 16;
  }
  if (n - p >= 4) {
    float u[4] = {r, start, start, start};
    while (n - p >= 4) {
      for (int l = 0; l < 4; ++l) u[l] = op(u[l], x[p + l]);
      p += 4;
    }
    r = four(u);
  }
  for (; p < n; ++p) r = op(r, x[p]);
  return r;
}

float16 ref_reduce16(const std::vector<float16>& x, bool add) {
  auto op = [add](float a, float b) { return add ? a + b : a * b; };
  const float start = add ? 0.0f : 1.0f;
  const std::size_t n = x.size(), blocks = n / 32;
  float r = start;
  if (blocks) {
    float s[32];
    for (auto& v : s) v = start;
    for (std::size_t b = 0; b < blocks; ++b)
      for (int l = 0; l < 32; ++l) s[l] = op(s[l], float(x[32 * b + l]));
    r = ref_eight_groups(s, add);
  }
  for (std::size_t p = 32 * blocks; p < n; ++p) r = op(r, float(x[p]));
  return static_cast<float16>(r);
}

TEST(Reductions, SumsAndProductsFollowTheLaneAndTailOrder) {
  std::mt19937_64 rng(42);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 130; ++n) lengths.push_back(n);
  for (std::size_t n : {255u, 1000u, 4095u, 4096u}) lengths.push_back(n);
  for (std::size_t n : lengths) {
    for (int trial = 0; trial < 3; ++trial) {
      // Mixed magnitudes make every change of order visible in the last bits.
      std::vector<double> xd(n);
      std::uniform_real_distribution<double> u(-1, 1);
      for (auto& v : xd) v = std::ldexp(u(rng), int(rng() % 60) - 30);
      std::vector<double> md(n);
      for (auto& v : md) v = 1 + u(rng) / 8;
      const auto sd = add_reduce_float64(xd.data(), n);
      const auto pd = multiply_reduce_float64(md.data(), n);
      ASSERT_TRUE(sd.exists && pd.exists);
      ASSERT_TRUE(same(sd.value, ref_reduce64(xd, true))) << n;
      ASSERT_TRUE(same(pd.value, ref_reduce64(md, false))) << n;
      std::vector<float> xf(xd.begin(), xd.end()), mf(md.begin(), md.end());
      ASSERT_TRUE(same(add_reduce_float32(xf.data(), n).value, ref_reduce32(xf, true))) << n;
      ASSERT_TRUE(same(multiply_reduce_float32(mf.data(), n).value, ref_reduce32(mf, false))) << n;
      std::vector<float16> xh, mh;
      for (double v : xd) xh.push_back(h(v * 16));
      for (double v : md) mh.push_back(h(v));
      ASSERT_TRUE(same(add_reduce_float16(xh.data(), n).value, ref_reduce16(xh, true))) << n;
      ASSERT_TRUE(same(multiply_reduce_float16(mh.data(), n).value, ref_reduce16(mh, false))) << n;
    }
  }
}

// The strided chunk sums and products read the elements where they lie
// (forward, backward, misaligned), in the order of the contiguous forms.
template <class F>
void check_strided_against_contiguous(ReduceResult<F> (*strided)(const char*, std::intptr_t, std::size_t),
                                      ReduceResult<F> (*contiguous)(const F*, std::size_t), bool product,
                                      const char* what) {
  std::mt19937_64 rng(5);
  for (std::size_t n : {0u, 1u, 3u, 4u, 8u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 63u, 64u, 100u, 4096u}) {
    std::vector<F> x(n);
    for (auto& e : x)
      e = static_cast<F>((product ? 1.0 : 0.0) + std::ldexp(double(rng() >> 11), -53) * (rng() & 1 ? 0.5 : -0.5) *
                                                     (rng() % 9 == 0 ? 1e-30 : 1.0));
    const ReduceResult<F> want = contiguous(x.data(), n);
    for (std::intptr_t gap : {2, 3, -1, -2}) {
      const std::size_t span = (n ? n - 1 : 0) * static_cast<std::size_t>(gap < 0 ? -gap : gap) + 1;
      std::vector<char> raw((span + 1) * sizeof(F));
      const std::intptr_t step = gap * static_cast<std::intptr_t>(sizeof(F));
      char* first = raw.data() + 1 + (gap < 0 ? (span - 1) * sizeof(F) : 0);  // misaligned by one byte
      for (std::size_t i = 0; i < n; ++i) std::memcpy(first + static_cast<std::intptr_t>(i) * step, &x[i], sizeof(F));
      const ReduceResult<F> got = strided(first, step, n);
      EXPECT_TRUE(got.exists);
      EXPECT_EQ(detail::float_bits(got.value), detail::float_bits(want.value)) << what << " n " << n << " gap " << gap;
    }
  }
}

TEST(Reductions, StridedSumsAndProductsKeepTheContiguousBits) {
  check_strided_against_contiguous<double>(add_reduce_float64_strided, add_reduce_float64, false, "add float64");
  check_strided_against_contiguous<double>(multiply_reduce_float64_strided, multiply_reduce_float64, true,
                                           "multiply float64");
  check_strided_against_contiguous<float>(add_reduce_float32_strided, add_reduce_float32, false, "add float32");
  check_strided_against_contiguous<float>(multiply_reduce_float32_strided, multiply_reduce_float32, true,
                                          "multiply float32");
}

// The chunks form reads pairs of full chunks together: each result has the
// single strided form's bits for its chunk, with even and odd numbers of full
// chunks, a short last chunk, backward steps, and specials (NaNs of several
// payloads, infinities, signed zeros, subnormals) at the edges of chunks.
template <class F>
void check_chunks_against_single(void (*chunks)(const char*, std::intptr_t, std::size_t, F*),
                                 ReduceResult<F> (*single)(const char*, std::intptr_t, std::size_t), bool product,
                                 const char* what) {
  std::mt19937_64 rng(9);
  const F specials[] = {std::numeric_limits<F>::quiet_NaN(), -std::numeric_limits<F>::quiet_NaN(),
                        std::numeric_limits<F>::infinity(), -std::numeric_limits<F>::infinity(), F(0), -F(0),
                        std::numeric_limits<F>::denorm_min(), std::numeric_limits<F>::max()};
  constexpr std::size_t c = chunk_size;
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, c - 1, c, c + 1, 2 * c, 3 * c + 45, 5 * c, 6 * c + 31}) {
    std::vector<F> x(n);
    for (auto& e : x) e = static_cast<F>((product ? 1.0 : 0.0) + std::ldexp(double(rng() >> 11), -53) - 0.5);
    for (std::size_t k = 0; n > 2 && k < 2 * (n / c); ++k)
      x[std::min(n - 1, (k / 2) * c + (k % 2 ? c - 1 : 0))] = specials[rng() % std::size(specials)];
    for (std::intptr_t gap : {2, -3}) {
      const std::size_t span = (n ? n - 1 : 0) * static_cast<std::size_t>(gap < 0 ? -gap : gap) + 1;
      std::vector<char> raw((span + 1) * sizeof(F));
      const std::intptr_t step = gap * static_cast<std::intptr_t>(sizeof(F));
      char* first = raw.data() + (gap < 0 ? (span - 1) * sizeof(F) : 0);
      for (std::size_t i = 0; i < n; ++i) std::memcpy(first + static_cast<std::intptr_t>(i) * step, &x[i], sizeof(F));
      std::vector<F> got(n / c + 1);
      chunks(first, step, n, got.data());
      for (std::size_t k = 0; k * c < n; ++k) {
        const ReduceResult<F> want =
            single(first + static_cast<std::intptr_t>(k * c) * step, step, std::min(c, n - k * c));
        EXPECT_EQ(detail::float_bits(got[k]), detail::float_bits(want.value))
            << what << " n " << n << " gap " << gap << " chunk " << k;
      }
    }
  }
}

TEST(Reductions, StridedChunksKeepTheSingleChunkBits) {
  check_chunks_against_single<double>(add_reduce_float64_strided_chunks, add_reduce_float64_strided, false,
                                      "add float64");
  check_chunks_against_single<double>(multiply_reduce_float64_strided_chunks, multiply_reduce_float64_strided, true,
                                      "multiply float64");
  check_chunks_against_single<float>(add_reduce_float32_strided_chunks, add_reduce_float32_strided, false,
                                     "add float32");
  check_chunks_against_single<float>(multiply_reduce_float32_strided_chunks, multiply_reduce_float32_strided, true,
                                     "multiply float32");
}

TEST(Reductions, OrderExamples) {
  const double big = std::ldexp(1.0, 53);
  std::vector<double> x(32, 0.0);
  x[0] = big;
  x[2] = x[3] = 1;
  EXPECT_EQ(add_reduce_float64(x.data(), 32).value, big + 2);
  std::vector<float> xf(32, 0.0f);
  xf[0] = std::ldexp(1.0f, 24);
  xf[2] = xf[3] = 1;
  EXPECT_EQ(add_reduce_float32(xf.data(), 32).value, std::ldexp(1.0f, 24) + 2);
  const double eight[] = {big, 1, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(add_reduce_float64(eight, 8).value, big + 2);
  std::vector<double> zeros(77, -0.0);
  EXPECT_TRUE(same(add_reduce_float64(zeros.data(), 77).value, 0.0));
  std::vector<float> zf(77, -0.0f);
  EXPECT_TRUE(same(add_reduce_float32(zf.data(), 77).value, 0.0f));
  std::vector<double> m(64, 1.0);
  m[0] = m[32] = std::ldexp(1.0, 600);
  m[1] = m[33] = std::ldexp(1.0, -600);
  EXPECT_TRUE(std::isnan(multiply_reduce_float64(m.data(), 64).value));
  const float16 h3[] = {h(2048), h(1), h(1)};
  EXPECT_TRUE(same(add_reduce_float16(h3, 3).value, h(2050)));
  std::vector<float16> ones(4096, h(1));
  EXPECT_TRUE(same(add_reduce_float16(ones.data(), 4096).value, h(4096)));
  EXPECT_TRUE(same(add_reduce_float64(nullptr, 0).value, 0.0));
  EXPECT_TRUE(same(multiply_reduce_float32(nullptr, 0).value, 1.0f));
}

TEST(Reductions, Int64SumIsExactAndProductStopsAtOverflow) {
  struct Row {
    std::vector<i64> x;
    bool sum_fits;
    i64 sum;
  };
  const i64 q = i64{1} << 62;
  const Row rows[] = {
      {{i64_max, 1}, false, i64_min},
      {{q, q, -q}, true, q},
      {{q, q, q, q}, false, 0},
      {{i64_min, -1}, false, i64_max},
      {{i64_min, i64_max, 1}, true, 0},
      {{-5, -7, 3}, true, -9},
      {{}, true, 0},
  };
  for (const Row& r : rows) {
    const auto s = add_reduce_int64(r.x.data(), r.x.size());
    EXPECT_EQ(s.exists, r.sum_fits);
    EXPECT_EQ(s.value, r.sum);
  }
  std::mt19937_64 rng(3);
  for (std::size_t n : {1u, 31u, 1000u, 4096u}) {
    std::vector<i64> x(n);
    for (auto& v : x) v = static_cast<i64>(rng()) >> (rng() % 4);
    __int128 total = 0;
    for (i64 v : x) total += v;
    const auto s = add_reduce_int64(x.data(), n);
    EXPECT_EQ(s.exists, total >= i64_min && total <= i64_max);
    EXPECT_EQ(s.value, static_cast<i64>(static_cast<std::uint64_t>(total)));
  }
  const i64 p1[] = {i64{1} << 32, i64{1} << 32, 3};
  auto m = multiply_reduce_int64(p1, 3);
  EXPECT_FALSE(m.exists);
  EXPECT_EQ(m.value, 0);
  const i64 p2[] = {-3, 5, 7, -2};
  m = multiply_reduce_int64(p2, 4);
  EXPECT_TRUE(m.exists);
  EXPECT_EQ(m.value, 210);
  const i64 p3[] = {i64_min, 1};
  EXPECT_TRUE(multiply_reduce_int64(p3, 2).exists);
  const i64 p4[] = {i64_min, -1};
  EXPECT_FALSE(multiply_reduce_int64(p4, 2).exists);
}

// The wrapping sum is the range-tested sum's value, in range or not, at every
// length around its blocks of 32 and at an odd start.
TEST(Reductions, WrappingInt64SumIsTheExactSumModulo2To64) {
  std::mt19937_64 rng(11);
  for (int shift : {0, 12, 40}) {
    std::vector<i64> x(4200);
    for (auto& v : x) v = static_cast<i64>(rng()) >> shift;
    x[7] = i64_max;
    x[40] = i64_min;
    for (std::size_t start : {0u, 1u}) {
      for (std::size_t n = 0; n + start <= x.size(); n += n < 80 ? 1 : 997) {
        const auto exact = add_reduce_int64(x.data() + start, n);
        EXPECT_EQ(wrapping_add_reduce_int64(x.data() + start, n), exact.value) << shift << " " << start << " " << n;
      }
    }
  }
}

// The wrapping product is the product modulo 2^64 (the element by element
// wrapping fold) at every length around its blocks, and multiply_reduce_int64's
// value whenever that stays in range.
TEST(Reductions, WrappingInt64ProductIsTheProductModulo2To64) {
  std::mt19937_64 rng(13);
  std::vector<i64> x(1200);
  // Odd factors but for a few, so that the product does not fall to 0; small
  // ones at the front keep the early products in range.
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = i < 40 ? static_cast<i64>(rng() % 2 + 1) * (rng() & 1 ? 1 : -1) : static_cast<i64>(rng() | (i % 97 ? 1u : 0u));
  x[3] = -1;
  for (std::size_t start : {0u, 1u}) {
    for (std::size_t n = 0; n + start <= x.size(); n += n < 80 ? 1 : 97) {
      std::uint64_t wrapped = 1;
      for (std::size_t i = 0; i < n; ++i) wrapped *= static_cast<std::uint64_t>(x[start + i]);
      const i64 got = wrapping_multiply_reduce_int64(x.data() + start, n);
      EXPECT_EQ(got, static_cast<i64>(wrapped)) << start << " " << n;
      const auto checked = multiply_reduce_int64(x.data() + start, n);
      if (checked.exists) {
        EXPECT_EQ(got, checked.value) << start << " " << n;
      }
    }
  }
}

// The float extrema compare plainly first and keep that result unless it is
// a zero or the starting infinity; every case on either side of that line,
// with the deciding element in the lanes and in the tail, against the rule
// folded left to right.
TEST(Reductions, PlainExtremaAgreeWithTheRule) {
  struct Case {
    double a, b;  // planted at two positions into NaNs and small values
  };
  const Case cases[] = {{inf, nan}, {-inf, nan}, {0.0, -0.0}, {-0.0, -0.0}, {-0.0, -1.0}, {0.0, 1.0},
                        {5e-324, -5e-324}, {-inf, -inf}, {nan, nan}, {2.5, 2.5}, {-3.0, inf}};
  for (const std::size_t n : {1u, 3u, 32u, 45u, 96u, 4000u, 4096u}) {
    for (const Case& c : cases) {
      for (const double fill : {nan, -inf, inf, 0.0}) {
        for (const std::size_t at : {std::size_t{0}, n / 2, n - 1}) {
          std::vector<double> d(n, fill);
          d[at] = c.a;
          d[(at + 7) % n] = c.b;
          std::vector<float> f(d.begin(), d.end());
          double max64 = nan, min64 = nan;
          float max32 = float(nan), min32 = float(nan);
          for (std::size_t i = 0; i < n; ++i) {
            max64 = max_num(max64, d[i]);
            min64 = min_num(min64, d[i]);
            max32 = max_num(max32, f[i]);
            min32 = min_num(min32, f[i]);
          }
          EXPECT_TRUE(same(fmax_reduce_float64(d.data(), n), max64)) << n << " " << c.a << " " << c.b << " " << fill;
          EXPECT_TRUE(same(fmin_reduce_float64(d.data(), n), min64)) << n << " " << c.a << " " << c.b << " " << fill;
          EXPECT_TRUE(same(fmax_reduce_float32(f.data(), n), max32)) << n << " " << c.a << " " << c.b << " " << fill;
          EXPECT_TRUE(same(fmin_reduce_float32(f.data(), n), min32)) << n << " " << c.a << " " << c.b << " " << fill;
        }
      }
    }
  }
}

// The plain pass reads the two halves of the blocks side by side and the rest
// singly: an extreme element is found wherever it lies.
TEST(Reductions, PlainExtremaSeeEveryPosition) {
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> u(-1, 1);
  for (const std::size_t n : {95u, 96u, 1000u, 4000u}) {
    std::vector<double> d(n);
    for (auto& v : d) v = u(rng);
    for (std::size_t at = 0; at < n; ++at) {
      std::vector<double> e = d;
      e[at] = 2.0;
      std::vector<float> f(e.begin(), e.end());
      EXPECT_EQ(fmax_reduce_float64(e.data(), n), 2.0) << n << " " << at;
      EXPECT_EQ(fmax_reduce_float32(f.data(), n), 2.0f) << n << " " << at;
      e[at] = -2.0;
      f[at] = -2.0f;
      EXPECT_EQ(fmin_reduce_float64(e.data(), n), -2.0) << n << " " << at;
      EXPECT_EQ(fmin_reduce_float32(f.data(), n), -2.0f) << n << " " << at;
    }
  }
}

TEST(Reductions, ExtremaAndTheAllNaNChunk) {
  // A chunk with no number gives NaN at every length; any number wins over NaN.
  for (std::size_t n : {1u, 2u, 31u, 32u, 33u, 100u, 4096u}) {
    std::vector<double> d(n, nan);
    std::vector<float> f(n, float(nan));
    std::vector<float16> hh(n, h(nan));
    EXPECT_TRUE(std::isnan(fmax_reduce_float64(d.data(), n))) << n;
    EXPECT_TRUE(std::isnan(fmin_reduce_float64(d.data(), n))) << n;
    EXPECT_TRUE(std::isnan(fmax_reduce_float32(f.data(), n))) << n;
    EXPECT_TRUE(std::isnan(fmin_reduce_float32(f.data(), n))) << n;
    EXPECT_TRUE(std::isnan(float(fmax_reduce_float16(hh.data(), n)))) << n;
    EXPECT_TRUE(std::isnan(float(fmin_reduce_float16(hh.data(), n)))) << n;
    d[n - 1] = -inf;
    EXPECT_EQ(fmax_reduce_float64(d.data(), n), -inf);
  }
  const double two[] = {nan, 3};
  EXPECT_EQ(fmax_reduce_float64(two, 2), 3);
  const double nz[] = {-0.0};
  EXPECT_TRUE(same(fmax_reduce_float64(nz, 1), -0.0));
  const double zz[] = {-0.0, 0.0};
  EXPECT_TRUE(same(fmax_reduce_float64(zz, 2), 0.0));
  EXPECT_TRUE(same(fmin_reduce_float64(zz, 2), -0.0));
  // The signed rules over long random chunks against a left-to-right fold.
  std::mt19937 rng(9);
  for (std::size_t n : {1u, 7u, 64u, 97u, 4096u}) {
    auto d = special_values(n, rng());
    std::vector<float> f(d.begin(), d.end());
    std::vector<float16> hh;
    for (double v : d) hh.push_back(h(v));
    std::vector<i64> ii(n);
    for (auto& v : ii) v = static_cast<i64>((std::uint64_t(rng()) << 32) | rng());
    double mx = nan, mn = nan;
    i64 imx = i64_min, imn = i64_max;
    for (std::size_t i = 0; i < n; ++i) {
      mx = plain_max_num(mx, d[i]);
      mn = plain_min_num(mn, d[i]);
      imx = std::max(imx, ii[i]);
      imn = std::min(imn, ii[i]);
    }
    EXPECT_TRUE(same(fmax_reduce_float64(d.data(), n), mx));
    EXPECT_TRUE(same(fmin_reduce_float64(d.data(), n), mn));
    EXPECT_TRUE(same(fmax_reduce_float32(f.data(), n), float(mx)));
    EXPECT_TRUE(same(fmin_reduce_float32(f.data(), n), float(mn)));
    EXPECT_TRUE(same(fmax_reduce_float16(hh.data(), n), h(mx)));
    EXPECT_TRUE(same(fmin_reduce_float16(hh.data(), n), h(mn)));
    EXPECT_EQ(fmax_reduce_int64(ii.data(), n), imx);
    EXPECT_EQ(fmin_reduce_int64(ii.data(), n), imn);
  }
  EXPECT_EQ(fmax_reduce_int64(nullptr, 0), i64_min);
  EXPECT_EQ(fmin_reduce_int64(nullptr, 0), i64_max);
}

// ---------------------------------------------------------------------------
// Running reductions

// The reference: first element, blocks of four with local prefixes, singles.
template <class W, class T, class Op>
std::vector<T> ref_accumulate(const std::vector<T>& x, bool has_initial, T initial, Op op) {
  std::vector<T> out;
  if (x.empty()) return out;
  W r = has_initial ? op(W(initial), W(x[0])) : W(x[0]);
  out.push_back(T(r));
  std::size_t i = 1;
  while (i + 4 <= x.size()) {
    W a = W(x[i]), b = W(x[i + 1]), c = W(x[i + 2]), d = W(x[i + 3]);
    W p2 = op(a, b), p3 = op(p2, c), p4 = op(p2, op(c, d));
    for (W p : {a, p2, p3, p4}) out.push_back(T(op(r, p)));
    r = op(r, p4);
    i += 4;
  }
  for (; i < x.size(); ++i) {
    r = op(r, W(x[i]));
    out.push_back(T(r));
  }
  return out;
}

template <class T>
using Acc = bool (*)(const T*, std::size_t, bool, T, OutputVector<T>&);

template <class W, class T, class Op>
void check_accumulate(Acc<T> k, const std::vector<T>& x, bool has_initial, T initial, Op op, const char* what) {
  OutputVector<T> out;
  out.push_back(T(5));
  EXPECT_TRUE(k(x.data(), x.size(), has_initial, initial, out));
  const auto want = ref_accumulate<W>(x, has_initial, initial, op);
  ASSERT_EQ(out.size(), want.size() + 1) << what;
  ASSERT_TRUE(same(out[0], T(5)));
  for (std::size_t i = 0; i < want.size(); ++i)
    ASSERT_TRUE(same(out[i + 1], want[i])) << what << " n=" << x.size() << " at " << i << ": " << show(out[i + 1])
                                           << " want " << show(want[i]);
}

TEST(Accumulate, BlocksOfFourWithLocalPrefixes) {
  auto add = [](auto a, auto b) { return a + b; };
  auto mul = [](auto a, auto b) { return a * b; };
  auto mx = [](auto a, auto b) { return plain_max_num(a, b); };
  auto mn = [](auto a, auto b) { return plain_min_num(a, b); };
  auto imx = [](i64 a, i64 b) { return std::max(a, b); };
  auto imn = [](i64 a, i64 b) { return std::min(a, b); };
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> u(-1, 1);
  for (std::size_t n : {0u, 1u, 2u, 4u, 5u, 6u, 9u, 13u, 100u, 4096u}) {
    for (bool has_initial : {true, false}) {
      std::vector<double> d(n), m(n);
      for (auto& v : d) v = std::ldexp(u(rng), int(rng() % 40) - 20);
      for (auto& v : m) v = 1 + u(rng) / 4;
      auto s = special_values(n, unsigned(n) + has_initial);
      check_accumulate<double>(add_accumulate_float64, d, has_initial, 0.375, add, "add f64");
      check_accumulate<double>(multiply_accumulate_float64, m, has_initial, 1.5, mul, "mul f64");
      check_accumulate<double>(fmax_accumulate_float64, s, has_initial, nan, mx, "fmax f64");
      check_accumulate<double>(fmin_accumulate_float64, s, has_initial, -0.0, mn, "fmin f64");
      std::vector<float> df(d.begin(), d.end()), mf(m.begin(), m.end()), sf(s.begin(), s.end());
      check_accumulate<float>(add_accumulate_float32, df, has_initial, 0.375f, add, "add f32");
      check_accumulate<float>(multiply_accumulate_float32, mf, has_initial, 1.5f, mul, "mul f32");
      check_accumulate<float>(fmax_accumulate_float32, sf, has_initial, float(nan), mx, "fmax f32");
      check_accumulate<float>(fmin_accumulate_float32, sf, has_initial, 2.0f, mn, "fmin f32");
      // Numbers with a special every eleventh place: the float extrema's
      // blocks of plain comparisons next to blocks under the rule.
      std::vector<double> sparse = d;
      for (std::size_t i = 0; i < n; i += 11) sparse[i] = s[i];
      std::vector<float> sparse_f(sparse.begin(), sparse.end());
      check_accumulate<double>(fmax_accumulate_float64, sparse, has_initial, -0.0, mx, "fmax f64 sparse");
      check_accumulate<double>(fmin_accumulate_float64, sparse, has_initial, 0.5, mn, "fmin f64 sparse");
      check_accumulate<float>(fmax_accumulate_float32, sparse_f, has_initial, 0.5f, mx, "fmax f32 sparse");
      check_accumulate<float>(fmin_accumulate_float32, sparse_f, has_initial, float(nan), mn, "fmin f32 sparse");
      std::vector<float16> dh, mh, sh;
      for (double v : d) dh.push_back(h(v * 64));
      for (double v : m) mh.push_back(h(v));
      for (double v : s) sh.push_back(h(v));
      check_accumulate<float>(add_accumulate_float16, dh, has_initial, h(0.375), add, "add f16");
      check_accumulate<float>(multiply_accumulate_float16, mh, has_initial, h(1.5), mul, "mul f16");
      check_accumulate<float>(fmax_accumulate_float16, sh, has_initial, h(nan), mx, "fmax f16");
      check_accumulate<float>(fmin_accumulate_float16, sh, has_initial, h(1), mn, "fmin f16");
      std::vector<i64> ii(n);
      for (auto& v : ii) v = static_cast<i64>(rng());
      check_accumulate<i64>(fmax_accumulate_int64, ii, has_initial, i64{-3}, imx, "fmax i64");
      check_accumulate<i64>(fmin_accumulate_int64, ii, has_initial, i64_max, imn, "fmin i64");
    }
  }
}

TEST(Accumulate, CarryExamples) {
  const double big = std::ldexp(1.0, 53);
  const double x[] = {0, big, 1, 1, 1};
  OutputVector<double> out;
  add_accumulate_float64(x, 5, true, 0.0, out);
  const double want[] = {0, big, big, big, big + 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]) << i;
  // float16: the running value stays in float32 within the chunk.
  const float16 ones[] = {h(1), h(1)};
  OutputVector<float16> o16;
  add_accumulate_float16(ones, 2, true, h(2048), o16);
  EXPECT_TRUE(same(o16[0], h(2048)));
  EXPECT_TRUE(same(o16[1], h(2050)));
  // Without an initial value the first element passes unchanged (-0 stays -0).
  const double nz[] = {-0.0, -0.0};
  out.clear();
  add_accumulate_float64(nz, 2, false, 0.0, out);
  EXPECT_TRUE(same(out[0], -0.0) && same(out[1], -0.0));
  // fmax with a NaN initial value over NaNs: NaN everywhere.
  std::vector<double> nans(9, nan);
  out.clear();
  fmax_accumulate_float64(nans.data(), 9, true, nan, out);
  for (double v : out) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
}  // namespace tembrolix

namespace tembrolix {
namespace {

// Long slices, around the length where the loop starts taking the two halves
// side by side, with the output separate, laid over either operand, and
// starting off a vector boundary: every position is the plain sum or product.
TEST(AddMultiply, LongSlicesInPlaceAndApartMatchThePlainOperation) {
  using Kernel = void (*)(const SliceOrScalar<double>*, std::size_t, OutputVector<double>&);
  struct Case {
    Kernel kernel;
    bool add;
  };
  for (Case c : {Case{add_kernel_float64, true}, Case{multiply_kernel_float64, false}}) {
    for (std::size_t n : {4095u, 4096u, 4097u, 4100u, 4103u, 8191u, 10000u, 10001u}) {
      for (std::size_t skew : {0u, 1u, 3u}) {
        for (int where = 0; where < 3; ++where) {  // separate, over x, over y
          std::vector<double> xs = random_values<double>(n + skew, 11 + n);
          std::vector<double> ys = random_values<double>(n + skew, 12 + n);
          xs[skew + n / 2] = std::numeric_limits<double>::infinity();
          ys[skew + n - 1] = -0.0;
          std::vector<double> expected(n);
          for (std::size_t i = 0; i < n; ++i)
            expected[i] = c.add ? xs[skew + i] + ys[skew + i] : xs[skew + i] * ys[skew + i];
          std::vector<double> separate(n + skew, 0.0);
          double* x = xs.data() + skew;
          double* y = ys.data() + skew;
          double* r = where == 0 ? separate.data() + skew : where == 1 ? x : y;
          SliceOrScalar<double> ops[2] = {SliceOrScalar<double>::slice(x, n), SliceOrScalar<double>::slice(y, n)};
          OutputVector<double> out = OutputVector<double>::over(r, n);
          c.kernel(ops, n, out);
          ASSERT_EQ(out.data(), r);
          EXPECT_EQ(std::memcmp(r, expected.data(), n * sizeof(double)), 0)
              << (c.add ? "add" : "multiply") << " n=" << n << " skew=" << skew << " where=" << where;
        }
      }
    }
  }
}

// An output overlapping an operand only in part keeps the single forward
// stream: each position reads its operands before any later write.
TEST(AddMultiply, OutputShiftedBackOverTheOperandRunsForward) {
  const std::size_t n = 10000;
  std::vector<double> buf = random_values<double>(n + 8, 21);
  std::vector<double> ys = random_values<double>(n, 22);
  std::vector<double> expected(n);
  for (std::size_t i = 0; i < n; ++i) expected[i] = buf[8 + i] + ys[i];
  SliceOrScalar<double> ops[2] = {SliceOrScalar<double>::slice(buf.data() + 8, n), SliceOrScalar<double>::slice(ys.data(), n)};
  OutputVector<double> out = OutputVector<double>::over(buf.data(), n);
  add_kernel_float64(ops, n, out);
  EXPECT_EQ(std::memcmp(buf.data(), expected.data(), n * sizeof(double)), 0);
}

}  // namespace
}  // namespace tembrolix

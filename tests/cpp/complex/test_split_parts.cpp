// The split-parts drivers of complex sin, cos, sinh, cosh, log, exp and
// power, and the kernel frame variants they and the other kernels use: the
// special values, the recomputed elements, chunking, broadcast operands and
// the NaN flag.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "complex/complex_core.hpp"
#include "complex/split_parts.hpp"
#include "slice/exp_log.hpp"
#include "slice/power.hpp"

namespace tembrolix {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class T>
bool same(T a, T b) {
  if (a != a && b != b) return true;
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T>
bool same(std::complex<T> a, std::complex<T> b) {
  return same(a.real(), b.real()) && same(a.imag(), b.imag());
}

template <class T>
bool same(std::complex<T> a, ComplexParts<T> b) {
  return same(a, stored(b));
}

template <class C>
using Driver = bool (*)(const SliceOrScalar<C>*, std::size_t, OutputVector<C>&);

template <class C>
struct Result {
  std::vector<C> values;
  bool flag;
};

template <class C>
Result<C> run(Driver<C> driver, const std::vector<C>& z) {
  OutputVector<C> out;
  const SliceOrScalar<C> op = SliceOrScalar<C>::slice(z.data(), z.size());
  const bool flag = driver(&op, z.size(), out);
  return {std::vector<C>(out.begin(), out.end()), flag};
}

template <class C>
Result<C> run(Driver<C> driver, const std::vector<C>& z, const std::vector<C>& w) {
  OutputVector<C> out;
  const SliceOrScalar<C> ops[2] = {SliceOrScalar<C>::slice(z.data(), z.size()),
                                   SliceOrScalar<C>::slice(w.data(), w.size())};
  const bool flag = driver(ops, z.size(), out);
  return {std::vector<C>(out.begin(), out.end()), flag};
}

template <class C>
C one(Driver<C> driver, C z) {
  return run(driver, std::vector<C>{z}).values[0];
}

complex128 pw(complex128 z, complex128 w) {
  return run(power_complex_driver_complex128, std::vector<complex128>{z}, std::vector<complex128>{w}).values[0];
}

struct Case {
  Driver<complex128> driver;
  complex128 z;
  complex128 expected;
  bool flag;
};

TEST(SplitDrivers, SpecialValues) {
  const Case cases[] = {
      {sinh_complex_driver_complex128, {0, inf}, {0, nan}, false},
      {sinh_complex_driver_complex128, {inf, 0}, {inf, 0}, true},
      {sinh_complex_driver_complex128, {-0.0, 2}, {-0.0, sin_cos_scalar(2.0).sin}, true},
      {cosh_complex_driver_complex128, {0, 0}, {1, 0}, true},
      {cosh_complex_driver_complex128, {-0.0, 0}, {1, -0.0}, true},
      {cosh_complex_driver_complex128, {inf, 0}, {inf, 0}, true},
      {cosh_complex_driver_complex128, {0, inf}, {nan, 0}, false},
      {sin_complex_driver_complex128, {-0.0, 0}, {-0.0, 0}, true},
      {sin_complex_driver_complex128, {inf, 0}, {nan, 0}, false},
      {sin_complex_driver_complex128, {3, 0}, {sin_cos_scalar(3.0).sin, 0}, true},
      {cos_complex_driver_complex128, {0, 0}, {1, -0.0}, true},
      {cos_complex_driver_complex128, {-0.0, 0}, {1, 0}, true},
      {cos_complex_driver_complex128, {0, -0.0}, {1, 0}, true},
      {exp_complex_driver_complex128, {0, 0}, {1, 0}, true},
      {exp_complex_driver_complex128, {-3, 0}, {exp_core(-3.0), 0}, true},
      {exp_complex_driver_complex128, {nan, 0}, {nan, 0}, true},
      {log_complex_driver_complex128, {0, 0}, {-inf, 0}, true},
      {log_complex_driver_complex128, {-0.0, -0.0}, {-inf, -3.141592653589793}, true},
      {log_complex_driver_complex128, {-1, 0}, {0, 3.141592653589793}, true},
      {log_complex_driver_complex128, {1, 0}, {0, 0}, true},
  };
  for (const Case& c : cases) {
    const Result<complex128> r = run(c.driver, std::vector<complex128>{c.z});
    EXPECT_TRUE(same(r.values[0], c.expected)) << c.z << " gave " << r.values[0];
    EXPECT_EQ(r.flag, c.flag) << c.z;
  }
}

TEST(SplitDrivers, SineOfRealArgumentHasZeroImaginaryPart) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-50, 50);
  for (int i = 0; i < 200; ++i) {
    const double x = u(rng);
    EXPECT_TRUE(same(one(sin_complex_driver_complex128, {x, 0}).imag(), 0.0));
    EXPECT_TRUE(same(one(exp_complex_driver_complex128, {x, 0}).imag(), 0.0));
  }
}

TEST(SplitDrivers, RecomputedElementsEqualTheScalarRoutines) {
  const complex128 logs[] = {{0, 0}, {1e-300, 1e-300}, {nan, 0}, {1.5e308, 1.5e308}, {inf, nan}, {-inf, 2}};
  for (complex128 z : logs)
    EXPECT_TRUE(same(one(log_complex_driver_complex128, z), complex_log(z.real(), z.imag()))) << z;
  const complex128 exps[] = {{710, 1}, {-inf, inf}, {711, 1.5}, {inf, nan}, {1000, 0}};
  for (complex128 z : exps)
    EXPECT_TRUE(same(one(exp_complex_driver_complex128, z), complex_exp(z.real(), z.imag()))) << z;
  // Branches of the log: log1p inside 0.5 < |z| < 2, log outside.
  EXPECT_EQ(one(log_complex_driver_complex128, {1.5, 0}).real(), 0.5 * log1p_core(1.25));
  EXPECT_EQ(one(log_complex_driver_complex128, {2, 0}).real(), log_core(2.0));
  EXPECT_EQ(one(log_complex_driver_complex128, {0.5, 0}).real(), log_core(0.5));
  const complex64 tiny32 = one(log_complex_driver_complex64, complex64(1e-35f, 1e-35f));
  EXPECT_TRUE(same(tiny32, complex_log(1e-35f, 1e-35f)));
}

TEST(SplitDrivers, OverflowingIntermediatesWithFiniteResults) {
  // sinh and cosh of 711 overflow; times cos 1.5 they do not.
  const complex128 s = one(sinh_complex_driver_complex128, {711, 1.5});
  EXPECT_NEAR(s.real(), 2.1478033373565022e307, 2 * 2e291);
  EXPECT_EQ(s.imag(), inf);
  EXPECT_NEAR(one(sinh_complex_driver_complex128, {712, 1.5}).real(), 5.838334783039872e307, 2 * 2e292);
  EXPECT_NEAR(one(sinh_complex_driver_complex128, {-712, 1.5}).real(), -5.838334783039872e307, 2 * 2e292);
  EXPECT_NEAR(one(cosh_complex_driver_complex128, {-711, 1.5}).real(), 2.1478033373565022e307, 2 * 2e291);
  EXPECT_NEAR(one(cosh_complex_driver_complex128, {-711, 3.1}).imag(), -1.2625193453827443e307, 2 * 2e291);
  // cos(x + iy) = cosh y cos x - i sinh y sin x; sin(x + iy) = cosh y sin x + i sinh y cos x.
  EXPECT_NEAR(one(cos_complex_driver_complex128, {1.5, -711}).real(), 2.1478033373565022e307, 2 * 2e291);
  EXPECT_NEAR(one(sin_complex_driver_complex128, {1.5, 711}).imag(), 2.1478033373565022e307, 2 * 2e291);
  EXPECT_NEAR(one(exp_complex_driver_complex128, {711, 1.5}).real(), 4.2956066747130044e307, 2e292);
  const complex64 e32 = one(exp_complex_driver_complex64, complex64(89.5f, 1.5f));
  EXPECT_NEAR(e32.real(), 5.236e37f, 1e34f);
  const complex64 s32 = one(sinh_complex_driver_complex64, complex64(89.5f, 1.5f));
  EXPECT_NEAR(s32.real(), 2.618e37f, 1e34f);
  // Beyond the exponent clamp, cosh a sin b with a tiny b.
  const complex128 far = one(sinh_complex_driver_complex128, {-1200, 1e-300});
  EXPECT_EQ(far.real(), -inf);
  EXPECT_NEAR(far.imag(), 7.117841095614727e220, 3e205);
  EXPECT_NEAR(one(cos_complex_driver_complex128, {1e-300, 1200}).imag(), -7.117841095614727e220, 3e205);
  EXPECT_NEAR(one(sinh_complex_driver_complex64, complex64(-160.0f, 1e-35f)).imag(), 1.5349248e34f, 1e28f);
  // Finite elements beside them keep the bits of the plain products.
  const Result<complex128> r = run(sinh_complex_driver_complex128, std::vector<complex128>{{700, 1.5}, {711, 1.5}});
  EXPECT_TRUE(same(r.values[0], one(sinh_complex_driver_complex128, {700, 1.5})));
}

TEST(SplitDrivers, ChunksBroadcastAndAppending) {
  const Driver<complex128> drivers[] = {sin_complex_driver_complex128,  cos_complex_driver_complex128,
                                        sinh_complex_driver_complex128, cosh_complex_driver_complex128,
                                        log_complex_driver_complex128,  exp_complex_driver_complex128};
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-20, 20);
  std::vector<complex128> z(5000);
  for (complex128& v : z) v = {u(rng), u(rng)};
  z[4500] = {0, inf};  // a NaN result in the second chunk only (not for log and exp)
  for (Driver<complex128> d : drivers) {
    const Result<complex128> whole = run(d, z);
    OutputVector<complex128> parts;
    parts.push_back({7, 7});
    const SliceOrScalar<complex128> a = SliceOrScalar<complex128>::slice(z.data(), 4096);
    const SliceOrScalar<complex128> b = SliceOrScalar<complex128>::slice(z.data() + 4096, 904);
    const bool fa = d(&a, 4096, parts);
    const bool fb = d(&b, 904, parts);
    ASSERT_EQ(parts.size(), 5001u);
    EXPECT_TRUE(same(parts[0], complex128(7, 7)));
    EXPECT_TRUE(fa);
    EXPECT_EQ(whole.flag, fb);
    for (std::size_t i = 0; i < z.size(); ++i) ASSERT_TRUE(same(whole.values[i], parts[i + 1])) << i;
    // A broadcast value equals a slice of copies.
    const SliceOrScalar<complex128> v = SliceOrScalar<complex128>::scalar(z[17]);
    OutputVector<complex128> out;
    EXPECT_TRUE(d(&v, 3, out));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(out[i], whole.values[17]));
    // count 0 appends nothing.
    OutputVector<complex128> empty;
    EXPECT_TRUE(d(&v, 0, empty));
    EXPECT_EQ(empty.size(), 0u);
  }
}

TEST(ComplexPower, SpecialValues) {
  struct PowerCase {
    complex128 z, w, expected;
  };
  const PowerCase cases[] = {
      {{0, 0}, {0, 0}, {1, 0}},
      {{nan, nan}, {0, -0.0}, {1, 0}},
      {{inf, inf}, {-0.0, 0}, {1, 0}},
      {{0, 0}, {1, 5}, {0, 0}},
      {{-0.0, -0.0}, {2, 0}, {0, 0}},
      {{0, 0}, {-1, 0}, {inf, 0}},
      {{-0.0, 0}, {-1, 0}, {-inf, 0}},
      {{-0.0, 0}, {-2, 0}, {inf, 0}},
      {{-2, 0}, {3, 0}, {-8, 0}},
      {{2, 0}, {0.5, 0}, {power_element_float64(2, 0.5), 0}},
      {{1, 0}, {nan, 0}, {1, 0}},
      {{-1, 0}, {inf, 0}, {1, 0}},
  };
  for (const PowerCase& c : cases) EXPECT_TRUE(same(pw(c.z, c.w), c.expected)) << c.z << "^" << c.w;
  const complex128 cube = pw({-8, 0}, {1.0 / 3, 0});
  EXPECT_NEAR(cube.real(), 1, 1e-15);
  EXPECT_NEAR(cube.imag(), 1.7320508075688772, 1e-15);
  // No redo: the split result stands, with sin(~pi) as imaginary part.
  const complex128 i2 = pw({0, 1}, {2, 0});
  EXPECT_EQ(i2.real(), -1);
  EXPECT_NE(i2.imag(), 0);
  EXPECT_NEAR(i2.imag(), 1.2246467991473532e-16, 1e-31);
  // Tiny bases take the scalar route.
  const ComplexParts<double> l = complex_log(1e-300, 1e-300);
  EXPECT_TRUE(same(pw({1e-300, 1e-300}, {2, 0}), complex_exp(2 * l.re - 0 * l.im, 2 * l.im + 0 * l.re)));
}

TEST(ComplexPower, OperandCasesAndFlag) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(-3, 3);
  std::vector<complex128> z(300), w(300);
  for (std::size_t i = 0; i < z.size(); ++i) {
    z[i] = {u(rng), u(rng)};
    w[i] = {u(rng), u(rng)};
  }
  const std::vector<complex128> zc(300, z[5]), wc(300, w[7]);
  const Result<complex128> a = run(power_complex_driver_complex128, zc, w);
  const Result<complex128> b = run(power_complex_driver_complex128, z, wc);
  const Result<complex128> c = run(power_complex_driver_complex128, zc, wc);
  const SliceOrScalar<complex128> sz = SliceOrScalar<complex128>::scalar(z[5]);
  const SliceOrScalar<complex128> sw = SliceOrScalar<complex128>::scalar(w[7]);
  const SliceOrScalar<complex128> lz = SliceOrScalar<complex128>::slice(z.data(), 300);
  const SliceOrScalar<complex128> lw = SliceOrScalar<complex128>::slice(w.data(), 300);
  const SliceOrScalar<complex128> ops[3][2] = {{sz, lw}, {lz, sw}, {sz, sw}};
  const Result<complex128>* expected[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    OutputVector<complex128> out;
    EXPECT_TRUE(power_kernel_complex128(nullptr, ops[k], 300, out));
    for (std::size_t i = 0; i < 300; ++i) ASSERT_TRUE(same(out[i], expected[k]->values[i])) << k << " " << i;
  }
  // A NaN part in either operand excuses its position; none elsewhere.
  EXPECT_TRUE(run(power_complex_driver_complex128, {{nan, 1}}, {{2, 1}}).flag);
  EXPECT_TRUE(run(power_complex_driver_complex128, {{2, 1}}, {{1, nan}}).flag);
  EXPECT_FALSE(run(power_complex_driver_complex128, {{inf, 1}}, {{0.5, 1}}).flag);
}

// ---------------------------------------------------------------------------
// Frame variants.

double halve(double x) { return x * 0.5; }

TEST(KernelFrame, UnaryAndBinaryFrames) {
  const double x[4] = {1, nan, inf, 2};
  const SliceOrScalar<double> op = SliceOrScalar<double>::slice(x, 4);
  OutputVector<double> out;
  out.push_back(9);
  int calls = 0;
  EXPECT_TRUE(unary_frame(&op, 0, out, [&calls](double v) { ++calls; return v; }));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(out.size(), 1u);
  // A NaN result at a NaN input keeps the flag; inf - inf at position 2 does not.
  EXPECT_TRUE(unary_frame(&op, 4, out, halve));
  EXPECT_FALSE(unary_frame(&op, 4, out, [](double v) { return v - v; }));
  EXPECT_TRUE(unary_frame_without_rescan(&op, 4, out, [](double v) { return v - v; }));
  EXPECT_EQ(out.size(), 13u);
  EXPECT_EQ(out[0], 9);
  const SliceOrScalar<double> two[2] = {op, SliceOrScalar<double>::scalar(nan)};
  EXPECT_TRUE(binary_frame(two, 4, out, [](double a, double b) { return a * b; }));
  const SliceOrScalar<double> three[2] = {op, SliceOrScalar<double>::scalar(0)};
  EXPECT_FALSE(binary_frame(three, 4, out, [](double a, double b) { return a * b; }));
  EXPECT_TRUE(binary_frame_without_rescan(three, 4, out, [](double a, double b) { return a * b; }));
}

TEST(KernelFrame, EnvironmentAndComplexNaN) {
  struct Shift {
    double by;
  };
  const Shift env{2};
  const double x[2] = {1, 3};
  const SliceOrScalar<double> op = SliceOrScalar<double>::slice(x, 2);
  OutputVector<double> out;
  EXPECT_TRUE(unary_frame_with_environment<Shift>(&env, &op, 2, out, [](const Shift& s, double v) { return v + s.by; }));
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(out[1], 5);
  // A complex value is NaN when either part is; a broadcast NaN result from a
  // value without NaN parts is false for every count.
  const SliceOrScalar<complex128> c = SliceOrScalar<complex128>::scalar({1, 0});
  OutputVector<complex128> cout;
  for (std::size_t n : {1, 2, 5})
    EXPECT_FALSE(unary_frame(&c, n, cout, [](complex128 z) { return complex128(z.real(), nan); }));
  const SliceOrScalar<complex128> d = SliceOrScalar<complex128>::scalar({1, nan});
  EXPECT_TRUE(unary_frame(&d, 3, cout, [](complex128 z) { return complex128(nan, z.real()); }));
}

}  // namespace
}  // namespace tembrolix

// Real binomial coefficient: the real log-gamma that its gamma form uses
// gives the bits of the complex log-gamma at (x, +0); the kernels' batched
// products and log-gamma forms give the bits of the one-position function.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "complex/complex_gamma.hpp"
#include "complex/complex_gamma_core.hpp"
#include "transcendental/binomial.hpp"

using namespace tembrolix;

namespace {

template <class T>
std::vector<T> hard_arguments() {
  std::vector<T> x;
  std::mt19937_64 rng(12);
  std::uniform_real_distribution<double> wide(-60, 60);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 200000; ++i) x.push_back(static_cast<T>(wide(rng)));
  for (int i = 0; i < 20000; ++i) {
    const double n = std::floor(wide(rng));
    const double d = std::pow(10.0, -16 * unit(rng));
    x.push_back(static_cast<T>(n + d));
    x.push_back(static_cast<T>(n - d));
    x.push_back(static_cast<T>(n + 0.5 + d * 0.5));
    x.push_back(static_cast<T>(n + 0.25 - d * 0.25));
    x.push_back(static_cast<T>(std::pow(10.0, 300 * (2 * unit(rng) - 1))));
    x.push_back(static_cast<T>(-std::pow(10.0, 15 * unit(rng)) - 0.5));
  }
  for (double v : {0.1, 0.09999999999999999, 7.0, 6.999999999999999, 0.5, 2.0, 1.0, 0.0, -0.0, -3.0, 1e-300, -1e-300,
                   5e-324, -5e-324, 1e308, -0.5, 2.5, 0.6, 1.9, 1.1}) {
    x.push_back(static_cast<T>(v));
    x.push_back(std::nextafter(static_cast<T>(v), T(1)));
    x.push_back(std::nextafter(static_cast<T>(v), T(-1)));
  }
  for (T v : {std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
              std::numeric_limits<T>::quiet_NaN()})
    x.push_back(v);
  return x;
}

template <class T>
auto bits(T v) {
  return std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(v);
}

// Equal bits, or both NaN.
template <class T>
bool same(T a, T b) {
  return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b);
}

template <class T>
void check_real_loggamma() {
  int failures = 0;
  for (T x : hard_arguments<T>()) {
    const ComplexParts<T> want = complex_loggamma(x, T(0));
    const ComplexParts<T> got = loggamma_detail::loggamma_real(x);
    if (!(same(got.re, want.re) && same(got.im, want.im)) && ++failures <= 5)
      ADD_FAILURE() << "x = " << x << ": (" << got.re << ", " << got.im << ") against (" << want.re << ", "
                    << want.im << ")";
  }
  EXPECT_EQ(failures, 0);
}

TEST(RealLogGamma, BitsOfTheComplexLogGamma) {
  check_real_loggamma<double>();
  check_real_loggamma<float>();
}

template <class T>
using Kernel = bool (*)(const void*, const SliceOrScalar<T>*, std::size_t, OutputVector<T>&);

template <class T>
void check_kernel_against_scalar(Kernel<T> kernel, T (*scalar)(T, T)) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> nd(-40, 80);
  std::uniform_real_distribution<double> kd(-6, 40);
  std::vector<T> n, k;
  for (int i = 0; i < 5000; ++i) {
    const bool integral = i % 3 != 0;
    const double a = nd(rng);
    const double b = kd(rng);
    n.push_back(static_cast<T>(integral ? std::floor(a) : a));
    k.push_back(static_cast<T>(integral ? std::floor(std::fabs(b)) : b));
  }
  // Among them: imaginary parts beyond the fast cosine's range (n = -500000.5,
  // k = 2.5), overflowing products, the large non-integral n of the product
  // form, an infinite n.
  for (T v : {T(1e7) + T(0.5), T(-3000.25), T(-500000.5), std::numeric_limits<T>::infinity(), T(1022), T(126)}) {
    for (T kv : {T(0), T(1), T(2), T(3), T(63), T(511), T(2.5), T(-0.5)}) {
      n.push_back(v);
      k.push_back(kv);
    }
  }
  OutputVector<T> out;
  const SliceOrScalar<T> operands[2] = {SliceOrScalar<T>::slice(n.data(), n.size()),
                                        SliceOrScalar<T>::slice(k.data(), k.size())};
  kernel(nullptr, operands, n.size(), out);
  ASSERT_EQ(out.size(), n.size());
  int failures = 0;
  for (std::size_t i = 0; i < n.size(); ++i) {
    const T want = scalar(n[i], k[i]);
    const T got = out.begin()[i];
    if (!same(got, want) && ++failures <= 5)
      ADD_FAILURE() << "C(" << n[i] << ", " << k[i] << "): " << got << " against " << want;
  }
  EXPECT_EQ(failures, 0);
}

TEST(BinomKernels, BatchedPositionsGiveTheScalarBits) {
  check_kernel_against_scalar<double>(binom_kernel_float64, binom_scalar_float64);
  check_kernel_against_scalar<float>(binom_kernel_float32, binom_scalar_float32);
}

TEST(BinomKernels, InfiniteNIntegralK) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(binom_scalar_float64(inf, 0), 1.0);
  EXPECT_EQ(binom_scalar_float64(inf, 3), inf);
  std::vector<double> n{inf, inf, 5}, k{0, 3, 2};
  OutputVector<double> out;
  const SliceOrScalar<double> operands[2] = {SliceOrScalar<double>::slice(n.data(), 3),
                                             SliceOrScalar<double>::slice(k.data(), 3)};
  binom_kernel_float64(nullptr, operands, 3, out);
  EXPECT_EQ(out.begin()[0], 1.0);
  EXPECT_EQ(out.begin()[1], inf);
  EXPECT_EQ(out.begin()[2], 10.0);
}

}  // namespace

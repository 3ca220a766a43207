// The loggamma kernels run the positions of a block by path in vector lanes;
// every result must have the bits of the one-position complex_loggamma, on
// random points and on the hard places of each path: the poles and the
// points just off them, the negative real axis from both sides, the path
// thresholds (Re z = 0.1, 7; |Im z| = 7), tiny and huge parts, moduli that
// overflow, and infinite and NaN parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "complex/complex_gamma.hpp"

namespace tembrolix {
namespace {

template <class T>
auto bits(T v) {
  return std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(v);
}

template <class T>
std::vector<std::complex<T>> hard_points() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double huge = std::numeric_limits<T>::max();
  std::mt19937_64 rng(1206);
  std::uniform_real_distribution<double> wide(-30, 30);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<std::complex<double>> z;
  for (int i = 0; i < 200000; ++i) z.emplace_back(wide(rng), wide(rng));
  for (int i = 0; i < 40000; ++i) {
    const double n = std::floor(wide(rng));
    const double d = std::pow(10.0, -18 * unit(rng));
    const double tiny = std::pow(10.0, -320 * unit(rng));
    const double sign = unit(rng) < 0.5 ? -1 : 1;
    // Just off the poles and the negative axis, on both sides of it.
    z.emplace_back(n, sign * tiny);
    z.emplace_back(n + d, sign * d);
    z.emplace_back(n - d, sign * tiny);
    z.emplace_back(n + 0.5, sign * d);
    z.emplace_back(n + d, sign * 0.0);
    // Tiny and huge parts, moduli beyond the largest value.
    z.emplace_back(sign * tiny, unit(rng) < 0.5 ? tiny : -tiny);
    z.emplace_back(sign * std::pow(10.0, 308.25 * unit(rng)), wide(rng));
    z.emplace_back(wide(rng), sign * std::pow(10.0, 308.25 * unit(rng)));
    z.emplace_back(sign * huge * (0.5 + 0.5 * unit(rng)), huge * (0.5 + 0.5 * unit(rng)));
    z.emplace_back(sign * std::pow(10.0, 300 + 8.25 * unit(rng)), sign * huge * (0.5 + 0.5 * unit(rng)));
    // A modulus just past the largest value beside a part whose products
    // with ln|z| stay finite.
    const double beside = std::pow(10.0, 301 + 4 * unit(rng)) * (sizeof(T) == 8 ? 1 : 0x1p-896);
    z.emplace_back(sign * beside, huge);
    z.emplace_back(huge, sign * beside);
    z.emplace_back(-std::pow(10.0, 17 * unit(rng)) - 0.5, sign * d);
    // The path thresholds.
    z.emplace_back(0.1 + (unit(rng) - 0.5) * 1e-6, 7 + (unit(rng) - 0.5) * 1e-6);
    z.emplace_back(7 + (unit(rng) - 0.5) * 1e-6, sign * 7 * unit(rng));
    z.emplace_back(-6 + (unit(rng) - 0.5) * 1e-6, sign * (7 + (unit(rng) - 0.5) * 1e-6));
  }
  const double specials[] = {0.0, -0.0, 1.0, -1.0, 2.0, -3.0, 0.1, 7.0, -6.0, 0.5, -0.5, 1e-300,
                             -1e-300, 5e-324, -5e-324, huge, -huge, inf, -inf, nan, -nan};
  for (double a : specials)
    for (double b : specials) z.emplace_back(a, b);
  std::vector<std::complex<T>> out;
  for (const auto& v : z) out.emplace_back(static_cast<T>(v.real()), static_cast<T>(v.imag()));
  // Shuffled, so that every block mixes the paths.
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

template <class T>
using Kernel = bool (*)(const void*, const SliceOrScalar<std::complex<T>>*, std::size_t,
                        OutputVector<std::complex<T>>&);

template <class T>
int mismatches(const std::vector<std::complex<T>>& z, const std::complex<T>* got, std::size_t offset) {
  int failures = 0;
  for (std::size_t i = 0; i < z.size(); ++i) {
    const ComplexParts<T> want = complex_loggamma(z[i].real(), z[i].imag());
    const std::complex<T> g = got[offset + i];
    if ((bits(g.real()) != bits(want.re) || bits(g.imag()) != bits(want.im)) && ++failures <= 5)
      ADD_FAILURE() << "loggamma(" << z[i].real() << ", " << z[i].imag() << "): (" << g.real() << ", "
                    << g.imag() << ") against (" << want.re << ", " << want.im << ")";
  }
  return failures;
}

template <class T>
void check_kernel(Kernel<T> kernel) {
  const std::vector<std::complex<T>> z = hard_points<T>();
  // In chunks of the inner loops' size and one odd length.
  for (std::size_t chunk : {std::size_t{4096}, std::size_t{1001}}) {
    OutputVector<std::complex<T>> out;
    for (std::size_t start = 0; start < z.size(); start += chunk) {
      const std::size_t n = z.size() - start < chunk ? z.size() - start : chunk;
      const SliceOrScalar<std::complex<T>> operand = SliceOrScalar<std::complex<T>>::slice(z.data() + start, n);
      kernel(nullptr, &operand, n, out);
    }
    ASSERT_EQ(out.size(), z.size());
    EXPECT_EQ(mismatches(z, out.begin(), 0), 0) << "chunks of " << chunk;
  }
  // A scalar operand stands for every position.
  for (std::size_t i = 0; i < z.size(); i += 9973) {
    OutputVector<std::complex<T>> out;
    const SliceOrScalar<std::complex<T>> operand = SliceOrScalar<std::complex<T>>::scalar(z[i]);
    kernel(nullptr, &operand, 3, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(mismatches(std::vector<std::complex<T>>(3, z[i]), out.begin(), 0), 0);
  }
}

TEST(LoggammaKernels, LanesGiveTheBitsOfTheScalarFunction) {
  check_kernel<double>(loggamma_kernel_complex128);
  check_kernel<float>(loggamma_kernel_complex64);
}

}  // namespace
}  // namespace tembrolix

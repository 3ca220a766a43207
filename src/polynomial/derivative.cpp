// polyder: out[j] = c[j+1] * k with k = 1, 2, 3, ... counted by repeated
// addition in the element type. The count therefore saturates where k + 1
// rounds back to k (2048 in float16, 2^24 in float32, 2^53 in float64), and
// every later coefficient is multiplied by that value.
#include "polynomial/half_arithmetic.hpp"
#include "polynomial/polynomial.hpp"

namespace tembrolix {
namespace {

template <class T>
std::vector<T> polyder_real(std::span<const T> c) {
  std::vector<T> out;
  if (c.size() <= 1) return out;
  out.resize(c.size() - 1);
  T k = 0;
  for (std::size_t j = 0; j + 1 < c.size(); ++j) {
    k = k + T(1);
    out[j] = c[j + 1] * k;
  }
  return out;
}

}  // namespace

std::vector<float16> polyder_kernel_float16(std::span<const float16> c) {
  std::vector<float16> out;
  if (c.size() <= 1) return out;
  out.resize(c.size() - 1);
  float16 k = 0;
  for (std::size_t j = 0; j + 1 < c.size(); ++j) {
    k = half::add(k, float16(1));
    out[j] = half::mul(c[j + 1], k);
  }
  return out;
}

std::vector<float> polyder_kernel_float32(std::span<const float> c) { return polyder_real(c); }

std::vector<double> polyder_kernel_float64(std::span<const double> c) { return polyder_real(c); }

// The multiplier is the complex (k, 0) and the product the full textbook one,
// so an infinite part of c[j+1] meets the zero imaginary part of k and makes
// the other part of the result NaN.
std::vector<complex128> polyder_kernel_complex128(std::span<const complex128> c) {
  std::vector<complex128> out;
  if (c.size() <= 1) return out;
  out.resize(c.size() - 1);
  double k_re = 0.0;
  double k_im = 0.0;
  for (std::size_t j = 0; j + 1 < c.size(); ++j) {
    k_re = k_re + 1.0;
    k_im = k_im + 0.0;
    const double a_re = c[j + 1].real();
    const double a_im = c[j + 1].imag();
    out[j] = complex128(a_re * k_re - a_im * k_im, a_im * k_re + a_re * k_im);
  }
  return out;
}

}  // namespace tembrolix

// The complex residue, in the arithmetic of the part type throughout:
//
//   o = |y|^2, q = x conj(y) / o, formed without scaling (o may overflow or
//   underflow, which gives NaN parts rather than a wrong number);
//   n = q with each part rounded to the nearest integer, halves down;
//   p = n y; when p equals x under the complex tolerant equality, +0 + 0i;
//   otherwise x - y complex_floor(q), the products rounded before the
//   differences.
#include "tolerant/remainder_complex.hpp"

#include <cmath>

#include "slice/tolerant_compare.hpp"
#include "slice/tolerant_floor.hpp"

namespace tembrolix {

namespace {

// The integer nearest to q, an exact half rounded down.
template <class T>
inline T nearest_half_down(T q) {
  const T f = std::floor(q);
  return T(q - f) > T(0.5) ? T(f + T(1)) : f;
}

template <bool Exact, class T>
inline std::complex<T> residue(T ct, T yr, T yi, T xr, T xi) {
  if (yr == 0 && yi == 0) return {xr, xi};
  const T o = T(yr * yr) + T(yi * yi);
  const T qr = T(T(yr * xr) + T(yi * xi)) / o;
  const T qi = T(T(yr * xi) - T(yi * xr)) / o;
  const T nr = nearest_half_down(qr);
  const T ni = nearest_half_down(qi);
  const T pr = T(yr * nr) - T(yi * ni);
  const T pi = T(yi * nr) + T(yr * ni);
  const bool multiple = Exact ? (pr == xr && pi == xi) : complex_tolerant_eq(pr, pi, xr, xi, ct);
  if (multiple) return {T(0), T(0)};
  const ComplexFloor<T> f = complex_floor<Exact>(qr, qi, ct);
  return {T(xr - T(T(yr * f.re) - T(yi * f.im))), T(xi - T(T(yr * f.im) + T(yi * f.re)))};
}

}  // namespace

complex128 complex_residue_complex128(double ct, double yr, double yi, double xr, double xi) {
  return residue<false>(ct, yr, yi, xr, xi);
}

complex64 complex_residue_complex64(double ct, float yr, float yi, float xr, float xi) {
  return residue<false>(static_cast<float>(ct), yr, yi, xr, xi);
}

complex128 complex_residue_exact_complex128(double yr, double yi, double xr, double xi) {
  return residue<true>(0.0, yr, yi, xr, xi);
}

complex64 complex_residue_exact_complex64(float yr, float yi, float xr, float xi) {
  return residue<true>(0.0f, yr, yi, xr, xi);
}

}  // namespace tembrolix

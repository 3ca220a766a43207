// The complex gcd, in the arithmetic of the part type, every division a
// plain float division and rnd() rounding halves away from zero:
//
//   both imaginary parts zero: the real gcd;
//   T = maxNum(|x|, |y|), NaN + NaN i unless T is finite; X the operand of
//   larger modulus; eps = ct T;
//   Euclid from (u, v) = (x, y) while |v| > eps: the Gaussian integer q
//   nearest u / v, r = u - v q, which must be shorter than v;
//   g = u with parts at or below eps set to +0, turned by i into the first
//   quadrant (gr > 0, gi >= 0), at most three turns: a g that gets there in
//   none of them has a NaN part and gives NaN + NaN i;
//   the result is X / q for the Gaussian integer q nearest X / g, parts at or
//   below eps set to +0 — a divisor of X up to rounding.
//
// Squared moduli are formed without scaling: where they overflow or
// underflow the quotients are not usable and the result is NaN + NaN i.
#include <cmath>
#include <limits>

#include "tolerant/gcd.hpp"

namespace tembrolix {

namespace {

template <class T>
inline T round_half_away(T v) {
  const T t = std::trunc(v);
  const T step = v < 0 ? T(-1) : T(1);
  return std::fabs(T(v - t)) >= T(0.5) ? T(t + step) : t;
}

template <class T>
inline T modulus(T re, T im) {
  return std::hypot(re, im);
}

template <class T>
inline T zero_below(T v, T eps) {
  return std::fabs(v) <= eps ? T(0) : v;
}

template <bool Exact, class T>
std::complex<T> gaussian_gcd(double ct, std::complex<T> x, std::complex<T> y) {
  constexpr T nan = std::numeric_limits<T>::quiet_NaN();
  const std::complex<T> not_a_number(nan, nan);
  const T xr = x.real(), xi = x.imag(), yr = y.real(), yi = y.imag();
  if (xi == 0 && yi == 0) {
    T g;
    if constexpr (std::is_same_v<T, double>)
      g = Exact ? float_gcd_exact_float64(xr, yr) : float_gcd_float64(ct, xr, yr);
    else
      g = Exact ? float_gcd_exact_float32(xr, yr) : float_gcd_float32(ct, xr, yr);
    return {g, T(0)};
  }
  const T nx = modulus(xr, xi), ny = modulus(yr, yi);
  const T largest = nx != nx ? ny : (ny != ny ? nx : (nx > ny ? nx : ny));  // maxNum
  if (!std::isfinite(largest)) return not_a_number;
  const bool x_is_larger = nx >= ny;  // false for a NaN nx
  const T big_r = x_is_larger ? xr : yr;
  const T big_i = x_is_larger ? xi : yi;
  const T eps = Exact ? T(0) : T(static_cast<T>(ct) * largest);

  T ur = xr, ui = xi, vr = yr, vi = yi;
  for (T v_modulus = modulus(vr, vi); !(v_modulus <= eps);) {
    const T d = T(vr * vr) + T(vi * vi);
    const T qr = round_half_away(T(T(T(vr * ur) + T(vi * ui)) / d));
    const T qi = round_half_away(T(T(T(vr * ui) - T(vi * ur)) / d));
    const T rr = ur - T(T(vr * qr) - T(vi * qi));
    const T ri = ui - T(T(vr * qi) + T(vi * qr));
    const T r_modulus = modulus(rr, ri);
    if (!(r_modulus < v_modulus)) return not_a_number;
    ur = vr;
    ui = vi;
    vr = rr;
    vi = ri;
    v_modulus = r_modulus;
  }

  T gr = zero_below(ur, eps), gi = zero_below(ui, eps);
  if (gr == 0 && gi == 0) return {T(0), T(0)};
  for (int turn = 0; !(gr > 0 && gi >= 0); ++turn) {
    if (turn == 3) return not_a_number;
    const T turned = -gi;
    gi = gr;
    gr = turned;
  }

  const T dg = T(gr * gr) + T(gi * gi);
  const T qr = round_half_away(T(T(T(big_r * gr) + T(big_i * gi)) / dg));
  const T qi = round_half_away(T(T(T(big_i * gr) - T(big_r * gi)) / dg));
  const T e = T(qr * qr) + T(qi * qi);
  const T rr = T(T(big_r * qr) + T(big_i * qi)) / e;
  const T ri = T(T(big_i * qr) - T(big_r * qi)) / e;
  return {zero_below(rr, eps), zero_below(ri, eps)};
}

}  // namespace

complex128 complex_gcd_complex128(double ct, complex128 x, complex128 y) { return gaussian_gcd<false>(ct, x, y); }

complex128 complex_gcd_exact_complex128(complex128 x, complex128 y) { return gaussian_gcd<true>(0.0, x, y); }

complex64 complex_gcd_complex64(double ct, complex64 x, complex64 y) { return gaussian_gcd<false>(ct, x, y); }

complex64 complex_gcd_exact_complex64(complex64 x, complex64 y) { return gaussian_gcd<true>(0.0, x, y); }

}  // namespace tembrolix

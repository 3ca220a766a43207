// polyroots: the roots of c as the eigenvalues of its companion matrix.
//
// After trimming zero top coefficients, v_i = -c_i / c_n are the lower
// coefficients of the monic polynomial, negated; the companion matrix has v
// in its last column and ones on its subdiagonal, so its characteristic
// polynomial is c / c_n. It is real whenever every v_i is real, which halves
// the work and lets the real double-shift iteration run; complex v takes the
// complex Schur path.
//
// The eigenvalues are then polished by Newton's method on the polynomial
// itself. The double-shift iteration of the real path has a backward error
// that is small next to the balanced matrix, not next to each coefficient:
// the Schur form of a companion matrix whose roots spread over many orders
// of magnitude is far from normal, and a small root near another one can
// lose three or four digits to that, well beyond what the coefficients
// determine. Newton's step on the coefficients restores those digits, at
// O(n^2) against the iteration's O(n^3).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "polynomial/eigenvalues.hpp"
#include "polynomial/polynomial.hpp"

namespace tembrolix {
namespace {

// The division by the leading coefficient is not scaled: a c_n whose squared
// magnitude underflows or overflows gives infinite or NaN entries.
std::vector<complex128> companion_last_column(std::span<const complex128> c, std::size_t n) {
  bool real = true;
  for (std::size_t i = 0; i <= n; ++i) real = real && c[i].imag() == 0.0;
  std::vector<complex128> v(n);
  const double lead_re = c[n].real();
  const double lead_im = c[n].imag();
  if (real) {
    for (std::size_t i = 0; i < n; ++i) v[i] = complex128(-c[i].real() / lead_re, 0.0);
  } else {
    const double d = lead_re * lead_re + lead_im * lead_im;
    for (std::size_t i = 0; i < n; ++i) {
      const double re = c[i].real();
      const double im = c[i].imag();
      v[i] = complex128((-(im * lead_im) - re * lead_re) / d, (re * lead_im - im * lead_re) / d);
    }
  }
  return v;
}

template <class Matrix, class Value>
Matrix companion(const std::vector<complex128>& v, Value entry) {
  const auto n = static_cast<Eigen::Index>(v.size());
  Matrix m = Matrix::Zero(n, n);
  for (Eigen::Index j = 0; j + 1 < n; ++j) m(j + 1, j) = 1.0;
  for (Eigen::Index i = 0; i < n; ++i) m(i, n - 1) = entry(v[static_cast<std::size_t>(i)]);
  return m;
}

// p(z) = sum a_i z^i for |z| <= 1, by Horner's rule with its derivative;
// beyond the unit circle q(w) = w^n p(1/w) instead, whose powers of w = 1/z
// cannot overflow. `log_size` is ln |p(z)| (|z|^n |q(w)| beyond the
// circle), `step` the Newton correction p(z) / p'(z), and `clear` whether
// |p(z)| stands above the rounding error of its own evaluation: below that
// the step is noise, and the root as good as the coefficients allow.
template <class Z>
struct Evaluation {
  double log_size;
  Z step;
  bool clear;
};

// x z + c, written out: std::complex's product checks for NaN on the way,
// which costs more than the rest of a Horner step.
inline double times_plus(double x, double z, double c) { return x * z + c; }
inline complex128 times_plus(complex128 x, complex128 z, double c) {
  return {x.real() * z.real() - x.imag() * z.imag() + c, x.real() * z.imag() + x.imag() * z.real()};
}
inline complex128 times_plus(complex128 x, complex128 z, complex128 c) {
  return {x.real() * z.real() - x.imag() * z.imag() + c.real(), x.real() * z.imag() + x.imag() * z.real() + c.imag()};
}

// `size` holds |a_i|, for the bound on the rounding error.
template <class Z, class A>
Evaluation<Z> evaluate(std::span<const A> a, std::span<const double> size, Z z, bool outside) {
  const std::size_t n = a.size() - 1;
  const double unit = 8.0 * static_cast<double>(n) * 0x1p-53;
  Z p{}, dp{};
  double bound = 0.0;
  if (!outside) {
    const double r = std::abs(z);
    for (std::size_t i = a.size(); i-- > 0;) {
      dp = times_plus(dp, z, p);
      p = times_plus(p, z, a[i]);
      bound = bound * r + size[i];
    }
    return {std::log(std::abs(p)), p / dp, std::abs(p) > unit * bound};
  }
  // p'(z) = z^(n-1) (n q(w) - w q'(w)), so p / p' = z q / (n q - w q').
  const Z w = Z(1.0) / z;
  const double r = std::abs(w);
  for (std::size_t i = 0; i <= n; ++i) {
    dp = times_plus(dp, w, p);
    p = times_plus(p, w, a[i]);
    bound = bound * r + size[i];
  }
  return {std::log(std::abs(p)) + static_cast<double>(n) * std::log(std::abs(z)),
          z * p / (static_cast<double>(n) * p - w * dp), std::abs(p) > unit * bound};
}

// At most three Newton steps from z on the polynomial a, each taken only
// while |p| stands clear of its rounding error, the step shrinks it and
// stays within a tenth of the distance `room` to the nearest other root, so
// that no root is drawn to a neighbour (a multiple root's estimates stay as
// the iteration left them).
template <class Z, class A>
Z polish_root(std::span<const A> a, std::span<const double> size, Z z, double room) {
  const bool outside = std::abs(z) > 1.0;
  Evaluation<Z> at = evaluate(a, size, z, outside);
  for (int k = 0; k < 3 && at.clear; ++k) {
    const Z d = at.step;
    if (!std::isfinite(std::abs(d)) || !std::isfinite(at.log_size) || !(std::abs(d) <= 0.1 * room)) break;
    const Z next = z - d;
    const Evaluation<Z> after = evaluate(a, size, next, outside);
    if (!(after.log_size < at.log_size)) break;
    z = next;
    at = after;
  }
  return z;
}

// Polishes every root; real roots of real coefficients stay real.
template <class A>
void polish_roots(std::span<const A> a, std::vector<complex128>& roots) {
  const std::vector<complex128> found = roots;
  std::vector<double> size(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) size[i] = std::abs(a[i]);
  for (std::size_t k = 0; k < roots.size(); ++k) {
    // Squared distances (one root at most takes the square root).
    double room2 = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < found.size(); ++j) {
      if (j == k) continue;
      const double dx = found[j].real() - found[k].real(), dy = found[j].imag() - found[k].imag();
      room2 = std::min(room2, dx * dx + dy * dy);
    }
    const double room = std::sqrt(room2);
    if constexpr (std::is_same_v<A, double>) {
      if (found[k].imag() == 0.0) {
        roots[k] = complex128(polish_root<double, A>(a, size, found[k].real(), room), found[k].imag());
        continue;
      }
    }
    roots[k] = polish_root<complex128, A>(a, size, found[k], room);
  }
}

}  // namespace

std::optional<std::vector<complex128>> polyroots_core(std::span<const complex128> c) {
  // -0.0 counts as zero; a NaN part stops the trimming.
  std::size_t count = c.size();
  while (count > 0 && c[count - 1].real() == 0.0 && c[count - 1].imag() == 0.0) --count;
  if (count <= 1) return std::vector<complex128>{};
  const std::size_t n = count - 1;

  const std::vector<complex128> v = companion_last_column(c, n);
  // The QR iteration cannot converge on a matrix with an infinite or NaN
  // entry: a NaN never deflates and would run the iteration to its limit at
  // O(n^2) a sweep. Such a matrix is reported as not converging at once.
  bool real = true;
  for (const complex128& vi : v) {
    if (!std::isfinite(vi.real()) || !std::isfinite(vi.imag())) return std::nullopt;
    real = real && vi.imag() == 0.0;
  }
  const std::string what = "the " + std::to_string(n) + " x " + std::to_string(n) +
                           " companion matrix of polyroots and its work space";
  if (real) {
    std::optional<std::vector<complex128>> roots =
        naming_allocations(what.c_str(), bytes_for(bytes_for(n, n), sizeof(double)), [&] {
          Eigen::MatrixXd m = companion<Eigen::MatrixXd>(v, [](complex128 z) { return z.real(); });
          return eigenvalues_real(m);
        });
    if (roots) {
      // Real coefficients as they are; complex ones with a real ratio as
      // the monic polynomial of v.
      std::vector<double> a(n + 1);
      bool plain = true;
      for (std::size_t i = 0; i <= n; ++i) plain = plain && c[i].imag() == 0.0;
      for (std::size_t i = 0; i < n; ++i) a[i] = plain ? c[i].real() : -v[i].real();
      a[n] = plain ? c[n].real() : 1.0;
      polish_roots(std::span<const double>(a), *roots);
    }
    return roots;
  }
  std::optional<std::vector<complex128>> roots =
      naming_allocations(what.c_str(), bytes_for(bytes_for(n, n), sizeof(complex128)), [&] {
        Eigen::MatrixXcd m = companion<Eigen::MatrixXcd>(v, [](complex128 z) { return z; });
        return eigenvalues_complex(m);
      });
  if (roots) polish_roots(c.first(n + 1), *roots);
  return roots;
}

}  // namespace tembrolix

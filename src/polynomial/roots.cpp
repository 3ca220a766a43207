// polyroots: the roots of c as the eigenvalues of its companion matrix.
//
// After trimming zero top coefficients, v_i = -c_i / c_n are the lower
// coefficients of the monic polynomial, negated; the companion matrix has v
// in its last column and ones on its subdiagonal, so its characteristic
// polynomial is c / c_n. It is real whenever every v_i is real, which halves
// the work and lets the real double-shift iteration run; complex v takes the
// complex Schur path.
#include <cmath>
#include <string>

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
    return naming_allocations(what.c_str(), bytes_for(bytes_for(n, n), sizeof(double)), [&] {
      Eigen::MatrixXd m = companion<Eigen::MatrixXd>(v, [](complex128 z) { return z.real(); });
      return eigenvalues_real(m);
    });
  }
  return naming_allocations(what.c_str(), bytes_for(bytes_for(n, n), sizeof(complex128)), [&] {
    Eigen::MatrixXcd m = companion<Eigen::MatrixXcd>(v, [](complex128 z) { return z; });
    return eigenvalues_complex(m);
  });
}

}  // namespace tembrolix

// Eigenvalues of Hessenberg matrices.
//
// Balancing (Parlett and Reinsch, "Balancing a matrix for calculation of
// eigenvalues and eigenvectors", 1969) first: a diagonal similarity by powers
// of two, exact in floating point, that evens out the row and column norms.
// For companion matrices it is what keeps the roots of polynomials with
// widely spread coefficients accurate (Edelman and Murakami, "Polynomial
// roots from companion matrix eigenvalues", 1995). It keeps the Hessenberg
// form.
//
// Both paths first reverse the order of rows and columns, a similarity by
// the reversal permutation P. The QR iteration deflates at the bottom of the
// matrix; a companion matrix holds its coefficients in the last column,
// where the iteration meets the largest roots first and the small ones lose
// their relative accuracy to them. Reversed, the coefficients lie at the
// other end (NumPy turns its companion matrices the same way before LAPACK's
// solver), and roots of widely spread magnitudes come out accurate.
//
// The real path balances P h P, brings it back to Hessenberg form by
// Householder reflections and runs the Francis double-shift QR iteration of
// EISPACK's hqr (Martin, Peters and Wilkinson, "The QR algorithm for real
// Hessenberg matrices", 1970) for eigenvalues only: each sweep updates just
// the active window of the matrix, not the full Schur form, which is the bulk
// of the saving over a general Schur solver (Eigen's RealSchur always updates
// the whole quasi-triangular factor). From LAPACK's dlahqr it takes the use
// of one real shift twice, and exceptional shifts that touch no entry of the
// matrix; they break cycles after every ten iterations without deflation. A
// budget of 30 max(10, n) iterations in all reports non-convergence; so does
// a non-finite entry at the bottom of the window, since NaN never deflates.
//
// The complex path balances (P h P)^T, Hessenberg again, and hands it to
// Eigen's ComplexEigenSolver, whose Schur iteration stops after 30 n
// iterations and then reports non-convergence; its Hessenberg reduction is
// cheap on a matrix that is already Hessenberg (every reflection is the
// identity).
#include "polynomial/eigenvalues.hpp"

#include <algorithm>
#include <cmath>

namespace tembrolix {
namespace {

// Row and column 2-norms (diagonal included, as in LAPACK's dgebal since
// version 3.5) are brought within a factor of two of each other by powers of
// two. A non-finite norm stops the balancing (the
// iteration decides what such a matrix gives), and the cumulative factor of
// each index stays within 2^±512 so that no entry is pushed to overflow.
template <class Matrix>
void balance(Matrix& a) {
  const Eigen::Index n = a.rows();
  std::vector<double> scale(static_cast<std::size_t>(n), 1.0);
  constexpr double largest = 0x1p512;
  constexpr double smallest = 0x1p-512;
  for (int sweep = 0; sweep < 100; ++sweep) {
    bool changed = false;
    for (Eigen::Index i = 0; i < n; ++i) {
      double c = a.col(i).norm();
      double r = a.row(i).norm();
      if (!std::isfinite(c) || !std::isfinite(r)) return;
      if (c == 0.0 || r == 0.0) continue;
      const double s = c + r;
      // The factor stays within the range of the cumulative scale, which
      // also ends both loops where c or g has overflowed to infinity.
      double f = 1.0;
      double g = r / 2.0;
      while (c < g && f < largest) {
        f *= 2.0;
        c *= 4.0;
      }
      g = r * 2.0;
      while (c >= g && f > smallest) {
        f /= 2.0;
        c /= 4.0;
      }
      if ((c + r) / f >= 0.95 * s) continue;
      double& si = scale[static_cast<std::size_t>(i)];
      if (si * f > largest || si * f < smallest) continue;
      si *= f;
      a.row(i) *= 1.0 / f;
      a.col(i) *= f;
      changed = true;
    }
    if (!changed) break;
  }
}

// Replaces h by its transpose reversed in both directions, (P h P)^T with P
// the reversal permutation: the same eigenvalues, and upper Hessenberg again.
template <class Matrix>
void reverse_transpose(Matrix& h) {
  const Eigen::Index n = h.rows();
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index j = 0; i + j < n - 1; ++j) std::swap(h(i, j), h(n - 1 - j, n - 1 - i));
}

}  // namespace

std::optional<std::vector<complex128>> eigenvalues_real(Eigen::MatrixXd& h) {
  const int n = static_cast<int>(h.rows());
  std::vector<complex128> ev(static_cast<std::size_t>(n));
  if (n == 0) return ev;
  {
    // The reversed matrix P h P (same eigenvalues), balanced, and brought
    // back to Hessenberg form by Householder reflections.
    Eigen::MatrixXd reversed = h.reverse();
    balance(reversed);
    h = Eigen::HessenbergDecomposition<Eigen::MatrixXd>(reversed).matrixH();
  }

  double* const data = h.data();
  const std::ptrdiff_t ld = h.outerStride();
  auto a = [data, ld](int i, int j) -> double& { return data[i + j * ld]; };
  auto put = [&ev](int i, double re, double im) { ev[static_cast<std::size_t>(i)] = complex128(re, im); };

  double norm = 0.0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= std::min(j + 1, n - 1); ++i) norm += std::abs(a(i, j));

  long budget = 30L * std::max(10, n);
  int nn = n - 1;   // bottom of the active window
  while (nn >= 0) {
    int its = 0;
    int l = 0;
    do {
      // The lowest l whose subdiagonal entry is negligible next to its
      // diagonal neighbours splits the window.
      for (l = nn; l >= 1; --l) {
        double s = std::abs(a(l - 1, l - 1)) + std::abs(a(l, l));
        if (s == 0.0) s = norm;
        if (std::abs(a(l, l - 1)) + s == s) {
          a(l, l - 1) = 0.0;
          break;
        }
      }
      double x = a(nn, nn);
      if (l == nn) {  // a 1 x 1 block: one real root
        put(nn, x, 0.0);
        --nn;
        continue;
      }
      double y = a(nn - 1, nn - 1);
      double w = a(nn, nn - 1) * a(nn - 1, nn);
      if (l == nn - 1) {  // a 2 x 2 block: a real pair or a conjugate pair
        const double p = 0.5 * (y - x);
        const double q = p * p + w;
        double z = std::sqrt(std::abs(q));
        if (q >= 0.0) {
          z = p + std::copysign(z, p);
          put(nn - 1, x + z, 0.0);
          put(nn, z != 0.0 ? x - w / z : x + z, 0.0);
        } else {
          put(nn - 1, x + p, z);
          put(nn, x + p, -z);
        }
        nn -= 2;
        continue;
      }
      // An overflow inside the iteration spreads NaN over the whole window
      // within a sweep; it can no longer converge.
      if (budget-- == 0 || !std::isfinite(x) || !std::isfinite(a(nn, nn - 1))) return std::nullopt;
      if (its != 0 && its % 10 == 0) {
        // Exceptional shift, by the shift values alone: EISPACK subtracts
        // it from the whole diagonal and adds it back to every eigenvalue
        // found later, which costs the small ones their relative accuracy.
        const double s = std::abs(a(nn, nn - 1)) + std::abs(a(nn - 1, nn - 2));
        x = y = x + 0.75 * s;
        w = -0.4375 * s * s;
      } else {
        // Real eigenvalues of the trailing block: the one closer to a(nn, nn),
        // taken twice, as LAPACK's dlahqr does.
        const double p2 = 0.5 * (y - x);
        const double q2 = p2 * p2 + w;
        if (q2 >= 0.0) {
          const double den = p2 + std::copysign(std::sqrt(q2), p2);
          const double sigma = den != 0.0 ? x - w / den : x;
          x = y = sigma;
          w = 0.0;
        }
      }
      ++its;
      // Look for two consecutive small subdiagonal entries, where the
      // double-shift bulge can start.
      int m = nn - 2;
      double p = 0.0, q = 0.0, r = 0.0, z = 0.0;
      for (;; --m) {
        z = a(m, m);
        r = x - z;
        double s = y - z;
        p = (r * s - w) / a(m + 1, m) + a(m, m + 1);
        q = a(m + 1, m + 1) - z - r - s;
        r = a(m + 2, m + 1);
        s = std::abs(p) + std::abs(q) + std::abs(r);
        p /= s;
        q /= s;
        r /= s;
        if (m == l) break;
        const double u = std::abs(a(m, m - 1)) * (std::abs(q) + std::abs(r));
        const double v = std::abs(p) * (std::abs(a(m - 1, m - 1)) + std::abs(z) + std::abs(a(m + 1, m + 1)));
        if (u + v == v) break;
      }
      for (int i = m + 2; i <= nn; ++i) {
        a(i, i - 2) = 0.0;
        if (i != m + 2) a(i, i - 3) = 0.0;
      }
      // Chase the bulge down the window with 3 x 3 (last: 2 x 2) reflections.
      for (int k = m; k <= nn - 1; ++k) {
        const bool three = k != nn - 1;
        if (k != m) {
          p = a(k, k - 1);
          q = a(k + 1, k - 1);
          r = three ? a(k + 2, k - 1) : 0.0;
          x = std::abs(p) + std::abs(q) + std::abs(r);
          if (x != 0.0) {
            p /= x;
            q /= x;
            r /= x;
          }
        }
        const double s = std::copysign(std::sqrt(p * p + q * q + r * r), p);
        if (s == 0.0) continue;
        if (k == m) {
          if (l != m) a(k, k - 1) = -a(k, k - 1);
        } else {
          a(k, k - 1) = -s * x;
        }
        p += s;
        x = p / s;
        y = q / s;
        z = r / s;
        q /= p;
        r /= p;
        const int last_row = std::min(nn, k + 3);
        if (three) {
          for (int j = k; j <= nn; ++j) {
            const double v = a(k, j) + q * a(k + 1, j) + r * a(k + 2, j);
            a(k + 2, j) -= v * z;
            a(k + 1, j) -= v * y;
            a(k, j) -= v * x;
          }
          for (int i = l; i <= last_row; ++i) {
            const double v = x * a(i, k) + y * a(i, k + 1) + z * a(i, k + 2);
            a(i, k + 2) -= v * r;
            a(i, k + 1) -= v * q;
            a(i, k) -= v;
          }
        } else {
          for (int j = k; j <= nn; ++j) {
            const double v = a(k, j) + q * a(k + 1, j);
            a(k + 1, j) -= v * y;
            a(k, j) -= v * x;
          }
          for (int i = l; i <= last_row; ++i) {
            const double v = x * a(i, k) + y * a(i, k + 1);
            a(i, k + 1) -= v * q;
            a(i, k) -= v;
          }
        }
      }
    } while (l < nn - 1);
  }
  return ev;
}

std::optional<std::vector<complex128>> eigenvalues_complex(Eigen::MatrixXcd& h) {
  reverse_transpose(h);
  balance(h);
  Eigen::ComplexEigenSolver<Eigen::MatrixXcd> solver(h, /*computeEigenvectors=*/false);
  if (solver.info() != Eigen::Success) return std::nullopt;
  const auto& values = solver.eigenvalues();
  return std::vector<complex128>(values.data(), values.data() + values.size());
}

}  // namespace tembrolix

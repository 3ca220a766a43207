// polyfit: least squares through the Vandermonde matrix, all in float64.
//
// V[i][j] = x_i^j (by repeated squaring) is factored in place by Householder
// QR without column pivoting (Eigen's HouseholderQR); the solution is Q^T b
// followed by back substitution with the upper triangle of R. The columns
// are not scaled and rank deficiency is not detected: when the x values hold
// fewer than deg + 1 distinct points, the back substitution divides by a
// zero or tiny diagonal element of R and the coefficients come out infinite,
// NaN or huge.
//
// Eigen's own shape assertions are compiled out in release builds, and its
// solve does not check rows >= columns at all, so both preconditions are
// checked here before anything is allocated.
#include <string>

#include "polynomial/eigen.hpp"
#include "polynomial/polynomial.hpp"

namespace tembrolix {

double powi_float64(double x, std::uint64_t j) {
  double r = (j & 1) ? x : 1.0;
  for (j >>= 1; j != 0; j >>= 1) {
    x = x * x;
    if (j & 1) r = r * x;
  }
  return r;
}

namespace {

template <class T>
std::vector<T> polyfit_core(std::span<const T> x, std::span<const T> y, std::uint64_t deg) {
  if (x.size() != y.size())
    panic("fit needs one y for each x (len(x) = " + std::to_string(x.size()) +
          ", len(y) = " + std::to_string(y.size()) + ")");
  // deg + 1 <= len(x), compared without wrapping at deg = 2^64 - 1.
  if (deg >= x.size())
    panic("fit of degree " + std::to_string(deg) + " needs at least deg + 1 points, got " +
          std::to_string(x.size()));

  const auto rows = static_cast<Eigen::Index>(x.size());
  const auto cols = static_cast<Eigen::Index>(deg + 1);
  const std::string what = "the " + std::to_string(rows) + " x " + std::to_string(cols) +
                           " least-squares matrix of polyfit";
  const Eigen::VectorXd solution = naming_allocations(
      what.c_str(), bytes_for(bytes_for(x.size(), deg + 1), sizeof(double)), [&]() -> Eigen::VectorXd {
        Eigen::MatrixXd v(rows, cols);  // column-major
        for (Eigen::Index j = 0; j < cols; ++j) {
          double* column = v.col(j).data();
          for (Eigen::Index i = 0; i < rows; ++i)
            column[i] =
                powi_float64(static_cast<double>(x[static_cast<std::size_t>(i)]), static_cast<std::uint64_t>(j));
        }
        Eigen::VectorXd b(rows);
        for (Eigen::Index i = 0; i < rows; ++i) b[i] = static_cast<double>(y[static_cast<std::size_t>(i)]);
        Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(v);
        return qr.solve(b);
      });

  // float16 narrows straight from float64: one rounding, no float32 step.
  std::vector<T> out(static_cast<std::size_t>(cols));
  for (Eigen::Index j = 0; j < cols; ++j) out[static_cast<std::size_t>(j)] = static_cast<T>(solution[j]);
  return out;
}

}  // namespace

std::vector<float16> polyfit_core_float16(std::span<const float16> x, std::span<const float16> y, std::uint64_t deg) {
  return polyfit_core(x, y, deg);
}

std::vector<float> polyfit_core_float32(std::span<const float> x, std::span<const float> y, std::uint64_t deg) {
  return polyfit_core(x, y, deg);
}

std::vector<double> polyfit_core_float64(std::span<const double> x, std::span<const double> y, std::uint64_t deg) {
  return polyfit_core(x, y, deg);
}

}  // namespace tembrolix

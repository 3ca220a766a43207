// Eigenvalues of the companion matrices of polyroots. Both routines take an
// upper Hessenberg matrix (the companion matrix already is one), balance it
// and iterate to a Schur form; the eigenvalues come in the order of its
// diagonal. nullopt means the iteration did not converge.
#pragma once

#include <optional>
#include <vector>

#include "polynomial/eigen.hpp"
#include "slice/kernel_frame.hpp"

namespace tembrolix {

// Francis double-shift QR on the real Hessenberg matrix, overwritten.
std::optional<std::vector<complex128>> eigenvalues_real(Eigen::MatrixXd& h);

// Eigen's ComplexEigenSolver (eigenvalues only) on the complex matrix.
std::optional<std::vector<complex128>> eigenvalues_complex(Eigen::MatrixXcd& h);

}  // namespace tembrolix

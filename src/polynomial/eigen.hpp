// Eigen's dense matrices, QR and eigenvalue solvers for the polynomial cores.
//
// GCC 12 reports a false "may be used uninitialized" inside Eigen's
// triangular matrix-vector product (the stack copy of the right-hand side is
// filled just before the product reads it). The warning is attributed to the
// header's own lines, so it is silenced for them alone, here where they are
// first included.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#pragma GCC diagnostic pop

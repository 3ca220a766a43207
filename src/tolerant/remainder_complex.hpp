// The complex residue: the remainder of the dividend x by the divisor y
// against the complex floor of their quotient, +0 where x is within the
// tolerance a Gaussian-integer multiple of y.
#pragma once

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// Tolerant instances: ct as the loop gives it (the complex64 one rounds it to
// float32 on entry and then works in float32 with hypotf).
complex128 complex_residue_complex128(double ct, double yr, double yi, double xr, double xi);
complex64 complex_residue_complex64(double ct, float yr, float yi, float xr, float xi);

// Exact instances: plain floors, threshold 1 and exact equality.
complex128 complex_residue_exact_complex128(double yr, double yi, double xr, double xi);
complex64 complex_residue_exact_complex64(float yr, float yi, float xr, float xi);

}  // namespace tembrolix

// Sine, cosine and tangent of one value with exact argument reduction: the
// path of every finite argument too large for the fast kernels (beyond 2^23,
// float32 2^20), shared by the real and complex kernels and the
// distributions.
#pragma once

#include <cstdint>

namespace tembrolix {

// The function that trig_scalar computes: 0 sine, 1 cosine, 2 tangent.
using TrigMode = std::uint8_t;
inline constexpr TrigMode trig_sine = 0;
inline constexpr TrigMode trig_cosine = 1;
inline constexpr TrigMode trig_tangent = 2;

// sin, cos or tan of x. Defined for finite x with |x| >= 2^-75; never NaN there.
// sin and tan are odd and cos is even in x.
double trig_scalar(TrigMode mode, double x);

// The same for a float32 argument: computed in float64 and rounded once.
float trig_scalar_float32(TrigMode mode, float x);

}  // namespace tembrolix

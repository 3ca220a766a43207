// Complex sin, cos, sinh, cosh, log and exp by splitting a chunk into a
// slice of real parts and a slice of imaginary parts: the real slice kernels
// run over whole slices, a few products combine their outputs, and only the
// elements where that route is unusable are recomputed by the scalar
// complex_log and complex_exp. The complex kernels of these ufuncs forward
// their operands to the drivers; the complex power driver uses the log and
// exp cores.
#pragma once

#include <cstddef>

#include "slice/kernel_frame.hpp"

namespace tembrolix {

// Cores over part slices of length n; each appends n values to both results.
// Mode 0: sinh(a + ib) as (sinh a cos b, cosh a sin b); mode 1: cosh(a + ib)
// as (cosh a cos b, sinh a sin b); exact signed zeros where a part is zero.
enum class HyperbolicForm { sine = 0, cosine = 1 };

template <class T>
struct PartsScratch;

template <class T>
void complex_trig_parts(const T* a, const T* b, std::size_t n, HyperbolicForm mode, OutputVector<T>& first,
                        OutputVector<T>& second, PartsScratch<T>& scratch);
template <class T>
void complex_log_parts(const T* re, const T* im, std::size_t n, OutputVector<T>& out_re, OutputVector<T>& out_im,
                       PartsScratch<T>& scratch);
template <class T>
void complex_exp_parts(const T* re, const T* im, std::size_t n, OutputVector<T>& out_re, OutputVector<T>& out_im,
                       PartsScratch<T>& scratch);

// The outputs of the real kernels inside a core, kept for the chunks of one
// call.
template <class T>
struct PartsScratch {
  OutputVector<T> k1, k2, k3, k4;
};

#define TEMBROLIX_DECLARE_SPLIT_DRIVERS(ufunc)                                                                   \
  bool ufunc##_complex_driver_complex128(const SliceOrScalar<complex128>* operands, std::size_t count,         \
                                         OutputVector<complex128>& out);                                        \
  bool ufunc##_complex_driver_complex64(const SliceOrScalar<complex64>* operands, std::size_t count,           \
                                        OutputVector<complex64>& out);                                          \
  bool ufunc##_kernel_complex128(const void* environment, const SliceOrScalar<complex128>* operands,          \
                                 std::size_t count, OutputVector<complex128>& out);                             \
  bool ufunc##_kernel_complex64(const void* environment, const SliceOrScalar<complex64>* operands,            \
                                std::size_t count, OutputVector<complex64>& out);

TEMBROLIX_DECLARE_SPLIT_DRIVERS(sin)
TEMBROLIX_DECLARE_SPLIT_DRIVERS(cos)
TEMBROLIX_DECLARE_SPLIT_DRIVERS(sinh)
TEMBROLIX_DECLARE_SPLIT_DRIVERS(cosh)
TEMBROLIX_DECLARE_SPLIT_DRIVERS(log)
TEMBROLIX_DECLARE_SPLIT_DRIVERS(exp)
// Two operands, the base z and the exponent w: z^w.
TEMBROLIX_DECLARE_SPLIT_DRIVERS(power)

#undef TEMBROLIX_DECLARE_SPLIT_DRIVERS

}  // namespace tembrolix

// Chunk kernels of erf and erfc. The erf kernels are built for the baseline
// processor and for x86-64-v3: their element rules are selects, so the slice
// loop vectorises and every lane computes the scalar result. erfc branches
// by region and runs one element at a time. Vectorising the selects needs
// the compiler to evaluate both arms; it may, since no kernel reads the
// floating-point flags.
#pragma GCC optimize("no-trapping-math")
#include "transcendental/error_function.hpp"

#include "slice/float16_path.hpp"

namespace tembrolix {

// Without the rescan (erf and erfc give NaN only for NaN); a broadcast value
// is evaluated once.
TEMBROLIX_SCALAR_CLONES bool erf_kernel_float64(const void*, const SliceOrScalar<double>* operands,
                                                std::size_t count, OutputVector<double>& out) {
  return unary_frame_without_rescan(operands, count, out, [](double x) TEMBROLIX_ELEMENT_LAMBDA { return erf_scalar(x); });
}

TEMBROLIX_SCALAR_CLONES bool erf_kernel_float32(const void*, const SliceOrScalar<float>* operands,
                                                std::size_t count, OutputVector<float>& out) {
  return unary_frame_without_rescan(operands, count, out, [](float x) TEMBROLIX_ELEMENT_LAMBDA { return erf_float32(x); });
}

TEMBROLIX_SCALAR_CLONES bool erfc_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                         OutputVector<double>& out) {
  return unary_frame_without_rescan(operands, count, out, [](double x) TEMBROLIX_ELEMENT_LAMBDA { return erfc_scalar(x); });
}

TEMBROLIX_SCALAR_CLONES bool erfc_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                         OutputVector<float>& out) {
  return unary_frame_without_rescan(operands, count, out, [](float x) TEMBROLIX_ELEMENT_LAMBDA { return erfc_float32(x); });
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(erf, 1)
TEMBROLIX_FLOAT16_VIA_FLOAT32(erfc, 1)

}  // namespace tembrolix

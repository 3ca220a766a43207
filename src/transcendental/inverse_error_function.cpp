// Chunk kernels of erfinv and erfcinv. The float32 rules are branch-free
// (all three start polynomials computed, one selected), so their kernels are
// built for the baseline processor and for x86-64-v3 and the slice loop
// vectorises; the float64 rules branch by region, and their builds differ
// only in the fma, one instruction in x86-64-v3 and a C library call in the
// baseline (the same result either way).
#pragma GCC optimize("no-trapping-math")
#include "transcendental/inverse_error_function.hpp"

#include "slice/float16_path.hpp"

namespace tembrolix {

TEMBROLIX_SCALAR_CLONES bool erfinv_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                           OutputVector<double>& out) {
  return unary_frame(operands, count, out,
                     [](double x) TEMBROLIX_ELEMENT_LAMBDA { return erfinv_float64_selected(x); });
}

TEMBROLIX_SCALAR_CLONES bool erfcinv_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                            OutputVector<double>& out) {
  return unary_frame(operands, count, out, [](double q) TEMBROLIX_ELEMENT_LAMBDA { return erfcinv_float64(q); });
}

TEMBROLIX_SCALAR_CLONES bool erfinv_kernel_float32(const void*, const SliceOrScalar<float>* operands,
                                                   std::size_t count, OutputVector<float>& out) {
  return unary_frame(operands, count, out, [](float x) TEMBROLIX_ELEMENT_LAMBDA { return erfinv_float32(x); });
}

TEMBROLIX_SCALAR_CLONES bool erfcinv_kernel_float32(const void*, const SliceOrScalar<float>* operands,
                                                    std::size_t count, OutputVector<float>& out) {
  return unary_frame(operands, count, out, [](float q) TEMBROLIX_ELEMENT_LAMBDA { return erfcinv_float32(q); });
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(erfinv, 1)
TEMBROLIX_FLOAT16_VIA_FLOAT32(erfcinv, 1)

}  // namespace tembrolix

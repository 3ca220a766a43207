// Chunk kernels of sqrt, cbrt, hypot, sqrt1mx2, sqrt1px2 and sqrtx2m1.
// Vectorising the compare-and-select steps needs the compiler to evaluate both
// arms of a select; it may, since no kernel reads the floating-point flags.
#pragma GCC optimize("no-trapping-math")
#include "roots.hpp"

#include "float16_path.hpp"

namespace tembrolix {

namespace {

TEMBROLIX_ELEMENT double sqrt_element64(double x) { return sqrt_of(x); }
TEMBROLIX_ELEMENT float sqrt_element32(float x) { return sqrt_of(x); }
TEMBROLIX_ELEMENT double cbrt_element64(double x) { return cbrt_of(x); }
TEMBROLIX_ELEMENT float cbrt_element32(float x) { return cbrt_of(x); }
TEMBROLIX_ELEMENT double sqrt1mx2_element64(double x) { return sqrt1mx2_of(x); }
TEMBROLIX_ELEMENT float sqrt1mx2_element32(float x) { return sqrt1mx2_of(x); }
TEMBROLIX_ELEMENT double sqrt1px2_element64(double x) { return sqrt1px2_of(x); }
TEMBROLIX_ELEMENT float sqrt1px2_element32(float x) { return sqrt1px2_of(x); }
TEMBROLIX_ELEMENT double sqrtx2m1_element64(double x) { return sqrtx2m1_of(x); }
TEMBROLIX_ELEMENT float sqrtx2m1_element32(float x) { return sqrtx2m1_of(x); }
TEMBROLIX_ELEMENT double hypot_element64(double x, double y) { return hypot_of(x, y); }
TEMBROLIX_ELEMENT float hypot_element32(float x, float y) { return hypot_of(x, y); }

TEMBROLIX_UNARY_SLICE_LOOP(sqrt_slice64, double, sqrt_element64)
TEMBROLIX_UNARY_SLICE_LOOP(sqrt_slice32, float, sqrt_element32)
TEMBROLIX_UNARY_SLICE_LOOP(cbrt_slice64, double, cbrt_element64)
TEMBROLIX_UNARY_SLICE_LOOP(cbrt_slice32, float, cbrt_element32)
TEMBROLIX_UNARY_SLICE_LOOP(sqrt1mx2_slice64, double, sqrt1mx2_element64)
TEMBROLIX_UNARY_SLICE_LOOP(sqrt1mx2_slice32, float, sqrt1mx2_element32)
TEMBROLIX_UNARY_SLICE_LOOP(sqrt1px2_slice64, double, sqrt1px2_element64)
TEMBROLIX_UNARY_SLICE_LOOP(sqrt1px2_slice32, float, sqrt1px2_element32)
TEMBROLIX_UNARY_SLICE_LOOP(sqrtx2m1_slice64, double, sqrtx2m1_element64)
TEMBROLIX_UNARY_SLICE_LOOP(sqrtx2m1_slice32, float, sqrtx2m1_element32)
TEMBROLIX_BINARY_SLICE_LOOPS(hypot_slices64, double, hypot_element64)
TEMBROLIX_BINARY_SLICE_LOOPS(hypot_slices32, float, hypot_element32)

TEMBROLIX_SCALAR_CLONES double sqrt_scalar64(double x) { return sqrt_element64(x); }
TEMBROLIX_SCALAR_CLONES float sqrt_scalar32(float x) { return sqrt_element32(x); }
TEMBROLIX_SCALAR_CLONES double cbrt_scalar64(double x) { return cbrt_element64(x); }
TEMBROLIX_SCALAR_CLONES float cbrt_scalar32(float x) { return cbrt_element32(x); }
TEMBROLIX_SCALAR_CLONES double sqrt1mx2_scalar64(double x) { return sqrt1mx2_element64(x); }
TEMBROLIX_SCALAR_CLONES float sqrt1mx2_scalar32(float x) { return sqrt1mx2_element32(x); }
TEMBROLIX_SCALAR_CLONES double sqrt1px2_scalar64(double x) { return sqrt1px2_element64(x); }
TEMBROLIX_SCALAR_CLONES float sqrt1px2_scalar32(float x) { return sqrt1px2_element32(x); }
TEMBROLIX_SCALAR_CLONES double sqrtx2m1_scalar64(double x) { return sqrtx2m1_element64(x); }
TEMBROLIX_SCALAR_CLONES float sqrtx2m1_scalar32(float x) { return sqrtx2m1_element32(x); }
TEMBROLIX_SCALAR_CLONES double hypot_scalar64(double x, double y) { return hypot_element64(x, y); }
TEMBROLIX_SCALAR_CLONES float hypot_scalar32(float x, float y) { return hypot_element32(x, y); }

using elementary_detail::run_binary;
using elementary_detail::run_unary;

}  // namespace

// The NaN rule of sqrt and sqrt1mx2 is decided on the results here; a NaN
// result arises exactly where the radicand is negative or NaN, so the flag is
// the same as a test on the radicand.
TEMBROLIX_UNARY_KERNELS(sqrt, true)
TEMBROLIX_UNARY_KERNELS(cbrt, false)
TEMBROLIX_UNARY_KERNELS(sqrt1mx2, true)
TEMBROLIX_UNARY_KERNELS(sqrt1px2, false)
TEMBROLIX_UNARY_KERNELS(sqrtx2m1, true)

bool hypot_kernel_float64(const void*, const SliceOrScalar<double>* operands, std::size_t count,
                          OutputVector<double>& out) {
  return run_binary<double>(operands, count, out, hypot_slices64, hypot_scalar64, false);
}

bool hypot_kernel_float32(const void*, const SliceOrScalar<float>* operands, std::size_t count,
                          OutputVector<float>& out) {
  return run_binary<float>(operands, count, out, hypot_slices32, hypot_scalar32, false);
}

TEMBROLIX_FLOAT16_VIA_FLOAT32(hypot, 2)

}  // namespace tembrolix

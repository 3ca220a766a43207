// Chunk kernels of sinh, cosh, tanh, arcsinh, arccosh and arctanh.
// Vectorising the compare-and-select steps needs the compiler to evaluate both
// arms of a select; it may, since no kernel reads the floating-point flags.
#pragma GCC optimize("no-trapping-math")
#include "hyperbolic.hpp"

#include "float16_path.hpp"

namespace tembrolix {

namespace {

TEMBROLIX_ELEMENT double sinh_element64(double x) { return sinh_of(x); }
TEMBROLIX_ELEMENT float sinh_element32(float x) { return sinh_of(x); }
TEMBROLIX_ELEMENT double cosh_element64(double x) { return cosh_of(x); }
TEMBROLIX_ELEMENT float cosh_element32(float x) { return cosh_of(x); }
TEMBROLIX_ELEMENT double tanh_element64(double x) { return tanh_of(x); }
TEMBROLIX_ELEMENT float tanh_element32(float x) { return tanh_of(x); }
TEMBROLIX_ELEMENT double arcsinh_element64(double x) { return arcsinh_of(x); }
TEMBROLIX_ELEMENT float arcsinh_element32(float x) { return arcsinh_of(x); }
TEMBROLIX_ELEMENT double arccosh_element64(double x) { return arccosh_of(x); }
TEMBROLIX_ELEMENT float arccosh_element32(float x) { return arccosh_of(x); }
TEMBROLIX_ELEMENT double arctanh_element64(double x) { return arctanh_of(x); }
TEMBROLIX_ELEMENT float arctanh_element32(float x) { return arctanh_of(x); }

TEMBROLIX_UNARY_SLICE_LOOP(sinh_slice64, double, sinh_element64)
TEMBROLIX_UNARY_SLICE_LOOP(sinh_slice32, float, sinh_element32)
TEMBROLIX_UNARY_SLICE_LOOP(cosh_slice64, double, cosh_element64)
TEMBROLIX_UNARY_SLICE_LOOP(cosh_slice32, float, cosh_element32)
TEMBROLIX_UNARY_SLICE_LOOP(tanh_slice64, double, tanh_element64)
TEMBROLIX_UNARY_SLICE_LOOP(tanh_slice32, float, tanh_element32)
TEMBROLIX_UNARY_SLICE_LOOP(arcsinh_slice64, double, arcsinh_element64)
TEMBROLIX_UNARY_SLICE_LOOP(arcsinh_slice32, float, arcsinh_element32)
TEMBROLIX_UNARY_SLICE_LOOP(arccosh_slice64, double, arccosh_element64)
TEMBROLIX_UNARY_SLICE_LOOP(arccosh_slice32, float, arccosh_element32)
TEMBROLIX_UNARY_SLICE_LOOP(arctanh_slice64, double, arctanh_element64)
TEMBROLIX_UNARY_SLICE_LOOP(arctanh_slice32, float, arctanh_element32)

TEMBROLIX_SCALAR_CLONES double sinh_scalar64(double x) { return sinh_element64(x); }
TEMBROLIX_SCALAR_CLONES float sinh_scalar32(float x) { return sinh_element32(x); }
TEMBROLIX_SCALAR_CLONES double cosh_scalar64(double x) { return cosh_element64(x); }
TEMBROLIX_SCALAR_CLONES float cosh_scalar32(float x) { return cosh_element32(x); }
TEMBROLIX_SCALAR_CLONES double tanh_scalar64(double x) { return tanh_element64(x); }
TEMBROLIX_SCALAR_CLONES float tanh_scalar32(float x) { return tanh_element32(x); }
TEMBROLIX_SCALAR_CLONES double arcsinh_scalar64(double x) { return arcsinh_element64(x); }
TEMBROLIX_SCALAR_CLONES float arcsinh_scalar32(float x) { return arcsinh_element32(x); }
TEMBROLIX_SCALAR_CLONES double arccosh_scalar64(double x) { return arccosh_element64(x); }
TEMBROLIX_SCALAR_CLONES float arccosh_scalar32(float x) { return arccosh_element32(x); }
TEMBROLIX_SCALAR_CLONES double arctanh_scalar64(double x) { return arctanh_element64(x); }
TEMBROLIX_SCALAR_CLONES float arctanh_scalar32(float x) { return arctanh_element32(x); }

using elementary_detail::run_unary;

}  // namespace

TEMBROLIX_UNARY_KERNELS(sinh, false)
TEMBROLIX_UNARY_KERNELS(cosh, false)
TEMBROLIX_UNARY_KERNELS(tanh, false)
TEMBROLIX_UNARY_KERNELS(arcsinh, false)
TEMBROLIX_UNARY_KERNELS(arccosh, true)
TEMBROLIX_UNARY_KERNELS(arctanh, true)

}  // namespace tembrolix

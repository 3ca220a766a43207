// Chunk kernels of exp, expm1, log, log1p, log2 and log10.
// Vectorising the compare-and-select steps needs the compiler to evaluate both
// arms of a select; it may, since no kernel reads the floating-point flags.
#pragma GCC optimize("no-trapping-math")
#include "exp_log.hpp"

#include "float16_path.hpp"

namespace tembrolix {

namespace {

TEMBROLIX_ELEMENT double exp_element64(double x) { return exp_core_of<double>(x, 0.0); }
TEMBROLIX_ELEMENT float exp_element32(float x) { return exp_core_of<float>(x, 0.0f); }
TEMBROLIX_ELEMENT double expm1_element64(double x) { return expm1_of<double>(x); }
TEMBROLIX_ELEMENT float expm1_element32(float x) { return expm1_of<float>(x); }
TEMBROLIX_ELEMENT double log_element64(double x) { return log_of<double, LogBase::e>(x); }
TEMBROLIX_ELEMENT float log_element32(float x) { return log_of<float, LogBase::e>(x); }
TEMBROLIX_ELEMENT double log2_element64(double x) { return log_of<double, LogBase::two>(x); }
TEMBROLIX_ELEMENT float log2_element32(float x) { return log_of<float, LogBase::two>(x); }
TEMBROLIX_ELEMENT double log10_element64(double x) { return log_of<double, LogBase::ten>(x); }
TEMBROLIX_ELEMENT float log10_element32(float x) { return log_of<float, LogBase::ten>(x); }
TEMBROLIX_ELEMENT double log1p_element64(double x) { return log1p_of<double>(x); }
TEMBROLIX_ELEMENT float log1p_element32(float x) { return log1p_of<float>(x); }

TEMBROLIX_UNARY_SLICE_LOOP(exp_slice64, double, exp_element64)
TEMBROLIX_UNARY_SLICE_LOOP(exp_slice32, float, exp_element32)
TEMBROLIX_UNARY_SLICE_LOOP(expm1_slice64, double, expm1_element64)
TEMBROLIX_UNARY_SLICE_LOOP(expm1_slice32, float, expm1_element32)
TEMBROLIX_LOG_SLICE_LOOP(log_slice64, double, LogBase::e)
TEMBROLIX_LOG_SLICE_LOOP(log_slice32, float, LogBase::e)
TEMBROLIX_LOG_SLICE_LOOP(log2_slice64, double, LogBase::two)
TEMBROLIX_LOG_SLICE_LOOP(log2_slice32, float, LogBase::two)
TEMBROLIX_LOG_SLICE_LOOP(log10_slice64, double, LogBase::ten)
TEMBROLIX_LOG_SLICE_LOOP(log10_slice32, float, LogBase::ten)
TEMBROLIX_UNARY_SLICE_LOOP(log1p_slice64, double, log1p_element64)
TEMBROLIX_UNARY_SLICE_LOOP(log1p_slice32, float, log1p_element32)

TEMBROLIX_SCALAR_CLONES double exp_scalar64(double x) { return exp_element64(x); }
TEMBROLIX_SCALAR_CLONES float exp_scalar32(float x) { return exp_element32(x); }
TEMBROLIX_SCALAR_CLONES double expm1_scalar64(double x) { return expm1_element64(x); }
TEMBROLIX_SCALAR_CLONES float expm1_scalar32(float x) { return expm1_element32(x); }
TEMBROLIX_SCALAR_CLONES double log_scalar64(double x) { return log_element64(x); }
TEMBROLIX_SCALAR_CLONES float log_scalar32(float x) { return log_element32(x); }
TEMBROLIX_SCALAR_CLONES double log2_scalar64(double x) { return log2_element64(x); }
TEMBROLIX_SCALAR_CLONES float log2_scalar32(float x) { return log2_element32(x); }
TEMBROLIX_SCALAR_CLONES double log10_scalar64(double x) { return log10_element64(x); }
TEMBROLIX_SCALAR_CLONES float log10_scalar32(float x) { return log10_element32(x); }
TEMBROLIX_SCALAR_CLONES double log1p_scalar64(double x) { return log1p_element64(x); }
TEMBROLIX_SCALAR_CLONES float log1p_scalar32(float x) { return log1p_element32(x); }

using elementary_detail::run_unary;

}  // namespace

TEMBROLIX_UNARY_KERNELS(exp, false)
TEMBROLIX_UNARY_KERNELS(expm1, false)
TEMBROLIX_UNARY_KERNELS(log, true)
TEMBROLIX_UNARY_KERNELS(log1p, true)
TEMBROLIX_UNARY_KERNELS(log2, true)
TEMBROLIX_UNARY_KERNELS(log10, true)

}  // namespace tembrolix

// Loop lists of add, multiply, fmax and fmin. The real and int64 loops carry
// the reduce and accumulate path, with the chunk reductions and running
// reductions of src/slice/reductions.hpp; the complex add and multiply loops
// go element by element in NumPy's reduce and accumulate.
#include <cstdint>

#include "loop_lists.hpp"
#include "loops/loop_list_builders.hpp"
#include "loops/quiet_domains.hpp"
#include "slice/add_multiply.hpp"
#include "slice/fmax_fmin.hpp"
#include "slice/reductions.hpp"

namespace tembrolix {

namespace {

using std::int64_t;

// The element rule of a kernel (Add, Multiply, MaxNum, MinNum, MaxInt,
// MinInt), for the loops' element pass; none of them fails.
struct FailureFree {
  static constexpr bool nan_rule = false;
};

template <class Op>
struct RuleOf : FailureFree {
  template <class T>
  static T apply(T x, T y) {
    return Op{}(x, y);
  }
};

// add and multiply are one IEEE operation, in a register lane as in a
// scalar, so their element pass runs four elements a round in lanes.
struct AddRule : RuleOf<Add> {
#if defined(__SSE2__)
  static __m128 apply_lanes(__m128 x, __m128 y) { return _mm_add_ps(x, y); }
  static __m128d apply_lanes(__m128d x, __m128d y) { return _mm_add_pd(x, y); }
#endif
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  [[gnu::target("avx2")]] static __m256 apply_lanes(__m256 x, __m256 y) { return _mm256_add_ps(x, y); }
  [[gnu::target("avx2")]] static __m256d apply_lanes(__m256d x, __m256d y) { return _mm256_add_pd(x, y); }
#endif
};
struct MultiplyRule : RuleOf<Multiply> {
#if defined(__SSE2__)
  static __m128 apply_lanes(__m128 x, __m128 y) { return _mm_mul_ps(x, y); }
  static __m128d apply_lanes(__m128d x, __m128d y) { return _mm_mul_pd(x, y); }
#endif
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  [[gnu::target("avx2")]] static __m256 apply_lanes(__m256 x, __m256 y) { return _mm256_mul_ps(x, y); }
  [[gnu::target("avx2")]] static __m256d apply_lanes(__m256d x, __m256d y) { return _mm256_mul_pd(x, y); }
#endif
};

// fmax and fmin on numbers (no NaN), for the short calls whose inputs are
// all numbers: the kernels' own lanes of the rule on numbers.
template <class Op, bool Larger>
struct ExtremumRule : RuleOf<Op> {
#if defined(TEMBROLIX_SSE_STATUS_REGISTER)
  [[gnu::target("avx2")]] static __m256 number_lanes(__m256 x, __m256 y) {
    return Larger ? max_num_lanes(x, y) : min_num_lanes(x, y);
  }
  [[gnu::target("avx2")]] static __m256d number_lanes(__m256d x, __m256d y) {
    return Larger ? max_num_lanes(x, y) : min_num_lanes(x, y);
  }
#endif
};
using MaxNumRule = ExtremumRule<MaxNum, true>;
using MinNumRule = ExtremumRule<MinNum, false>;

template <class T, AddMulKernel<T> Kernel, class Reduction = NoReduction, class Rule = NoElementRule,
          class Quiet = NoQuietDomain>
UfuncLoop add_multiply_record() {
  return loop_record<T, T, 2>(add_multiply_loop<T, Kernel, Reduction, Rule, Quiet>);
}

template <class T, ElementKernel<T> Kernel, class Reduction, class Rule = NoElementRule, class Quiet = NoQuietDomain>
UfuncLoop fmax_fmin_record() {
  constexpr int flag = std::is_same_v<T, int64_t> ? FE_OVERFLOW : FE_INVALID;
  return loop_record<T, T, 2>(fmax_fmin_loop<T, Kernel, flag, Reduction, Rule, Quiet>);
}

}  // namespace

LoopList add_int_loops() {
  return {add_multiply_record<int64_t, add_kernel_int64, WrappingRun<Combine::sum, wrapping_add_reduce_int64, wrapping_add_reduce_int64_strided>>()};
}

LoopList add_real_loops() {
  return {
      add_multiply_record<float16, add_kernel_float16,
                          FloatReduction<float16, Combine::sum, add_reduce_float16, add_accumulate_float16>>(),
      add_multiply_record<float, add_kernel_float32,
                          FloatReduction<float, Combine::sum, add_reduce_float32, add_accumulate_float32,
                                         add_reduce_float32_strided_chunks>,
                          AddRule, quiet::Add>(),
      add_multiply_record<double, add_kernel_float64,
                          FloatReduction<double, Combine::sum, add_reduce_float64, add_accumulate_float64,
                                         add_reduce_float64_strided_chunks>,
                          AddRule, quiet::Add>(),
  };
}

LoopList add_complex_loops() {
  return {
      add_multiply_record<complex64, add_kernel_complex64>(),
      add_multiply_record<complex128, add_kernel_complex128>(),
  };
}

LoopList multiply_int_loops() {
  return {add_multiply_record<int64_t, multiply_kernel_int64,
                              WrappingRun<Combine::product, wrapping_multiply_reduce_int64,
                                          wrapping_multiply_reduce_int64_strided>>()};
}

LoopList multiply_real_loops() {
  return {
      add_multiply_record<float16, multiply_kernel_float16,
                          FloatReduction<float16, Combine::product, multiply_reduce_float16,
                                         multiply_accumulate_float16>>(),
      add_multiply_record<float, multiply_kernel_float32,
                          FloatReduction<float, Combine::product, multiply_reduce_float32,
                                         multiply_accumulate_float32, multiply_reduce_float32_strided_chunks>,
                          MultiplyRule, quiet::Multiply>(),
      add_multiply_record<double, multiply_kernel_float64,
                          FloatReduction<double, Combine::product, multiply_reduce_float64,
                                         multiply_accumulate_float64, multiply_reduce_float64_strided_chunks>,
                          MultiplyRule, quiet::Multiply>(),
  };
}

LoopList multiply_complex_loops() {
  return {
      add_multiply_record<complex64, multiply_kernel_complex64>(),
      add_multiply_record<complex128, multiply_kernel_complex128>(),
  };
}

LoopList fmax_int_loops() {
  return {fmax_fmin_record<int64_t, fmax_kernel_int64,
                           ExtremumReduction<int64_t, fmax_reduce_int64, fmax_accumulate_int64, fmax_pair_int64,
                                             fmax_reduce_int64_strided>,
                           RuleOf<MaxInt>>()};
}

LoopList fmax_real_loops() {
  return {
      fmax_fmin_record<float16, fmax_kernel_float16,
                       ExtremumReduction<float16, fmax_reduce_float16, fmax_accumulate_float16,
                                         fmax_pair_float16>>(),
      fmax_fmin_record<float, fmax_kernel_float32,
                       ExtremumReduction<float, fmax_reduce_float32, fmax_accumulate_float32, max_num<float>>,
                       MaxNumRule, quiet::Numbers>(),
      fmax_fmin_record<double, fmax_kernel_float64,
                       ExtremumReduction<double, fmax_reduce_float64, fmax_accumulate_float64, max_num<double>>,
                       MaxNumRule, quiet::Numbers>(),
  };
}

LoopList fmin_int_loops() {
  return {fmax_fmin_record<int64_t, fmin_kernel_int64,
                           ExtremumReduction<int64_t, fmin_reduce_int64, fmin_accumulate_int64, fmin_pair_int64,
                                             fmin_reduce_int64_strided>,
                           RuleOf<MinInt>>()};
}

LoopList fmin_real_loops() {
  return {
      fmax_fmin_record<float16, fmin_kernel_float16,
                       ExtremumReduction<float16, fmin_reduce_float16, fmin_accumulate_float16,
                                         fmin_pair_float16>>(),
      fmax_fmin_record<float, fmin_kernel_float32,
                       ExtremumReduction<float, fmin_reduce_float32, fmin_accumulate_float32, min_num<float>>,
                       MinNumRule, quiet::Numbers>(),
      fmax_fmin_record<double, fmin_kernel_float64,
                       ExtremumReduction<double, fmin_reduce_float64, fmin_accumulate_float64, min_num<double>>,
                       MinNumRule, quiet::Numbers>(),
  };
}

}  // namespace tembrolix

// Run conversions of the float16 path. g++ 12 does not vectorise _Float16
// conversions, so the F16C build is written with intrinsics and chosen once,
// at first use, when the processor has the instructions.
#include "slice/float16_path.hpp"

// Defining TEMBROLIX_NO_F16C leaves only the one-by-one conversions (to test them).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(TEMBROLIX_NO_F16C)
#include <immintrin.h>
#define TEMBROLIX_HAVE_F16C_BUILD 1
#endif

namespace tembrolix {

namespace {

void widen_plain(const float16* x, float* w, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<float>(x[i]);
}

void narrow_plain(const float* x, float16* w, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<float16>(x[i]);
}

#ifdef TEMBROLIX_HAVE_F16C_BUILD
__attribute__((target("avx,f16c"))) void widen_f16c(const float16* x, float* w, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    _mm256_storeu_ps(w + i, _mm256_cvtph_ps(h));
  }
  for (; i < n; ++i) w[i] = static_cast<float>(x[i]);
}

// _MM_FROUND_CUR_DIRECTION rounds in the current mode, as the scalar
// conversion does.
__attribute__((target("avx,f16c"))) void narrow_f16c(const float* x, float16* w, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(x + i), _MM_FROUND_CUR_DIRECTION);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), h);
  }
  for (; i < n; ++i) w[i] = static_cast<float16>(x[i]);
}

bool has_f16c() {
  static const bool present = __builtin_cpu_supports("avx") && __builtin_cpu_supports("f16c");
  return present;
}
#endif

}  // namespace

void widen_float16_run(const float16* x, float* w, std::size_t n) {
#ifdef TEMBROLIX_HAVE_F16C_BUILD
  if (has_f16c()) return widen_f16c(x, w, n);
#endif
  widen_plain(x, w, n);
}

void narrow_float32_run(const float* x, float16* w, std::size_t n) {
#ifdef TEMBROLIX_HAVE_F16C_BUILD
  if (has_f16c()) return narrow_f16c(x, w, n);
#endif
  narrow_plain(x, w, n);
}

}  // namespace tembrolix

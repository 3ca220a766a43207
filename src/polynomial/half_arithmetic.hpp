// IEEE binary16 arithmetic, each operation rounded to float16.
//
// The operands are widened exactly to float32, the operation runs there and
// its result is rounded once to float16. float32 carries 24 bits, at least
// 2 * 11 + 2, so the float32 rounding never changes the final float16 one
// (Figueroa, "When is double rounding innocuous?", 1995): the results are
// the correctly rounded binary16 sums, differences and products.
#pragma once

#include "slice/kernel_frame.hpp"

namespace tembrolix::half {

inline float16 add(float16 a, float16 b) {
  return static_cast<float16>(static_cast<float>(a) + static_cast<float>(b));
}
inline float16 sub(float16 a, float16 b) {
  return static_cast<float16>(static_cast<float>(a) - static_cast<float>(b));
}
inline float16 mul(float16 a, float16 b) {
  return static_cast<float16>(static_cast<float>(a) * static_cast<float>(b));
}

}  // namespace tembrolix::half

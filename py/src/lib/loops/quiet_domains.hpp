// The quiet domains (frame.hpp) of the float32 and float64 kernels of add,
// multiply, fmax, fmin, sqrt, absolute, exp, log, sin and power: inputs on which
// every step of the kernel stays among normal numbers or exact zeros, so that
// none of the four status flags is raised. Each bound leaves room for the
// kernel's intermediate steps as well as its result. The tests compare bit
// patterns as integers (the order of non-negative floats): a floating-point
// comparison raises invalid for a signalling NaN, before the report has saved
// the flags.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace tembrolix::quiet {

template <class T>
using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

template <class T>
constexpr Bits<T> bits_of(T x) {
  return std::bit_cast<Bits<T>>(x);
}

// |x| as bits; a NaN lies above infinity.
template <class T>
constexpr Bits<T> magnitude(T x) {
  return bits_of(x) & ~(Bits<T>{1} << (8 * sizeof(T) - 1));
}

template <class T>
constexpr T two_to(int e) {
  T r = 1;
  for (; e > 0; --e) r *= 2;
  for (; e < 0; ++e) r /= 2;
  return r;
}

// |x + y| <= 2 max(|x|, |y|) < 2^max_exponent rounds to at most the largest
// number; a sum that lands below the normal range is exact.
struct Add {
  template <class T>
  static bool holds(T x, T y) {
    constexpr Bits<T> limit = bits_of(two_to<T>(std::numeric_limits<T>::max_exponent - 1));
    return magnitude(x) < limit && magnitude(y) < limit;
  }
};

// Zero, or both magnitudes within a factor 2^h of one, h half the exponent
// range: the product is zero or a normal number.
struct Multiply {
  template <class T>
  static bool factor(T x) {
    constexpr int h = (std::numeric_limits<T>::max_exponent - 1) / 2;
    const Bits<T> a = magnitude(x);
    return a == 0 || (a >= bits_of(two_to<T>(-h)) && a < bits_of(two_to<T>(h)));
  }
  template <class T>
  static bool holds(T x, T y) {
    return factor(x) && factor(y);
  }
};

// fmax and fmin compare; only a NaN raises.
struct Numbers {
  template <class T>
  static bool holds(T x, T y) {
    constexpr Bits<T> infinity = bits_of(std::numeric_limits<T>::infinity());
    return magnitude(x) <= infinity && magnitude(y) <= infinity;
  }
};

// Not negative (-0 included), not NaN.
struct Sqrt {
  template <class T>
  static bool holds(T x) {
    return bits_of(x) <= bits_of(std::numeric_limits<T>::infinity()) || bits_of(x) == bits_of(T(-0.0));
  }
};

// A change of the sign bit.
struct Always {
  template <class T>
  static bool holds(T) {
    return true;
  }
};

// e^x stays normal and finite.
struct Exp {
  template <class T>
  static bool holds(T x) {
    return magnitude(x) <= bits_of(sizeof(T) == 4 ? T(87) : T(708));
  }
};

// Positive normal numbers (the logarithm's short formula) up to the square
// root of the range: its scaling overflows for the largest numbers.
struct Log {
  template <class T>
  static bool holds(T x) {
    constexpr Bits<T> low = bits_of(std::numeric_limits<T>::min());
    constexpr Bits<T> high = bits_of(two_to<T>(std::numeric_limits<T>::max_exponent / 2));
    return bits_of(x) >= low && bits_of(x) <= high;
  }
};

// Within the fast formula's reach, and not so small that the cube of x
// leaves the normal range.
struct Sin {
  template <class T>
  static bool holds(T x) {
    constexpr int low = sizeof(T) == 4 ? -30 : -200, high = sizeof(T) == 4 ? 15 : 20;
    const Bits<T> a = magnitude(x);
    return a == 0 || (a >= bits_of(two_to<T>(low)) && a <= bits_of(two_to<T>(high)));
  }
};

// power over float64: x positive within 2^+-32 of one, y zero or of
// magnitude in [2^-64, 16], so that |y log2 x| <= 512 stays far inside the
// exponent range and every step of the logarithm and the exponential, error
// terms included, stays among normal numbers or exact zeros. None over
// float32: the vector arms of its kernel raise invalid on ordinary inputs.
struct Power {
  template <class T>
  static bool holds(T x, T y) {
    if constexpr (sizeof(T) == 4) {
      return false;
    } else {
      const Bits<T> bx = bits_of(x), my = magnitude(y);
      return bx >= bits_of(two_to<T>(-32)) && bx <= bits_of(two_to<T>(32)) &&
             (my == 0 || (my >= bits_of(two_to<T>(-64)) && my <= bits_of(T(16))));
    }
  }
};

}  // namespace tembrolix::quiet

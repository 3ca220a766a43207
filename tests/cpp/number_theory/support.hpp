// Shared helpers of the number-theory tests.
#pragma once

#include <gmp.h>

#include <string>

#include "bignum/big_natural.hpp"
#include "number_theory/wide_arithmetic.hpp"

namespace tembrolix::number_theory::testing {

// A BigNatural from a decimal text or a sum of terms like "2^128-2^64+1".
inline BigNatural big(const std::string& text) {
  BigNatural v;
  mpz_t term;
  mpz_init(term);
  std::size_t i = 0;
  char sign = '+';
  while (i < text.size()) {
    std::size_t j = text.find_first_of("+-", i);
    if (j == std::string::npos) j = text.size();
    std::string t = text.substr(i, j - i);
    auto caret = t.find('^');
    if (caret == std::string::npos) {
      mpz_set_str(term, t.c_str(), 10);
    } else {
      mpz_ui_pow_ui(term, std::stoul(t.substr(0, caret)), std::stoul(t.substr(caret + 1)));
    }
    if (sign == '+') mpz_add(v.get(), v.get(), term);
    else mpz_sub(v.get(), v.get(), term);
    if (j < text.size()) sign = text[j];
    i = j + 1;
  }
  mpz_clear(term);
  return v;
}

inline std::string decimal(const BigNatural& v) {
  char* s = mpz_get_str(nullptr, 10, v.get());
  std::string out(s);
  void (*free_function)(void*, size_t);
  mp_get_memory_functions(nullptr, nullptr, &free_function);
  free_function(s, out.size() + 1);
  return out;
}

inline u128 u128_of(const std::string& text) { return *big(text).to_u128(); }

// a b mod n by doubling and adding, independent of the Montgomery code.
inline u128 slow_mulmod(u128 a, u128 b, u128 n) {
  a %= n;
  b %= n;
  u128 r = 0;
  while (b != 0) {
    if (b & 1) r = (r >= n - a) ? r - (n - a) : r + a;
    a = (a >= n - a) ? a - (n - a) : a + a;
    b >>= 1;
  }
  return r;
}

// A deterministic generator for random cases (splitmix64).
struct Random {
  u64 state;
  u64 next() {
    u64 z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
};

}  // namespace tembrolix::number_theory::testing

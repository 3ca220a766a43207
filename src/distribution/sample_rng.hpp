// SampleRng: the generator of one `sample` call. A ChaCha12 keystream
// (Bernstein 2008, "ChaCha, a variant of Salsa20", 12 rounds) over a 256-bit
// key, a 64-bit block counter in words 12 and 13 and a 64-bit stream number
// (always 0) in words 14 and 15. The key comes from a 64-bit seed by the PCG32
// expansion or from 32 bytes of system entropy.
//
// Four blocks are computed at a time into 64 output words. Every draw takes
// two words, the earlier one as the low half. The read index (1 to 64; 64
// means no word is left) lives in output word 0, which is always consumed
// before the index is stored there, so the buffer needs no field of its own.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tembrolix::distribution {

// The ChaCha block function: `rounds` rounds (an even number) over the raw
// 16-word input, the output being the working state plus the input.
void chacha_block(const std::uint32_t (&input)[16], int rounds, std::uint32_t (&output)[16]);

class SampleRng {
 public:
  static constexpr std::size_t buffer_words = 64;

  // The key from a seed: state = s; eight times, state = state * a + c
  // (mod 2^64), then a word from the new state, as PCG32's XSH-RR output.
  static SampleRng from_seed(std::uint64_t seed);
  // The key as 32 bytes, little-endian words in order.
  static SampleRng from_key(const unsigned char (&key)[32]);
  // The key from getentropy; a failing entropy source is a panic.
  static SampleRng from_entropy();

  std::uint64_t draw_u64() {
    std::uint32_t i = words_[0];
    if (i <= buffer_words - 2) [[likely]] {
      const std::uint64_t u = words_[i] | (std::uint64_t{words_[i + 1]} << 32);
      words_[0] = i + 2;
      return u;
    }
    if (i == buffer_words - 1) {
      const std::uint64_t low = words_[buffer_words - 1];
      refill();
      const std::uint64_t u = low | (std::uint64_t{words_[0]} << 32);
      words_[0] = 1;
      return u;
    }
    refill();
    const std::uint64_t u = words_[0] | (std::uint64_t{words_[1]} << 32);
    words_[0] = 2;
    return u;
  }

  // n successive draws of draw_u64, copied out in order.
  void draw_u64s(std::uint64_t* out, std::size_t n);

  // The words of the key, the counter and the stream (for tests).
  const std::uint32_t (&state() const)[16] { return state_; }

 private:
  SampleRng();
  // Four blocks with counters c to c + 3 into the output words; c += 4.
  void refill();
  std::uint64_t counter() const;
  void set_counter(std::uint64_t c);

  std::uint32_t words_[buffer_words];
  std::uint32_t state_[16];
};

// A multiple of 2^-53 in [0, 1 - 2^-53] from the top 53 bits: (u >> 11) 2^-53.
inline double unit_from_u64(std::uint64_t u) {
  // Formed without an integer-to-float instruction, which vector units lack
  // for 64-bit integers: the top 52 bits as the fraction of a number in
  // [1, 2), less 1, plus the 53rd bit as 2^-53; every step is exact.
  const double high = std::bit_cast<double>((u >> 12) | 0x3FF0000000000000u) - 1.0;
  return high + std::bit_cast<double>(((u >> 11) & 1) * 0x3CA0000000000000u);
}

// In [2^-53, 1 - 2^-53], never 0 or 1: 1 + the top 52 bits as the fraction,
// less 1 - 2^-53.
inline double open_unit_from_u64(std::uint64_t u) {
  return std::bit_cast<double>((u >> 12) | 0x3FF0000000000000u) - 0.9999999999999999;
}

inline double draw_unit(SampleRng& rng) { return unit_from_u64(rng.draw_u64()); }
inline double draw_open_unit(SampleRng& rng) { return open_unit_from_u64(rng.draw_u64()); }

}  // namespace tembrolix::distribution

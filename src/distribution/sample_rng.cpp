// ChaCha12 keystream and the key expansions of SampleRng.
#include "distribution/sample_rng.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "panic.hpp"
#include "slice/kernel_frame.hpp"

// The lane vectors never cross a call boundary that another translation unit
// sees (everything here inlines or is compiled per target), so the note that
// their passing convention depends on AVX is moot.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace tembrolix::distribution {

namespace {

// "expand 32-byte k" as four little-endian words.
constexpr std::uint32_t sigma[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

constexpr int chacha12_rounds = 12;

// Blocks side by side: lane b of word j is word j of block b.
typedef std::uint32_t Lanes4 __attribute__((vector_size(16)));
typedef std::uint32_t Lanes8 __attribute__((vector_size(32)));
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef unsigned char Bytes32 __attribute__((vector_size(32)));

template <int N>
struct LaneWords;
template <>
struct LaneWords<4> {
  using type = Lanes4;
};
template <>
struct LaneWords<8> {
  using type = Lanes8;
};
template <std::size_t Size>
struct LaneBytes;
template <>
struct LaneBytes<16> {
  using type = Bytes16;
};
template <>
struct LaneBytes<32> {
  using type = Bytes32;
};

// Rotations of every 32-bit lane; by 16 and 8 bits a byte shuffle, one
// instruction where shifts and an or take three.
template <int K, class W>
[[gnu::always_inline]] inline W rotl(W x) {
  if constexpr (std::is_same_v<W, std::uint32_t>) {
    return std::rotl(x, K);
  } else if constexpr (K == 16 || K == 8) {
    using Bytes = typename LaneBytes<sizeof(W)>::type;
    constexpr int lanes = sizeof(W) / 4;
    Bytes order;
    for (int i = 0; i < lanes; ++i)
      for (int j = 0; j < 4; ++j) order[4 * i + j] = static_cast<unsigned char>(4 * i + (j + 4 - K / 8) % 4);
    return reinterpret_cast<W>(__builtin_shuffle(reinterpret_cast<Bytes>(x), order));
  } else {
    return (x << K) | (x >> (32 - K));
  }
}

// One quarter round over any word type (a scalar or a vector of lanes).
template <class W>
[[gnu::always_inline]] inline void quarter_round(W& a, W& b, W& c, W& d) {
  a += b;
  d ^= a;
  d = rotl<16>(d);
  c += d;
  b ^= c;
  b = rotl<12>(b);
  a += b;
  d ^= a;
  d = rotl<8>(d);
  c += d;
  b ^= c;
  b = rotl<7>(b);
}

// Column rounds, then diagonal rounds.
template <class W>
[[gnu::always_inline]] inline void double_round(W (&x)[16]) {
  quarter_round(x[0], x[4], x[8], x[12]);
  quarter_round(x[1], x[5], x[9], x[13]);
  quarter_round(x[2], x[6], x[10], x[14]);
  quarter_round(x[3], x[7], x[11], x[15]);
  quarter_round(x[0], x[5], x[10], x[15]);
  quarter_round(x[1], x[6], x[11], x[12]);
  quarter_round(x[2], x[7], x[8], x[13]);
  quarter_round(x[3], x[4], x[9], x[14]);
}


// N blocks from counter c on into out (16 words a block, block after block).
template <int N>
[[gnu::always_inline]] inline void chacha12_lanes(const std::uint32_t (&state)[16], std::uint64_t counter,
                                                  std::uint32_t* out) {
  typename LaneWords<N>::type input[16];
  for (int j = 0; j < 16; ++j)
    for (int b = 0; b < N; ++b) input[j][b] = state[j];
  for (int b = 0; b < N; ++b) {
    const std::uint64_t c = counter + static_cast<std::uint64_t>(b);
    input[12][b] = static_cast<std::uint32_t>(c);
    input[13][b] = static_cast<std::uint32_t>(c >> 32);
  }
  typename LaneWords<N>::type x[16];
  for (int j = 0; j < 16; ++j) x[j] = input[j];
  for (int r = 0; r < chacha12_rounds; r += 2) double_round(x);
  for (int j = 0; j < 16; ++j) {
    const typename LaneWords<N>::type v = x[j] + input[j];
    for (int b = 0; b < N; ++b) out[16 * b + j] = v[b];
  }
}

void chacha12_four_blocks(const std::uint32_t (&state)[16], std::uint64_t counter, std::uint32_t* out) {
  chacha12_lanes<4>(state, counter, out);
}

// Eight blocks at a time for long runs of draws; the x86-64-v3 build holds
// the eight lanes in one register.
TEMBROLIX_VECTOR_CLONES void chacha12_eight_blocks(const std::uint32_t (&state)[16], std::uint64_t counter,
                                                   std::uint32_t* out) {
  chacha12_lanes<8>(state, counter, out);
}

}  // namespace

void chacha_block(const std::uint32_t (&input)[16], int rounds, std::uint32_t (&output)[16]) {
  std::uint32_t x[16];
  std::memcpy(x, input, sizeof x);
  for (int r = 0; r < rounds; r += 2) double_round(x);
  for (int j = 0; j < 16; ++j) output[j] = x[j] + input[j];
}

SampleRng::SampleRng() {
  std::memset(words_, 0, sizeof words_);
  words_[0] = buffer_words;
  std::memcpy(state_, sigma, sizeof sigma);
  std::memset(state_ + 4, 0, sizeof state_ - sizeof sigma);
}

SampleRng SampleRng::from_seed(std::uint64_t seed) {
  // PCG32 (O'Neill 2014) with the multiplier and increment of rand_core's
  // seed_from_u64; the state advances before each word is formed.
  constexpr std::uint64_t multiplier = 6364136223846793005u;
  constexpr std::uint64_t increment = 11634580027462260723u;
  SampleRng rng;
  std::uint64_t state = seed;
  for (int j = 0; j < 8; ++j) {
    state = state * multiplier + increment;
    const auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
    const auto rotation = static_cast<int>(state >> 59);
    rng.state_[4 + j] = std::rotr(xorshifted, rotation);
  }
  return rng;
}

SampleRng SampleRng::from_key(const unsigned char (&key)[32]) {
  SampleRng rng;
  for (int j = 0; j < 8; ++j) {
    const unsigned char* b = key + 4 * j;
    rng.state_[4 + j] = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                        (std::uint32_t{b[3]} << 24);
  }
  return rng;
}

SampleRng SampleRng::from_entropy() {
  unsigned char key[32];
  // getentropy serves at most 256 bytes a call; the key is one piece.
  if (getentropy(key, sizeof key) != 0)
    panic(std::string("the system entropy source failed: ") + std::strerror(errno));
  return from_key(key);
}

std::uint64_t SampleRng::counter() const { return state_[12] | (std::uint64_t{state_[13]} << 32); }

void SampleRng::set_counter(std::uint64_t c) {
  state_[12] = static_cast<std::uint32_t>(c);
  state_[13] = static_cast<std::uint32_t>(c >> 32);
}

void SampleRng::refill() {
  // The 64-bit counter of each block carries into word 13.
  const std::uint64_t c = counter();
  chacha12_four_blocks(state_, c, words_);
  set_counter(c + 4);
}

void SampleRng::draw_u64s(std::uint64_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const std::uint32_t i = words_[0];
    // From an even index the pairs are consecutive words, the earlier one low:
    // on a little-endian machine that is the memory of the words itself.
    if constexpr (std::endian::native == std::endian::little) {
      if (i % 2 == 0 && i < buffer_words) {
        const std::size_t available = (buffer_words - i) / 2;
        const std::size_t take = available < n - done ? available : n - done;
        // Word 0 holds the index, but an even index is at least 2.
        std::memcpy(out + done, words_ + i, take * sizeof(std::uint64_t));
        words_[0] = static_cast<std::uint32_t>(i + 2 * take);
        done += take;
        continue;
      }
      // With no word left, whole runs of eight blocks (64 draws) go straight
      // into the output: the same words in the same order as refills.
      if (i == buffer_words && n - done >= 64) {
        std::uint64_t c = counter();
        for (; n - done >= 64; done += 64, c += 8)
          chacha12_eight_blocks(state_, c, reinterpret_cast<std::uint32_t*>(out + done));
        set_counter(c);
        continue;
      }
    }
    out[done++] = draw_u64();
  }
}

}  // namespace tembrolix::distribution

// ChaCha12 keystream and the key expansions of SampleRng.
#include "distribution/sample_rng.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "panic.hpp"

namespace tembrolix::distribution {

namespace {

// "expand 32-byte k" as four little-endian words.
constexpr std::uint32_t sigma[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

constexpr int chacha12_rounds = 12;

// One quarter round over any word type (a scalar or a vector of lanes).
template <class W>
[[gnu::always_inline]] inline void quarter_round(W& a, W& b, W& c, W& d) {
  auto rotl = [](W x, int k) { return (x << k) | (x >> (32 - k)); };
  a += b;
  d ^= a;
  d = rotl(d, 16);
  c += d;
  b ^= c;
  b = rotl(b, 12);
  a += b;
  d ^= a;
  d = rotl(d, 8);
  c += d;
  b ^= c;
  b = rotl(b, 7);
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

// Four blocks side by side: lane b of word j is word j of block b.
using Lanes = std::uint32_t __attribute__((vector_size(16)));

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

void SampleRng::refill() {
  Lanes input[16];
  for (int j = 0; j < 16; ++j) input[j] = Lanes{state_[j], state_[j], state_[j], state_[j]};
  // The 64-bit counter of each lane: c, c + 1, c + 2, c + 3 with the carry
  // into word 13.
  const std::uint64_t counter = state_[12] | (std::uint64_t{state_[13]} << 32);
  for (int b = 0; b < 4; ++b) {
    const std::uint64_t c = counter + static_cast<std::uint64_t>(b);
    input[12][b] = static_cast<std::uint32_t>(c);
    input[13][b] = static_cast<std::uint32_t>(c >> 32);
  }
  Lanes x[16];
  for (int j = 0; j < 16; ++j) x[j] = input[j];
  for (int r = 0; r < chacha12_rounds; r += 2) double_round(x);
  for (int j = 0; j < 16; ++j) {
    const Lanes v = x[j] + input[j];
    for (int b = 0; b < 4; ++b) words_[16 * b + j] = v[b];
  }
  const std::uint64_t next = counter + 4;
  state_[12] = static_cast<std::uint32_t>(next);
  state_[13] = static_cast<std::uint32_t>(next >> 32);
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
    }
    out[done++] = draw_u64();
  }
}

}  // namespace tembrolix::distribution

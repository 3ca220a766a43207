// The ChaCha block function against published vectors, the four-block refill
// against the block function, the seed expansion and the draw order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "distribution/sample_rng.hpp"

namespace tembrolix::distribution {
namespace {

// RFC 8439, section 2.3.2: the raw input state and the 20-round block.
TEST(ChaChaBlock, Rfc8439TwentyRounds) {
  const std::uint32_t input[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, 0x03020100, 0x07060504,
                                   0x0b0a0908, 0x0f0e0d0c, 0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c,
                                   0x00000001, 0x09000000, 0x4a000000, 0x00000000};
  const std::uint32_t expected[16] = {0xe4e7f110, 0x15593bd1, 0x1fdd0f50, 0xc47120a3, 0xc7f4d1c7, 0x0368c033,
                                      0x9aaa2204, 0x4e6cd4c3, 0x466482d2, 0x09aa9f07, 0x05d7c214, 0xa2028bd9,
                                      0xd19c12b5, 0xb94e16de, 0xe883d0cb, 0x4e3c50a2};
  std::uint32_t output[16];
  chacha_block(input, 20, output);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(output[j], expected[j]) << "word " << j;
}

std::vector<unsigned char> keystream(SampleRng rng, std::size_t bytes) {
  std::vector<unsigned char> out;
  while (out.size() < bytes) {
    std::uint64_t u = rng.draw_u64();
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<unsigned char>(u >> (8 * k)));
  }
  out.resize(bytes);
  return out;
}

std::vector<unsigned char> from_hex(const char* hex) {
  std::vector<unsigned char> out;
  for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(static_cast<unsigned char>(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

// ChaCha12 with a 64-bit counter and a 64-bit nonce (Strombergson's test
// vectors for the original ChaCha, TC1 with 12 rounds: key and nonce zero):
// the layout of the generator, so its output is the published keystream.
TEST(ChaChaBlock, TwelveRoundKeystreams) {
  unsigned char zero_key[32] = {};
  EXPECT_EQ(keystream(SampleRng::from_key(zero_key), 64),
            from_hex("9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f"
                     "0564f879d27ae3c02ce82834acfa8c793a629f2ca0de6919610be82f411326be"));
}

// Strombergson's TC8 (random key and IV, the IV in words 14 and 15), block 0
// at 12 and at 20 rounds, through the raw block function.
TEST(ChaChaBlock, TwelveRoundsRandomKeyAndIv) {
  const std::vector<unsigned char> key_iv =
      from_hex("c46ec1b18ce8a878725a37e780dfb7351f68ed2e194c79fbc6aebee1a667975d0000000000000000"
               "1ada31d5cf688221");
  std::uint32_t input[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int j = 0; j < 12; ++j) {
    input[4 + j] = 0;
    for (int k = 3; k >= 0; --k) input[4 + j] = (input[4 + j] << 8) | key_iv[4 * j + k];
  }
  const struct {
    int rounds;
    const char* block;
  } cases[] = {
      {12, "1482072784bc6d06b4e73bdc118bc0103c7976786ca918e06986aa251f7e9cc1"
           "b2749a0a16ee83b4242d2e99b08d7c20092b80bc466c87283b61b1b39d0ffbab"},
      {20, "f63a89b75c2271f9368816542ba52f06ed49241792302b00b5e8f80ae9a473af"
           "c25b218f519af0fdd406362e8d69de7f54c604a6e00f353f110f771bdca8ab92"},
  };
  for (const auto& c : cases) {
    std::uint32_t out[16];
    chacha_block(input, c.rounds, out);
    std::vector<unsigned char> bytes;
    for (std::uint32_t w : out)
      for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(w >> (8 * k)));
    EXPECT_EQ(bytes, from_hex(c.block)) << c.rounds << " rounds";
  }
}

// The refill's four lanes give the same words as four block calls.
TEST(SampleRng, RefillMatchesTheBlockFunction) {
  SampleRng rng = SampleRng::from_seed(7);
  std::uint32_t input[16];
  for (int j = 0; j < 16; ++j) input[j] = rng.state()[j];
  std::vector<std::uint32_t> expected;
  for (int block = 0; block < 12; ++block) {
    input[12] = static_cast<std::uint32_t>(block);
    std::uint32_t out[16];
    chacha_block(input, 12, out);
    expected.insert(expected.end(), out, out + 16);
  }
  for (std::size_t k = 0; k < expected.size() / 2; ++k) {
    const std::uint64_t u = rng.draw_u64();
    EXPECT_EQ(u, expected[2 * k] | (std::uint64_t{expected[2 * k + 1]} << 32)) << "draw " << k;
  }
}

TEST(SampleRng, SeedExpansionAdvancesBeforeEachWord) {
  SampleRng rng = SampleRng::from_seed(7);
  EXPECT_EQ(rng.state()[4], 0x3b400cc8u);
  EXPECT_EQ(rng.state()[0], 0x61707865u);
  for (int j = 12; j < 16; ++j) EXPECT_EQ(rng.state()[j], 0u);
}

// Bulk draws follow the same stream as single ones, from any position.
TEST(SampleRng, BulkDrawsMatchSingleDraws) {
  for (std::size_t skip : {0, 1, 5, 31, 32, 33}) {
    SampleRng a = SampleRng::from_seed(11), b = SampleRng::from_seed(11);
    for (std::size_t k = 0; k < skip; ++k) EXPECT_EQ(a.draw_u64(), b.draw_u64());
    std::vector<std::uint64_t> bulk(1000);
    a.draw_u64s(bulk.data(), bulk.size());
    for (std::size_t k = 0; k < bulk.size(); ++k) EXPECT_EQ(bulk[k], b.draw_u64()) << skip << " " << k;
  }
}

TEST(SampleRng, UnitVariates) {
  EXPECT_EQ(unit_from_u64(0), 0.0);
  EXPECT_EQ(unit_from_u64(~std::uint64_t{0}), 1.0 - 0x1p-53);
  EXPECT_EQ(unit_from_u64(std::uint64_t{1} << 63), 0.5);
  EXPECT_EQ(open_unit_from_u64(0), 0x1p-53);
  EXPECT_EQ(open_unit_from_u64(~std::uint64_t{0}), 1.0 - 0x1p-53);
  SampleRng rng = SampleRng::from_seed(3);
  for (int k = 0; k < 10000; ++k) {
    const std::uint64_t u = rng.draw_u64();
    ASSERT_EQ(unit_from_u64(u), static_cast<double>(u >> 11) * 0x1p-53) << u;
    ASSERT_EQ(open_unit_from_u64(u), static_cast<double>(u >> 12) * 0x1p-52 + 0x1p-53) << u;
  }
}

TEST(SampleRng, EntropyKeysDiffer) {
  SampleRng a = SampleRng::from_entropy(), b = SampleRng::from_entropy();
  EXPECT_NE(a.draw_u64(), b.draw_u64());
}

}  // namespace
}  // namespace tembrolix::distribution

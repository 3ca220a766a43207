"""A model of the sampling generator in plain Python: ChaCha12 over a key from
the PCG32 seed expansion, a 64-bit block counter and stream 0, four blocks per
refill, two 32-bit words per draw (the earlier one low)."""

MASK32 = 0xFFFFFFFF
MASK64 = 0xFFFFFFFFFFFFFFFF
SIGMA = [0x61707865, 0x3320646E, 0x79622D32, 0x6B206574]


def rotl(x, k):
    return ((x << k) | (x >> (32 - k))) & MASK32


def quarter(x, a, b, c, d):
    x[a] = (x[a] + x[b]) & MASK32
    x[d] = rotl(x[d] ^ x[a], 16)
    x[c] = (x[c] + x[d]) & MASK32
    x[b] = rotl(x[b] ^ x[c], 12)
    x[a] = (x[a] + x[b]) & MASK32
    x[d] = rotl(x[d] ^ x[a], 8)
    x[c] = (x[c] + x[d]) & MASK32
    x[b] = rotl(x[b] ^ x[c], 7)


def chacha_block(state, rounds):
    x = list(state)
    for _ in range(rounds // 2):
        quarter(x, 0, 4, 8, 12)
        quarter(x, 1, 5, 9, 13)
        quarter(x, 2, 6, 10, 14)
        quarter(x, 3, 7, 11, 15)
        quarter(x, 0, 5, 10, 15)
        quarter(x, 1, 6, 11, 12)
        quarter(x, 2, 7, 8, 13)
        quarter(x, 3, 4, 9, 14)
    return [(a + b) & MASK32 for a, b in zip(x, state)]


def key_from_seed(seed):
    state = seed
    words = []
    for _ in range(8):
        state = (state * 6364136223846793005 + 11634580027462260723) & MASK64
        x = (((state >> 18) ^ state) >> 27) & MASK32
        r = state >> 59
        words.append(((x >> r) | (x << ((32 - r) & 31))) & MASK32)
    return words


class ModelRng:
    def __init__(self, seed):
        self.key = key_from_seed(seed)
        self.counter = 0
        self.words = []

    def word(self):
        if not self.words:
            for _ in range(4):
                c = self.counter
                state = SIGMA + self.key + [c & MASK32, c >> 32, 0, 0]
                self.words += chacha_block(state, 12)
                self.counter += 1
        return self.words.pop(0)

    def u64(self):
        low = self.word()
        return low | (self.word() << 32)

    def unit(self):
        return (self.u64() >> 11) * 2.0**-53


def model_uniform(low, high, size, seed):
    rng = ModelRng(seed)
    return [low + (high - low) * rng.unit() for _ in range(size)]

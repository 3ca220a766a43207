"""The submodule number_theory: known values, errors, cross-checks against
sympy on random and structured inputs, signal handling and memory bounds."""

import math
import os
import random
import re
import signal
import subprocess
import time

import gmpy2
import numpy as np
import pytest
import sympy

import tembrolix
from memory_limit import memory_errors, run_limited

nt = tembrolix.number_theory

TOP = 2**64 - 1


def mersenne(p):
    return 2**p - 1


# ---------------------------------------------------------------------------
# The module, docstrings and argument handling.


def test_module_and_all():
    assert nt.__name__ == "number_theory"
    assert nt.__all__ == ["is_prime", "factor", "next_prime", "prev_prime", "totient", "prime_count", "primes"]
    for name in nt.__all__:
        assert getattr(nt, name).__module__ == "number_theory"


@pytest.mark.parametrize("name, doc", [
    ("is_prime", "is_prime(n)\n--\n\nWhether `n` is prime."),
    ("factor", "factor(n)\n--\n\nThe prime factors of `n` in increasing order, each with its multiplicity."),
    ("next_prime", "next_prime(n)\n--\n\nThe smallest prime above `n`."),
    ("prev_prime", "prev_prime(n)\n--\n\nThe largest prime below `n`, or `None` if `n` is 2 or less."),
    ("totient", "totient(n)\n--\n\nEuler's totient: how many integers from 1 to `n` are coprime to `n`."),
    ("prime_count", "prime_count(n)\n--\n\nHow many primes are below `n`."),
    ("primes", "primes(start, stop=None)\n--\n\nThe primes from `start` up to but not including `stop`, as an array "
               "of uint64. With one argument, the primes below it, as `range`\ncounts."),
])
def test_docstrings(name, doc):
    signature, text = doc.split("\n--\n\n")
    function = getattr(nt, name)
    assert function.__doc__ == text
    assert function.__text_signature__ == signature[len(name):]


@pytest.mark.parametrize("call, message", [
    (lambda: nt.is_prime(), "is_prime() missing 1 required positional argument: 'n'"),
    (lambda: nt.factor(1, 2), "factor() takes 1 positional argument but 2 were given"),
    (lambda: nt.totient(m=3), "totient() got an unexpected keyword argument 'm'"),
    (lambda: nt.next_prime(3, n=3), "next_prime() got multiple values for argument 'n'"),
    (lambda: nt.primes(), "primes() missing 1 required positional argument: 'start'"),
    (lambda: nt.primes(1, 2, 3), "primes() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda: nt.prime_count(k=1), "prime_count() got an unexpected keyword argument 'k'"),
])
def test_argument_errors(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message


@pytest.mark.parametrize("function", ["is_prime", "factor", "next_prime", "prev_prime", "totient"])
@pytest.mark.parametrize("value, error", [
    (-7, OverflowError), (-(2**200), OverflowError), (2.0, TypeError), ("7", TypeError), (None, TypeError),
])
def test_conversion_errors_of_n(function, value, error):
    with pytest.raises(error) as info:
        getattr(nt, function)(value)
    assert info.value.__notes__ == ["while processing 'n'"]


@pytest.mark.parametrize("call, error, parameter", [
    (lambda: nt.prime_count(2**64), OverflowError, "n"),
    (lambda: nt.prime_count(-1), OverflowError, "n"),
    (lambda: nt.prime_count(10.0), TypeError, "n"),
    (lambda: nt.primes(-1), OverflowError, "start"),
    (lambda: nt.primes(2**64), OverflowError, "start"),
    (lambda: nt.primes(3, -1), OverflowError, "stop"),
    (lambda: nt.primes(3, stop=2**64), OverflowError, "stop"),
    (lambda: nt.primes(3, 1.5), TypeError, "stop"),
])
def test_conversion_errors_of_bounds(call, error, parameter):
    with pytest.raises(error) as info:
        call()
    assert info.value.__notes__ == [f"while processing '{parameter}'"]


@pytest.mark.parametrize("function", ["factor", "totient"])
def test_zero_is_rejected(function):
    with pytest.raises(ValueError, match=f"^{function} needs a positive integer$"):
        getattr(nt, function)(0)


class Index:
    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


def test_index_objects_are_integers():
    assert nt.is_prime(True) is False
    assert nt.is_prime(Index(2**127 - 1)) is True
    assert nt.factor(np.uint64(2**63)) == [(2, 63)]
    assert nt.next_prime(np.int64(7)) == 11
    assert nt.prime_count(Index(10)) == 4
    assert list(nt.primes(np.int8(10), Index(20))) == [11, 13, 17, 19]


# ---------------------------------------------------------------------------
# Known values.


@pytest.mark.parametrize("n, expected", [
    (0, False), (1, False), (2, True), (3, True), (5, True), (37, True), (1669, True), (1679, False),
    (1680, False), (1681, False), (1373653, False), (3215031751, False), (2**64 - 59, True), (2**64 - 1, False),
    (2**64 + 13, True), (2**127 - 1, True), (2**128 + 51, True), (2**521 - 1, True), (4294967291**2, False),
])
def test_is_prime_values(n, expected):
    assert nt.is_prime(n) is expected


@pytest.mark.parametrize("n, expected", [
    (1, []), (2, [(2, 1)]), (12, [(2, 2), (3, 1)]), (1681, [(41, 2)]),
    (2**64 - 1, [(3, 1), (5, 1), (17, 1), (257, 1), (641, 1), (65537, 1), (6700417, 1)]),
    (2**64, [(2, 64)]),
    (18446743979220271189, [(4294967279, 1), (4294967291, 1)]),
    (4294967291**2, [(4294967291, 2)]),
    ((2**127 - 1) * 1000003, [(1000003, 1), (2**127 - 1, 1)]),
    (2**128 + 51, [(2**128 + 51, 1)]),
    (2**5000 * 3**2000 * 37**100, [(2, 5000), (3, 2000), (37, 100)]),
])
def test_factor_values(n, expected):
    assert nt.factor(n) == expected


@pytest.mark.parametrize("n, expected", [
    (1, 1), (2, 1), (36, 12), (2**64, 2**63), (2**64 - 59, 2**64 - 60), (2**128 + 51, 2**128 + 50),
    (2**300, 2**299),
])
def test_totient_values(n, expected):
    assert nt.totient(n) == expected


@pytest.mark.parametrize("n, expected", [
    (0, 2), (1, 2), (2, 3), (7, 11), (2**64 - 59, 2**64 + 13), (2**64, 2**64 + 13), (2**128 - 159, 2**128 + 51),
    (2**128, 2**128 + 51),
])
def test_next_prime_values(n, expected):
    assert nt.next_prime(n) == expected


@pytest.mark.parametrize("n, expected", [
    (0, None), (1, None), (2, None), (3, 2), (4, 3), (2**64, 2**64 - 59), (2**64 + 13, 2**64 - 59),
    (2**128 + 51, 2**128 - 159),
])
def test_prev_prime_values(n, expected):
    assert nt.prev_prime(n) == expected


@pytest.mark.parametrize("n, expected", [
    (0, 0), (1, 0), (2, 0), (3, 1), (8, 4), (10, 4), (100, 25), (3840, 532), (3848, 533), (10**4, 1229),
    (10**5, 9592), (10**6, 78498), (10**7, 664579), (10**8, 5761455),
])
def test_prime_count_values(n, expected):
    assert nt.prime_count(n) == expected


@pytest.mark.parametrize("args, kwargs, expected", [
    ((10,), {}, [2, 3, 5, 7]),
    ((10, 20), {}, [11, 13, 17, 19]),
    ((20, 10), {}, []),
    ((10, 10), {}, []),
    ((0,), {}, []),
    ((5,), {"stop": None}, [2, 3]),
    ((), {"start": 3, "stop": 12}, [3, 5, 7, 11]),
    ((30, 40), {}, [31, 37]),
    ((2**64 - 100, TOP), {}, [2**64 - 95, 2**64 - 83, 2**64 - 59]),
    ((TOP, 0), {}, []),
    ((10**12, 10**12 + 100), {}, [10**12 + 39, 10**12 + 61, 10**12 + 63, 10**12 + 91]),
])
def test_primes_values(args, kwargs, expected):
    result = nt.primes(*args, **kwargs)
    assert isinstance(result, np.ndarray)
    assert result.dtype == np.uint64 and result.ndim == 1
    assert result.tolist() == expected


# ---------------------------------------------------------------------------
# Cross-checks against sympy.

CARMICHAEL = [561, 1105, 1729, 2465, 2821, 6601, 8911, 10585, 15841, 29341, 41041, 46657, 52633, 62745, 63973,
              75361, 101101, 115921, 126217, 162401, 172081, 188461, 252601, 278545, 294409, 314821, 334153,
              340561, 399001, 410041, 449065, 488881, 512461]
SPSP2 = [2047, 3277, 4033, 4681, 8321, 15841, 29341, 42799, 49141, 52633, 65281, 74665, 80581, 85489, 88357,
         90751, 104653, 130561, 196093, 220729, 233017, 252601, 253241, 256999, 271951, 280601, 314821, 357761,
         390937, 458989, 476971, 486737, 3825123056546413051, 318665857834031151167461,
         3317044064679887385961981]


def chernick_carmichaels(low, count):
    """Carmichael numbers (6k+1)(12k+1)(18k+1) whose three factors are prime,
    from k >= low, as the triples of factors."""
    out, k = [], low
    while len(out) < count:
        factors = (6 * k + 1, 12 * k + 1, 18 * k + 1)
        if all(sympy.isprime(f) for f in factors):
            out.append(factors)
        k += 1
    return out


def product(factors):
    n = 1
    for f in factors:
        n *= f
    return n


def structured_numbers():
    numbers = set(CARMICHAEL) | set(SPSP2)
    numbers |= {product(t) for t in chernick_carmichaels(1, 10) + chernick_carmichaels(10**6, 5)
                + chernick_carmichaels(2**40, 5)}
    # Composite Mersenne numbers with a prime exponent and composite Fermat
    # numbers are strong pseudoprimes to base 2.
    numbers |= {mersenne(p) for p in sympy.primerange(2, 400)}
    numbers |= {2**(2**k) + 1 for k in range(10)}
    for base in [2**20, 2**32 - 1000, 2**40, 2**62, 2**64 - 10**6, 2**64 + 10**6, 2**100, 2**127, 2**200]:
        p = sympy.nextprime(base)
        q = sympy.nextprime(p)
        numbers |= {p, q, p * p, p * q, p * q * q}
    numbers |= set(range(2**64 - 300, 2**64 + 300)) | set(range(2**128 - 300, 2**128 + 300))
    numbers |= set(range(0, 3000))
    return sorted(numbers)


def test_pseudoprime_lists_are_what_they_claim():
    for n in CARMICHAEL:
        assert not sympy.isprime(n) and all(pow(a, n - 1, n) == 1 for a in range(2, 50) if sympy.gcd(a, n) == 1)
    for n in SPSP2 + [mersenne(p) for p in (11, 23, 29, 67, 131)]:
        assert not sympy.isprime(n) and gmpy2.is_strong_prp(n, 2)


def test_is_prime_structured_against_sympy():
    wrong = [n for n in structured_numbers() if nt.is_prime(n) != sympy.isprime(n)]
    assert wrong == []


@pytest.mark.parametrize("bits", [16, 32, 63, 64, 65, 100, 128, 129, 200, 521])
def test_is_prime_random_against_sympy(bits):
    rng = random.Random(bits)
    numbers = [rng.getrandbits(bits) | 1 for _ in range(1500)]
    numbers += [sympy.randprime(2**(bits - 1), 2**bits) for _ in range(20)]
    wrong = [n for n in numbers if nt.is_prime(n) != sympy.isprime(n)]
    assert wrong == []


def test_large_mersenne_numbers():
    for p in [521, 607, 1279, 2203]:
        assert nt.is_prime(mersenne(p))
    for p in [523, 1277, 2207]:
        assert not nt.is_prime(mersenne(p))


def as_pairs(factorint):
    return sorted(factorint.items())


def test_factor_random_against_sympy():
    rng = random.Random(5)
    numbers = [rng.getrandbits(rng.randrange(2, 50)) + 1 for _ in range(400)]
    numbers += [n for n in structured_numbers() if n < 2**63]
    numbers += [sympy.randprime(2**31, 2**32) * sympy.randprime(2**31, 2**32) for _ in range(2)]
    for n in numbers:
        if n == 0:
            continue
        assert nt.factor(n) == as_pairs(sympy.factorint(n)), n


@pytest.mark.parametrize("seed", range(4))
def test_factor_of_built_products(seed):
    # Products of known primes on all three paths, with repeated factors: at
    # most one large prime, so that the rho method finds the others quickly.
    rng = random.Random(seed)
    expected = {}
    for bits in rng.sample([2, 5, 8, 13, 20, 28, 33], 4) + [rng.choice([40, 64, 90, 130])]:
        p = sympy.randprime(2**(bits - 1), 2**bits)
        expected[p] = expected.get(p, 0) + rng.randrange(1, 4)
    n = 1
    for p, k in expected.items():
        n *= p**k
    assert nt.factor(n) == sorted(expected.items())


def test_factor_of_carmichael_numbers_above_64_bits():
    for factors in chernick_carmichaels(2**36, 3) + chernick_carmichaels(2**39, 1):
        n = product(factors)
        assert nt.factor(n) == [(f, 1) for f in factors]
        assert nt.totient(n) == product(f - 1 for f in factors)


def test_totient_against_sympy():
    rng = random.Random(9)
    numbers = [rng.getrandbits(rng.randrange(1, 48)) + 1 for _ in range(300)] + CARMICHAEL + SPSP2[:-3]
    numbers += [2**64 - 1, 2**64 + 1, 2**128 - 1, 3**80 * 5**40, (2**61 - 1) ** 2]
    for n in numbers:
        assert nt.totient(n) == sympy.totient(n), n


def test_prime_stepping_against_sympy():
    rng = random.Random(13)
    starts = [rng.getrandbits(rng.choice([8, 20, 40, 63, 64, 65, 100, 128, 150])) for _ in range(150)]
    starts += [2**64 - 60, 2**64 - 59, 2**64 - 58, 2**64, 2**64 + 13, 2**64 + 14, 2**128 - 160, 2**128,
               2**128 + 51, 2**128 + 52, 1680, 1681, 3, 4, 5]
    for n in starts:
        assert nt.next_prime(n) == sympy.nextprime(n), n
        assert nt.prev_prime(n) == (sympy.prevprime(n) if n > 2 else None), n


@pytest.mark.parametrize("start, stop", [
    (0, 100000), (99990, 110000), (10**9, 10**9 + 50000), (10**12, 10**12 + 30000),
    (2**52 - 20000, 2**52 + 20000), (TOP - 30000, TOP),
])
def test_primes_against_sympy(start, stop):
    assert nt.primes(start, stop).tolist() == list(sympy.primerange(start, stop))


def plain_sieve(start, stop):
    """The primes in [start, stop), by crossing off the window with the primes
    up to its square root."""
    root = math.isqrt(max(stop - 1, 0))
    small = np.ones(root + 1, dtype=bool)
    small[:2] = False
    for q in range(2, math.isqrt(root) + 1):
        if small[q]:
            small[q * q::q] = False
    window = np.ones(max(stop - start, 0), dtype=bool)
    window[:max(0, 2 - start)] = False
    for q in np.flatnonzero(small).tolist():
        first = max(q * q, -(-start // q) * q)
        window[first - start::q] = False
    return (np.flatnonzero(window) + start).tolist()


# Segments from a start of s cover 3840, 7680, 15360, ... numbers from
# s - s mod 30 on: ranges ending just past those boundaries, and random ranges
# at several sizes.
SEGMENT_ENDS = [30 * 128 * (2**k - 1) for k in range(1, 14)]


def sieve_ranges():
    rng = random.Random(16)
    ranges = []
    for start in (0, 1, 7, 29, 31, 997, 123456, 10**9 + 7, 10**12 - 1):
        base = start - start % 30
        for end in SEGMENT_ENDS[:6]:
            ranges.append((start, base + end + rng.randrange(-40, 40)))
    for magnitude in (10**3, 10**6, 10**9, 10**12):
        for _ in range(8):
            start = rng.randrange(magnitude)
            ranges.append((start, start + rng.randrange(1, 20000)))
    return [(a, max(a, b)) for a, b in ranges]


def test_primes_of_many_ranges_against_plain_sieve():
    wrong = [(a, b) for a, b in sieve_ranges() if nt.primes(a, b).tolist() != plain_sieve(a, b)]
    assert not wrong


def test_prime_count_matches_primes_and_sympy():
    rng = random.Random(21)
    for n in [rng.randrange(0, 3 * 10**6) for _ in range(30)] + [3839, 3840, 3841, 3847, 3848, 3849]:
        assert nt.prime_count(n) == sympy.primepi(n - 1) == len(nt.primes(n)), n


# ---------------------------------------------------------------------------
# Signals and memory.


def interrupt_soon(delay=0.3):
    """Sends SIGINT to this process after `delay` seconds, from another
    process: the calls hold the interpreter lock, so a thread of this one
    could not run until they return."""
    return subprocess.Popen(["sh", "-c", f"sleep {delay}; kill -INT {os.getpid()}"])


@pytest.mark.parametrize("call", [
    lambda: nt.prime_count(10**13),
    lambda: nt.primes(2**60, 2**60 + 10**9),  # a minute of sieving, its result fits in memory
    lambda: nt.factor(sympy.nextprime(2**100) * sympy.nextprime(2**101)),
    lambda: nt.next_prime(10**4000),
    lambda: nt.totient(sympy.nextprime(2**110) * sympy.nextprime(2**120)),
], ids=["prime_count", "primes", "factor_big", "next_prime_big", "totient"])
def test_keyboard_interrupt_stops_long_calls(call):
    # A process that a shell without job control started in the background
    # inherits SIGINT as ignored, and Python then installs no handler: the
    # test sets Python's own for its duration.
    old = signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        sender = interrupt_soon()
        began = time.monotonic()
        try:
            with pytest.raises(KeyboardInterrupt):
                call()
        finally:
            sender.kill()
            sender.wait()
    finally:
        signal.signal(signal.SIGINT, old)
    # A safety bound, far below what any of the calls would take to finish.
    assert time.monotonic() - began < 30


def test_sieve_near_the_top_needs_little_memory():
    result = run_limited("""
        print(nt.primes(2**64 - 100, 2**64 - 1).tolist())
        print(nt.primes(2**64 - 10**7, 2**64 - 10**7 + 3000).size)
    """, 256 * 2**20)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.split("\n")
    assert lines[0] == str([2**64 - 95, 2**64 - 83, 2**64 - 59])
    assert int(lines[1]) == len(list(sympy.primerange(2**64 - 10**7, 2**64 - 10**7 + 3000)))


def test_result_too_large_is_a_memory_error():
    # 2 * 10**9 fits any machine's memory but not the limit: the reservation
    # or the growing result fails and says so.
    result = run_limited("""
        for stop in (10**11, 2 * 10**9):
            try:
                nt.primes(0, stop)
            except MemoryError as error:
                print("MemoryError:", error)
        print(nt.primes(10).tolist())
    """, 512 * 2**20)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.split("\n")
    for line in lines[:2]:
        assert re.fullmatch(r"MemoryError: could not allocate \d+ bytes for .*primes.*", line), line
    assert lines[2] == "[2, 3, 5, 7]"


@pytest.mark.parametrize("args", [(0, 2**40), (2**64 - 1,), (2**63, 2**64 - 1)])
def test_count_bound_beyond_physical_memory_raises_at_once(args):
    low, high = (0, args[0]) if len(args) == 1 else args
    bound_bytes = 8 * int(0.9 * (high - low) / np.log(high))  # below the count itself
    if bound_bytes <= os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE"):
        pytest.skip("this machine holds the array")
    # Under a limit of 64 MiB: a sieve that had started would fail on its
    # growing result instead, with a message of its own.
    [message] = memory_errors("", [f"nt.primes(*{args!r})"], 64 * 2**20)[:1]
    match = re.fullmatch(r"could not allocate (\d+) bytes for up to (\d+) primes from (\d+) to (\d+), "
                         r"more than the \d+ bytes of this machine's memory", message)
    assert match, message
    size, count, start, stop = map(int, match.groups())
    assert size == 8 * count and count * 8 >= bound_bytes and (start, stop) == (low, high)

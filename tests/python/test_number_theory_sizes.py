"""Number theory on the paths for large numbers: probable-prime tests on limb
residues and on GMP, sieved windows of next_prime and prev_prime, the
elliptic curve method and perfect powers in factor, and how fast the long
calls answer a signal. gmpy2 and sympy are the oracles."""

import os
import random
import subprocess
import sys
import textwrap

import gmpy2
import pytest
import sympy

import tembrolix as tx

nt = tx.number_theory

UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def bpsw(n):
    """The strong Baillie-PSW test: strong base-2 test and strong Lucas test
    with Selfridge's parameters."""
    return n == 2 or (n > 2 and n % 2 == 1 and gmpy2.is_strong_prp(n, 2) and gmpy2.is_strong_selfridge_prp(n))


# 129 to 512 bits run on limb residues with our own base-2 power, 513 to 2048
# bits with GMP's power, above 2048 bits on mpz arithmetic.
@pytest.mark.parametrize("bits", [129, 192, 256, 320, 511, 512, 513, 1024, 2047, 2048, 2049, 3000])
def test_is_prime_agrees_with_bpsw(bits):
    rng = random.Random(bits)
    count = 40 if bits <= 1024 else 8 if bits <= 2049 else 3
    for _ in range(count):
        n = rng.getrandbits(bits) | (1 << (bits - 1)) | 1
        if rng.random() < 0.5:
            n = int(gmpy2.next_prime(n))
        assert nt.is_prime(n) == bpsw(n), n


# Above 8192 bits the base-2 power goes in windows with polls between them.
@pytest.mark.parametrize("exponent, prime", [(4423, True), (9689, True), (9697, False), (11213, True)])
def test_is_prime_of_mersenne_numbers(exponent, prime):
    assert nt.is_prime(2**exponent - 1) == prime


def test_is_prime_of_large_composites_without_small_factors():
    rng = random.Random(9)
    small = gmpy2.primorial(8191)
    for bits in (8193, 20000):
        n = rng.getrandbits(bits) | (1 << (bits - 1)) | 1
        while gmpy2.gcd(n, small) != 1:
            n += 2
        assert not nt.is_prime(n)


def test_is_prime_rejects_pseudoprimes_and_powers_above_128_bits():
    # (6k + 1)(12k + 1)(18k + 1) with three prime factors: Carmichael numbers,
    # several of them strong pseudoprimes to base 2, which the Lucas test
    # must catch.
    k, found, strong = 2**45, 0, 0
    while found < 20:
        k += 1
        a, b, c = 6 * k + 1, 12 * k + 1, 18 * k + 1
        if gmpy2.is_prime(a) and gmpy2.is_prime(b) and gmpy2.is_prime(c):
            n = a * b * c
            strong += gmpy2.is_strong_prp(n, 2)
            assert not nt.is_prime(n)
            found += 1
    assert strong > 0
    rng = random.Random(7)
    for bits in (70, 300, 1100):
        p = int(gmpy2.next_prime(rng.getrandbits(bits)))
        assert not nt.is_prime(p * p)
        assert not nt.is_prime(p**3)
        assert not nt.is_prime(p * int(gmpy2.next_prime(8191)))


@pytest.mark.parametrize("bits", [129, 200, 600, 1000, 1600, 3100])
def test_next_and_prev_prime_above_2_128(bits):
    rng = random.Random(bits)
    for _ in range(6 if bits < 2000 else 1):
        n = rng.getrandbits(bits) | (1 << (bits - 1))
        assert nt.next_prime(n) == gmpy2.next_prime(n)
        assert nt.prev_prime(n) == sympy.prevprime(n)


def test_prime_stepping_across_2_128():
    top = 2**128
    # Downwards from just above 2^128, the windows give way to single steps
    # before they would reach it.
    for offset in (1, 50, 2048, 3000, 10**5):
        assert nt.prev_prime(top + offset) == sympy.prevprime(top + offset)
    assert nt.next_prime(top - 200) == gmpy2.next_prime(top - 200)
    assert nt.next_prime(top) == gmpy2.next_prime(top)
    # A prime as the start is skipped in both directions.
    p = int(gmpy2.next_prime(10**300))
    assert nt.next_prime(p) == gmpy2.next_prime(p)
    assert nt.prev_prime(p) < p and nt.prev_prime(p) == sympy.prevprime(p)


def semiprime(rng, digits):
    half = digits // 2
    p = int(gmpy2.next_prime(rng.randrange(10 ** (half - 1), 10**half)))
    q = int(gmpy2.next_prime(rng.randrange(10 ** (digits - half - 1), 10 ** (digits - half))))
    return p * q


@pytest.mark.parametrize("digits", [22, 30, 36, 40])
def test_factor_balanced_semiprimes(digits):
    rng = random.Random(digits)
    for _ in range(2 if digits < 40 else 1):
        n = semiprime(rng, digits)
        factors = nt.factor(n)
        assert len(factors) == 2 and factors[0][0] * factors[1][0] == n
        assert factors[0][0] < factors[1][0] and all(bpsw(p) and k == 1 for p, k in factors)
        if digits <= 22:
            assert factors == sorted(sympy.factorint(n).items())


@pytest.mark.parametrize("n, expected", [
    (41**10000, [(41, 10000)]),
    (3**4000 * 1000003**300, [(3, 4000), (1000003, 300)]),
    (2**64 * 10000019**50, [(2, 64), (10000019, 50)]),
], ids=["41^10000", "3^4000 1000003^300", "2^64 10000019^50"])
def test_factor_of_perfect_powers(n, expected):
    assert nt.factor(n) == expected


def test_factor_powers_of_big_primes():
    rng = random.Random(3)
    # A cube that fits in 128 bits and is too large for rho's budget.
    p = int(gmpy2.next_prime(2**42 + rng.randrange(2**40)))
    assert nt.factor(p**3) == [(p, 3)]
    q = int(gmpy2.next_prime(2**70 + 12345))
    r = int(gmpy2.next_prime(2**61))
    assert nt.factor(q**5 * r) == sorted([(q, 5), (r, 1)])
    assert nt.factor((q * r) ** 2) == sorted([(q, 2), (r, 2)])
    # Three primes: rho finds the smallest within its budget, the elliptic
    # curve method splits the rest.
    small = int(gmpy2.next_prime(2**30 + 7))
    n = q * r * small
    assert nt.factor(n) == sorted([(q, 1), (r, 1), (small, 1)])
    assert nt.totient(n) == (q - 1) * (r - 1) * (small - 1)


def signal_latency(setup, call, delay):
    """Runs `call` in a fresh interpreter and raises from a SIGALRM handler
    after `delay` seconds; returns the seconds from the alarm to the
    exception, or None if the call finished first."""
    program = textwrap.dedent("""
        import signal, sys, time
        import numpy as np
        import tembrolix as tx
        nt = tx.number_theory
    """) + textwrap.dedent(setup) + textwrap.dedent(f"""
        class Alarm(Exception):
            pass
        def raise_alarm(*_):
            raise Alarm
        signal.signal(signal.SIGALRM, raise_alarm)
        began = time.monotonic()
        signal.setitimer(signal.ITIMER_REAL, {delay})
        try:
            {call}
            print("finished")
        except Alarm:
            print(time.monotonic() - began - {delay})
    """)
    out = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=600)
    assert out.returncode == 0, out.stderr
    text = out.stdout.strip()
    return None if text == "finished" else float(text)


LONG_CALLS = {
    # A 100,000-digit number with no factor below 8192, so that the
    # probable-prime test runs.
    "is_prime_100000_digits": ("""
        import gmpy2
        n, small = 10**99999 + 1, gmpy2.primorial(8191)
        while gmpy2.gcd(n, small) != 1:
            n += 2
    """, "nt.is_prime(n)"),
    "is_prime_mersenne_44497": ("", "nt.is_prime(2**44497 - 1)"),
    "prev_prime_100000_digits": ("", "nt.prev_prime(10**100000)"),
    "index_of_tolerant_3e7": ("""
        x = np.random.default_rng(1).random(30_000_000)
        y = x[:10].copy()
    """, "tx.index_of(x, y, 1e-14)"),
    "prime_count_1e13": ("", "nt.prime_count(10**13)"),
    "primes_above_2_60": ("", "nt.primes(2**60, 2**60 + 10**9)"),
    "classes_tolerant_3e7": ("""
        x = np.random.default_rng(1).random(30_000_000)
    """, "tx.classes(x, 1e-14)"),
}


@pytest.mark.skipif(UNDER_ASAN, reason="AddressSanitizer makes the long calls many times slower")
@pytest.mark.parametrize("name", sorted(LONG_CALLS))
def test_long_calls_answer_a_signal_within_half_a_second(name):
    setup, call = LONG_CALLS[name]
    for delay in (0.1, 0.6):
        latency = signal_latency(setup, call, delay)
        assert latency is not None, f"{name} finished within {delay} s"
        assert latency < 0.5, f"{name}: {latency:.3f} s from the signal to the exception"

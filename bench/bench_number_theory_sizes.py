"""Number theory at every size against gmpy2 (GMP's own tests) and sympy.

is_prime on primes of 128 to 1024 bits against gmpy2.is_bpsw_prp, and on
random 300-digit odd numbers (mostly composite) against gmpy2.is_prime;
next_prime from ten starting points near 10^300 against gmpy2.next_prime;
factor of balanced 30-digit semiprimes and of the powers 41^10000 and
3^4000 * 1000003^300 against sympy.factorint. (40-digit semiprimes, which
sympy takes minutes over, factor in about a second; the tests hold one.)
prime_count at 10^9, 10^10 and 10^11 against Debian's primesieve program on
one thread (`primesieve n -t1 -c`), the time of `primesieve 10 -t1 -c` taken
off as the program's start; the counts are checked against their known
values first.
"""

import random
import shutil
import subprocess

import gmpy2
import sympy

import tembrolix as tx

nt = tx.number_theory

KNOWN_COUNTS = {10**9: 50847534, 10**10: 455052511, 10**11: 4118054813}


def primesieve_count(n):
    out = subprocess.run(["primesieve", str(n), "-t1", "-c", "-q"], check=True, capture_output=True, text=True)
    return int(out.stdout.split()[0])


def primes_of(bits, count, rng):
    return [int(gmpy2.next_prime(rng.getrandbits(bits) | (1 << (bits - 1)))) for _ in range(count)]


def semiprime(rng, digits):
    half = digits // 2
    p = int(gmpy2.next_prime(rng.randrange(10 ** (half - 1), 10**half)))
    q = int(gmpy2.next_prime(rng.randrange(10 ** (digits - half - 1), 10 ** (digits - half))))
    return p * q


def each(function, values):
    def run():
        for v in values:
            function(v)
    return run


def cases():
    rng = random.Random(16)
    for bits, target in ((128, 2.0), (256, 2.0), (512, 1.5), (1024, 1.5)):
        ps = primes_of(bits, 20 if bits < 1024 else 8, rng)
        assert all(nt.is_prime(p) for p in ps)
        yield (f"is_prime of {bits}-bit primes vs gmpy2.is_bpsw_prp", each(nt.is_prime, ps),
               each(gmpy2.is_bpsw_prp, ps), target)

    odd = [rng.getrandbits(997) | (1 << 996) | 1 for _ in range(200)]
    assert [nt.is_prime(n) for n in odd] == [gmpy2.is_prime(n) for n in odd]
    yield "is_prime of random odd 300-digit numbers vs gmpy2.is_prime", each(nt.is_prime, odd), \
        each(gmpy2.is_prime, odd), 1.0

    starts = [10**300 + k * 10**290 for k in range(10)]
    assert [nt.next_prime(s) for s in starts] == [gmpy2.next_prime(s) for s in starts]
    yield "next_prime from ten starts near 10**300 vs gmpy2.next_prime", each(nt.next_prime, starts), \
        each(gmpy2.next_prime, starts), 1.5

    semiprimes = [semiprime(rng, 30) for _ in range(6)]
    assert [nt.factor(n) for n in semiprimes] == [sorted(sympy.factorint(n).items()) for n in semiprimes]
    yield "factor of six balanced 30-digit semiprimes vs sympy.factorint", each(nt.factor, semiprimes), \
        each(sympy.factorint, semiprimes), 10.0

    for name, n in (("41**10000", 41**10000), ("3**4000 * 1000003**300", 3**4000 * 1000003**300)):
        assert nt.factor(n) == sorted(sympy.factorint(n).items())
        yield f"factor({name}) vs sympy.factorint", lambda n=n: nt.factor(n), lambda n=n: sympy.factorint(n), 1.0

    if shutil.which("primesieve") is None:
        return
    for n, count in KNOWN_COUNTS.items():
        assert nt.prime_count(n) == count
        yield (f"prime_count(10**{len(str(n)) - 1}) vs primesieve -t1 -c, start taken off",
               lambda n=n: nt.prime_count(n), lambda n=n: primesieve_count(n), 1.0, lambda: primesieve_count(10))

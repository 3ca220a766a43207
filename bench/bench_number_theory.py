"""Number theory against gmpy2 and sympy.

is_prime on 64-bit primes and next_prime(2**64) are measured per call against
gmpy2 (GMP's own tests); factor of 64-bit semiprimes with two 32-bit factors
against sympy.factorint. (The prime counts are in bench_number_theory_sizes.)
"""

import random

import gmpy2
import sympy

import tembrolix as tx

nt = tx.number_theory

def cases():
    rng = random.Random(1)
    primes64 = [sympy.prevprime(2**64 - rng.randrange(2**62)) for _ in range(200)]
    semiprimes = [sympy.randprime(2**31, 2**32) * sympy.randprime(2**31, 2**32) for _ in range(4)]
    assert all(nt.is_prime(p) for p in primes64)
    assert [nt.factor(n) for n in semiprimes] == [sorted(sympy.factorint(n).items()) for n in semiprimes]
    assert nt.next_prime(2**64) == gmpy2.next_prime(2**64) == 2**64 + 13

    def ours_is_prime():
        for p in primes64:
            nt.is_prime(p)

    def gmpy2_is_prime():
        for p in primes64:
            gmpy2.is_prime(p)

    def ours_factor():
        for n in semiprimes:
            nt.factor(n)

    def sympy_factor():
        for n in semiprimes:
            sympy.factorint(n)

    yield "is_prime of 200 64-bit primes vs gmpy2.is_prime", ours_is_prime, gmpy2_is_prime, 2.0
    yield "factor of 4 semiprimes of two 32-bit primes vs sympy.factorint", ours_factor, sympy_factor, 50.0
    yield "next_prime(2**64) vs gmpy2.next_prime", lambda: nt.next_prime(2**64), lambda: gmpy2.next_prime(2**64), 2.0


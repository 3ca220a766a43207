#!/usr/bin/env python3
"""Prints the table of stirlerr(k) = ln k! - ((k + 1/2) ln k - k + ln sqrt(2 pi))
for k = 0 .. 15 (k = 0 stored as 0, never read), correctly rounded to float64,
as it stands in src/distribution/density.cpp (Loader 2000)."""

import mpmath

mpmath.mp.dps = 60


def stirling_error(k):
    k = mpmath.mpf(k)
    return mpmath.loggamma(k + 1) - ((k + mpmath.mpf(1) / 2) * mpmath.log(k) - k + mpmath.log(mpmath.sqrt(2 * mpmath.pi)))


def table():
    return [0.0] + [float(stirling_error(k)) for k in range(1, 16)]


if __name__ == "__main__":
    for v in table():
        print(f"    {v.hex()},")

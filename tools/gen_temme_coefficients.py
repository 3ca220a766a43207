#!/usr/bin/env python3
"""Taylor coefficients of Temme's uniform asymptotic expansion of the
incomplete gamma ratio, as DiDonato and Morris (1986) tabulate them:

    Q(a, x) = erfc(eta sqrt(a/2)) / 2 + e^(-a eta^2/2) / sqrt(2 pi a) * sum_k c_k(eta) a^-k,

with lambda = x/a, eta^2/2 = lambda - 1 - ln lambda (eta of the sign of
lambda - 1), c_0 = 1/(lambda - 1) - 1/eta and
c_k = c_{k-1}'(eta)/eta + (-1)^k g_k/(lambda - 1), where g_k are the
coefficients of Gamma*(a) = 1 + 1/(12a) + 1/(288a^2) - ... (Temme 1979).

The series are computed in exact rational arithmetic and printed as the C++
arrays of src/transcendental/incomplete_gamma.cpp (highest power first, for
Horner's rule); tests/python/test_erf_gamma_inc.py checks the arrays
against this script."""

from fractions import Fraction

ORDER = 26                      # terms carried through the series algebra
TERMS = (14, 12, 10, 8)         # terms kept of c_0, c_1, c_2, c_3
STIRLING = (Fraction(1), Fraction(1, 12), Fraction(1, 288), Fraction(-139, 51840))


def multiply(p, q):
    r = [Fraction(0)] * ORDER
    for i, a in enumerate(p):
        if a:
            for j in range(ORDER - i):
                r[i + j] += a * q[j]
    return r


def reciprocal(p):
    r = [Fraction(0)] * ORDER
    r[0] = 1 / p[0]
    for k in range(1, ORDER):
        r[k] = -sum(p[j] * r[k - j] for j in range(1, k + 1)) / p[0]
    return r


def square_root(p):             # p[0] == 1
    r = [Fraction(0)] * ORDER
    r[0] = Fraction(1)
    for k in range(1, ORDER):
        r[k] = (p[k] - sum(r[j] * r[k - j] for j in range(1, k))) / 2
    return r


def coefficients():
    """[c_0, c_1, ...]: each a list of Taylor coefficients in eta, lowest first."""
    # With mu = lambda - 1: eta = mu g(mu), g = sqrt(2 (mu - ln(1 + mu)) / mu^2).
    g = square_root([Fraction(2 * (-1) ** k, k + 2) for k in range(ORDER)])
    g_inverse = reciprocal(g)
    # mu = eta w(eta) with w = 1/g(mu(eta)), by fixed-point iteration.
    w = [Fraction(1)] + [Fraction(0)] * (ORDER - 1)
    for _ in range(ORDER):
        mu = [Fraction(0)] + w[:-1]
        value = [Fraction(0)] * ORDER
        power = [Fraction(1)] + [Fraction(0)] * (ORDER - 1)
        for k in range(ORDER):
            value = [v + g_inverse[k] * t for v, t in zip(value, power)]
            power = multiply(power, mu)
        w = value
    # 1/mu = sum_k v[k] eta^(k - 1).
    v = reciprocal(w)
    c = [v[k] for k in range(1, ORDER)]
    result = [c]
    for k in range(1, len(TERMS)):
        d = [(j + 1) * c[j + 1] for j in range(len(c) - 1)]
        sign = (-1) ** k
        assert d[0] + sign * STIRLING[k] * v[0] == 0   # the 1/eta terms cancel
        c = [d[j + 1] + sign * STIRLING[k] * v[j + 1] for j in range(len(d) - 1)]
        result.append(c)
    return [ck[:n] for ck, n in zip(result, TERMS)]


def main():
    for k, ck in enumerate(coefficients()):
        print(f"inline constexpr double temme_c{k}[{len(ck)}] = {{")
        for value in reversed(ck):
            print(f"    {float(value)!r},")
        print("};")


if __name__ == "__main__":
    main()

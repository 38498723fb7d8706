#!/usr/bin/env python3
"""The error bound behind each rounding test of src/vyra_kernel/correctly_rounded/, from its
budget: the truncation of each series (its degree), the table spacing, and the rounding errors of
each step. Each bound is the smallest power of two at or above the budget's sum, times 2^margin
where the code keeps a margin (its reason stated). Prints NAME = 0x1p-K lines; with --check
SOURCE_DIR, compares them with the constants in the code and exits 1 on a difference.

Change a degree, a table size or an evaluation, update the budget here, run
  tools/correctly_rounded/error_bounds.py --check src/vyra_kernel/correctly_rounded
and set the code's constant to what it prints (ctest runs the check as
correctly_rounded.error_bounds_are_derived).
"""
import math
import re
import sys
from pathlib import Path

P = lambda k: 2.0 ** k  # noqa: E731

# The short series of cos and sin for |z| <= 2^-8 (trig's short path).
Z_MAX = P(-8)
W_MAX = Z_MAX ** 2 / 2  # cos z - 1, below 2^-17
S3_MAX = Z_MAX ** 2 / 6  # (sin z - z) / z, below 2^-18.6
# The short series (three terms each) in doubles: the truncation (the fourth term relative to
# the sum: z^8/8! / (z^2/2) and z^9/9! / (z^3/6)) and the roundings of Horner's steps and of
# the coefficients, 2^-52.4 together (z^2 rounded, two steps, the final product).
SERIES_TRUNCATION = max(Z_MAX ** 8 / math.factorial(8) / W_MAX,
                        Z_MAX ** 9 / math.factorial(9) / (S3_MAX * Z_MAX))
SERIES_REL = SERIES_TRUNCATION + P(-52.4)

# The fast path of cos and sin: x = k pi/256 + u, |u| <= U (pi/512, and 2^-20 of it for k's
# rounding), |k| < KD_MAX below 2^20; sin(x) = a cos u + b sin u from a table of a and b.
U = math.pi / 512 * (1 + P(-20))
KD_MAX = 2 ** 20 * 256 / math.pi + 1
P3_MAX = P(-60)  # the third piece of pi/256
W_U = U ** 2 / 2  # cos u - 1
S3_U = U ** 2 / 6  # (sin u - u) / u
SERIES_REL_U = max(2 * U ** 6 / math.factorial(8), 6 * U ** 6 / math.factorial(9)) + P(-52.4)
# |a| is at most twice the result (a = sin(j pi/256) with j pi/256 at least pi/256 from a zero of
# sin, or a = 0), |b u| at most the result and a little.
A_R = 2
B_R = 1.001

# The table of acos (acos.cpp, acos_table.hpp): rows at c = i/256, 0 <= c <= 1/2, |h| <= 2^-9,
# Q = d2 .. d7 in doubles. Each term below is the worst over the rows, relative to asin s
# (which carries into acos x at most unchanged: 2 asin s is acos x for x > 1/2, and pi/2 -+ asin s
# and pi - 2 asin s are at least twice the asin part). asin s is bounded below by
# asin(c - 2^-9), or by s = |h| itself in row 0 (the ratios there grow with |h|, so its end is
# the worst).
ACOS_GRID = 256
ACOS_Q_LAST = 7  # d7
ACOS_H = 1 / (2 * ACOS_GRID)
ROUNDING = P(-53)  # a rounding, relative


def asin_taylor(c, count):
    """d_1 .. d_count of asin at c, by the recurrence of g = (1 - x^2)^(-1/2) (generator's)."""
    one_minus = 1 - c * c
    g_prev, g = one_minus ** -0.5, c * one_minus ** -1.5
    d = [g_prev]
    for k in range(1, count):
        d.append(g / (k + 1))
        g_prev, g = g, (c * (2 * k + 1) * g + k * g_prev) / ((k + 1) * one_minus)
    return d


def acos_table_terms():
    worst = {"truncation": 0.0, "r": 0.0, "slope": 0.0}
    for i in range(ACOS_GRID // 2 + 1):
        c = i / ACOS_GRID
        d = asin_taylor(c, 40)
        h = ACOS_H
        floor = h if i == 0 else math.asin(c - h)
        term = lambda k: d[k - 1] * h ** k  # noqa: E731
        worst["truncation"] = max(worst["truncation"],
                                  sum(term(k) for k in range(ACOS_Q_LAST + 1, 41)) / floor)
        worst["r"] = max(worst["r"], sum(term(k) for k in range(2, ACOS_Q_LAST + 1)) / floor)
        # asin'(s_hi) beyond d1 + 2 d2 h, times s_lo <= 2^-53 s_hi (s <= asin s).
        worst["slope"] = max(worst["slope"],
                             ROUNDING * sum(k * d[k - 1] * h ** (k - 1) for k in range(3, 41)))
    return worst


ACOS_TERMS = acos_table_terms()

# name: (where, kind, [(component, value)], margin bits, reason for the margin)
BOUNDS = {
    "MODERATE_ERR": ("reduction.hpp", "absolute", [
        ("two roundings of the low part, relative to |r| <= pi/4", P(-106)),
        ("two roundings of the low part, absolute (q P3 below 2^-49)", P(-101)),
        ("pi/2 beyond the four pieces, times q < 2^20", P(-157 + 20)),
        ("q P4 rounded (below 2^-83)", P(-136)),
    ], 0, ""),
    "PAYNE_HANEK_ERR": ("sin_cos.hpp", "absolute", [
        ("the fraction's window of 2 limbs, times pi/2", P(-128) * math.pi / 2),
        ("2/pi after 4 chunks (2^(53 + 65 - 256)), times pi/2", P(53 + 65 - 256) * math.pi / 2),
    ], 1, "the reduction's relative errors (f to a double-double 2^-106, the product by pi/2 "
          "2^-100) fall to the kernels' relative budgets; one bit kept for their residue at "
          "the smallest r"),
    "SHORT_SERIES_ERR": ("sin_cos.hpp", "relative", [
        ("cos: w = cos x - 1 (below 2^-17) to SERIES_REL of itself", W_MAX * SERIES_REL),
    ], 4, "the sine's s3 (below 2^-18.6 |x|) is smaller still; a wide margin costs only the "
          "rare argument that goes on to the whole evaluation"),
    "TABLE_KERNEL_ERR": ("sin_cos.cpp", "relative", [
        ("a w: w (below 2^-14.7) to SERIES_REL_U of itself", A_R * W_U * SERIES_REL_U),
        ("a w: w - u_hi u_lo rounded", A_R * W_U * P(-53)),
        ("a w: the product a_hi w rounded", A_R * W_U * P(-53)),
        ("b s3: s3 (below 2^-17.3 u) to SERIES_REL_U of itself", B_R * S3_U * SERIES_REL_U),
        ("b s3: the product b_hi s3 rounded", B_R * S3_U * P(-53)),
        ("a w + b s3 rounded", (A_R * W_U + B_R * S3_U) * P(-53)),
        ("the rest's last sum rounded", (A_R * W_U + B_R * S3_U + P(-51)) * P(-53)),
        ("the rest's other sums and b_hi u_lo + b_lo u_hi rounded", P(-102)),
        ("a_lo w omitted", A_R * W_U * P(-53)),
        ("b_lo s3 and b_lo u_lo omitted", B_R * (S3_U + P(-53)) * P(-53)),
        ("sin u: u_hi^2/2 u_lo omitted", B_R * U ** 2 / 2 * P(-53)),
        ("cos u: u_lo^2/2 and u_hi^3 u_lo / 6 omitted", A_R * (U ** 2 / 2 * P(-106) + U ** 4 / 6 * P(-53))),
        ("the table's double-doubles", (A_R + B_R) * P(-106)),
    ], 0, ""),
    "PI256_REDUCTION_ERR": ("sin_cos.cpp", "absolute", [
        ("k P3 rounded", KD_MAX * P3_MAX * P(-53)),
        ("pi/256 beyond the three pieces (half an ulp of P3), times k", KD_MAX * P3_MAX * P(-54)),
    ], 0, ""),
    "PI256_SPLIT_ERR": ("sin_cos.cpp", "absolute", [
        ("k P3 rounded, k <= 65", 65 * P3_MAX * P(-53)),
        ("u_lo = r_lo - k P3 rounded, r_lo below 2^-53 pi/4", (P(-53) * 0.8 + 65 * P3_MAX) * P(-53)),
        ("pi/256 beyond the three pieces, times k <= 65", 65 * P3_MAX * P(-54)),
    ], 0, ""),
    "FAST_REL_ERR": ("arithmetic.hpp", "relative", [
        ("series truncated after 1/25! (sin), 1/24! (cos), a_39 (asin)", P(-84)),
        ("tails in doubles", P(-80)),
        ("about a dozen double-double operations, 2^-100 each", 12 * P(-100)),
    ], 7, "the Taylor kernels are the second try, after the table kernels: a wide margin costs "
          "only the rare argument both leave open"),
    "ACOS_TABLE_ERR": ("acos.cpp", "relative", [
        ("R = F h^2 Q(h) (at most 2^%.1f) in doubles: u^2, Estrin's five steps, the "
         "coefficients, F u^2 Q, 7 roundings of its terms' sum (the fused form 5 on the leading "
         "terms, Dekker's separate products one more each)" % math.log2(ACOS_TERMS["r"]),
         7 * ROUNDING * ACOS_TERMS["r"]),
        ("lo = R + the small terms, and lo +- err, rounded", 2 * ROUNDING * (ACOS_TERMS["r"] + P(-50))),
        ("the truncation after d%d" % ACOS_Q_LAST, ACOS_TERMS["truncation"]),
        ("the square root's low part: asin' beyond d1 + 2 d2 h", ACOS_TERMS["slope"]),
        ("the table's double-doubles, the small terms' sums, s_lo's rounding", 8 * P(-104)),
    ], 1, "err = ACOS_TABLE_ERR hi with hi, not acos x, rounded (2^-17 and 2^-53 of it)"),
    "ROOT_ERR": ("inv_fourth_root.cpp", "absolute", [
        ("Newton's step from y0 (|e| < 2^-50.5): 2.5 e^2", P(-99.6)),
        ("the residual r (either form)", P(-100.2)),
        ("the correction y0 r / 4 rounded", P(-103)),
    ], 3, "the integer decision that follows is exact, so a wide margin costs only time"),
}


def derived(components, margin):
    total = sum(v for _, v in components)
    return math.ceil(math.log2(total)) + margin, total


def code_constant(source_dir, where, name):
    text = (Path(source_dir) / where).read_text()
    match = re.search(r"constexpr double " + name + r" = 0x1p(-?\d+);", text)
    return int(match.group(1)) if match else None


def main(argv):
    check_dir = argv[2] if len(argv) == 3 and argv[1] == "--check" else None
    mismatches = 0
    for name, (where, kind, components, margin, reason) in BOUNDS.items():
        exponent, total = derived(components, margin)
        print(f"{name} = 0x1p{exponent}  ({kind}; budget 2^{math.log2(total):.2f}"
              + (f", margin {margin} bits" if margin else "") + f"; {where})")
        for what, value in components:
            print(f"    2^{math.log2(value):7.2f}  {what}")
        if margin:
            print(f"    margin: {reason}")
        if check_dir is not None:
            have = code_constant(check_dir, where, name)
            if have != exponent:
                mismatches += 1
                print(f"  {where}: {name} is "
                      f"{'missing' if have is None else f'0x1p{have}'}, must be 0x1p{exponent}")
    if mismatches:
        print(f"{mismatches} bounds differ from their derivation")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

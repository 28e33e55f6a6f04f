#!/usr/bin/python3
"""Reference values of the two-sample tests and the FDR correction, computed once with
Debian's python3-scipy (1.10.1) and kept in reference.json beside this script.

Run: /usr/bin/python3 make_reference.py  (writes reference.json)

Each case names the p-value method our Auto rule picks ("auto_method") and the scipy call
is made with that method spelled out, so scipy's own automatic choice never decides."""
import json

import numpy as np
from scipy import stats

rng = np.random.default_rng(20261214)


def mwu_rule(x, y):
    xy = np.concatenate([x, y])
    return "exact" if len(x) <= 8 and len(y) <= 8 and len(np.unique(xy)) == len(xy) else "asymptotic"


def signed_rank_rule(d):
    d = d[d != 0]
    m = np.abs(d)
    return "exact" if len(d) <= 50 and len(np.unique(m)) == len(m) else "approx"


def case(name, x, y, statistic, pvalue, method="auto"):
    return {"name": name, "x": [float(v) for v in x], "y": [float(v) for v in y],
            "method": method, "statistic": float(statistic), "p_value": float(pvalue)}


def welch_cases():
    samples = [
        ("small", rng.normal(0, 1, 3), rng.normal(1, 2, 4)),
        ("unequal sizes", rng.normal(5, 1, 12), rng.normal(4.2, 3, 30)),
        ("two values each", np.array([1.0, 2.0]), np.array([2.5, 4.0])),
        ("one constant group", np.array([3.0, 3.0, 3.0]), np.array([1.0, 2.0, 4.5, 2.2])),
        ("large shift", rng.normal(10, 0.1, 20), rng.normal(0, 0.1, 20)),
    ]
    return [case(n, x, y, *stats.ttest_ind(x, y, equal_var=False)) for n, x, y in samples]


def paired_t_cases():
    out = []
    for name, n, shift in [("three pairs", 3, 0.4), ("ten pairs", 10, 1.0), ("forty pairs", 40, 0.1)]:
        x = rng.normal(0, 1, n)
        y = x - shift + rng.normal(0, 0.5, n)
        out.append(case(name, x, y, *stats.ttest_rel(x, y)))
    return out


def mwu_cases():
    samples = [
        ("exact 3 vs 4", rng.normal(0, 1, 3), rng.normal(0, 1, 4)),
        ("exact 8 vs 8 separated", np.arange(1.0, 9.0), np.arange(9.0, 17.0)),
        ("exact 2 vs 7", rng.normal(0, 1, 2), rng.normal(1, 1, 7)),
        ("exact 6 vs 5", rng.normal(0, 1, 6), rng.normal(0.5, 1, 5)),
        ("ties small", np.array([1.0, 2.0, 2.0, 3.0]), np.array([2.0, 3.0, 4.0, 5.0])),
        ("no ties 5 vs 20", rng.normal(0, 1, 5), rng.normal(0.8, 1, 20)),
        ("no ties 9 vs 9", rng.normal(0, 1, 9), rng.normal(1.5, 1, 9)),
        ("ties large", np.round(rng.normal(0, 1, 40), 1), np.round(rng.normal(0.3, 1, 35), 1)),
        ("all tied", np.array([2.0, 2.0, 2.0]), np.array([2.0, 2.0])),
    ]
    out = []
    for name, x, y in samples:
        method = mwu_rule(x, y)
        res = stats.mannwhitneyu(x, y, use_continuity=True, alternative="two-sided", method=method)
        out.append(case(name, x, y, res.statistic, res.pvalue))
        out[-1]["auto_method"] = method
    # Forced methods: the exact distribution beyond the Auto limit, the approximation below it.
    x, y = rng.normal(0, 1, 10), rng.normal(0.7, 1, 12)
    res = stats.mannwhitneyu(x, y, method="exact")
    out.append(case("forced exact 10 vs 12", x, y, res.statistic, res.pvalue, "exact"))
    x, y = rng.normal(0, 1, 4), rng.normal(0.7, 1, 5)
    res = stats.mannwhitneyu(x, y, method="asymptotic")
    out.append(case("forced asymptotic 4 vs 5", x, y, res.statistic, res.pvalue, "asymptotic"))
    return out


def signed_rank_cases():
    base = rng.normal(0, 1, 60)
    samples = [
        ("exact 10 pairs", rng.normal(0.5, 1, 10), rng.normal(0, 1, 10)),
        ("exact centre", np.array([1.0, -2.0, -3.0, 4.0]), np.zeros(4)),
        ("zeros dropped, then exact", np.array([1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0]),
         np.array([1.0, 2.5, 1.0, 4.0, 1.5, 2.0, 9.5])),
        ("ties approximate", np.array([1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0]),
         np.array([0.0, 1.0, 2.0, 5.0, 4.0, 3.0, 8.5, 7.5])),
        ("zeros and ties", np.array([3.0, 3.0, 5.0, 1.0, 2.0, 8.0, 4.0]),
         np.array([3.0, 2.0, 4.0, 2.0, 2.0, 6.0, 2.0])),
        ("fifty pairs exact", base[:50] + rng.normal(0.3, 1, 50), base[:50]),
        ("sixty pairs approximate", base + 0.2, base * 0.8),
    ]
    out = []
    for name, x, y in samples:
        d = x - y
        method = signed_rank_rule(d)
        keep = d != 0
        res = stats.wilcoxon(x[keep], y[keep], zero_method="wilcox", correction=False,
                             alternative="two-sided", method=method)
        out.append(case(name, x, y, res.statistic, res.pvalue))
        out[-1]["auto_method"] = "exact" if method == "exact" else "asymptotic"
    x, y = rng.normal(0.3, 1, 60), rng.normal(0, 1, 60)
    res = stats.wilcoxon(x, y, correction=False, method="exact")
    out.append(case("forced exact 60 pairs", x, y, res.statistic, res.pvalue, "exact"))
    x, y = rng.normal(0.3, 1, 9), rng.normal(0, 1, 9)
    res = stats.wilcoxon(x, y, correction=False, method="approx")
    out.append(case("forced asymptotic 9 pairs", x, y, res.statistic, res.pvalue, "asymptotic"))
    return out


def bh(p):
    """Benjamini-Hochberg over the non-missing p-values, NaN kept."""
    p = np.asarray(p, dtype=float)
    out = np.full(p.shape, np.nan)
    present = np.flatnonzero(~np.isnan(p))
    order = present[np.argsort(p[present], kind="mergesort")]
    m = len(order)
    scaled = p[order] / (np.arange(1, m + 1) / m)
    out[order] = np.minimum(1.0, np.minimum.accumulate(scaled[::-1])[::-1])
    return out


def fdr_cases():
    vectors = [
        ("ordered", [0.01, 0.02, 0.03, 0.04, 0.05]),
        ("shuffled with ties", [0.2, 0.001, 0.04, 0.04, 0.9, 0.0005, 0.04]),
        ("missing values", [0.03, float("nan"), 0.5, 0.001, float("nan"), 0.2]),
        ("large p capped", [0.8, 0.9, 0.95, 1.0]),
        ("random", list(rng.uniform(0, 0.2, 25))),
    ]
    return [{"name": n, "p": [None if np.isnan(v) else v for v in p],
             "q": [None if np.isnan(v) else float(v) for v in bh(p)]} for n, p in vectors]


reference = {
    "welch": welch_cases(),
    "paired_t": paired_t_cases(),
    "mann_whitney": mwu_cases(),
    "signed_rank": signed_rank_cases(),
    "benjamini_hochberg": fdr_cases(),
}
with open("reference.json", "w") as out:
    json.dump(reference, out, indent=1, allow_nan=False)

#!/usr/bin/python3
"""Reference result of the two-group comparison on a small features-by-samples matrix, for
each method, computed once with Debian's python3-scipy (1.10.1) and numpy.

Run: /usr/bin/python3 make_reference.py  (writes reference.json)

Eight target samples T1..T8 against eight reference samples R1..R8 (pair i is Ti with Ri).
Features are built to reach every branch: no ties (exact rank p-values), ties (normal
approximation), zero paired differences, missing values, a group with one present value."""
import json

import numpy as np
from scipy import stats

rng = np.random.default_rng(6)
target = [f"T{i}" for i in range(1, 9)]
reference = [f"R{i}" for i in range(1, 9)]
samples = ["R3", "T1", "T2", "R1", "R2", "T3", "T4", "R4", "R5", "T5", "T6", "R6", "T7", "R7",
           "T8", "R8"]  # mixed order: the comparison must find samples by name
fdr_cutoff, log2fc_cutoff = 0.05, 1.0

features = {}
features["up_strong"] = (rng.normal(3, 0.5, 8), rng.normal(0, 0.5, 8))
features["up_weak"] = (rng.normal(0.6, 0.2, 8), rng.normal(0, 0.2, 8))
features["down_strong"] = (rng.normal(-2, 0.3, 8), rng.normal(0, 0.3, 8))
features["down_weak"] = (rng.normal(-0.4, 0.1, 8), rng.normal(0, 0.1, 8))
features["null"] = (rng.normal(0, 1, 8), rng.normal(0, 1, 8))
features["tied"] = (np.round(rng.normal(1, 1, 8)), np.round(rng.normal(0, 1, 8)))
t = rng.normal(0, 1, 8)
r = t.copy()
r[[0, 3]] = t[[0, 3]]  # zero differences in pairs 1 and 4
r[[1, 2, 4, 5, 6, 7]] = t[[1, 2, 4, 5, 6, 7]] - rng.normal(1, 0.3, 6)
features["zero_differences"] = (t, r)
t, r = rng.normal(1, 1, 8), rng.normal(0, 1, 8)
t[[1, 6]] = np.nan
r[[1, 2]] = np.nan
features["missing"] = (t, r)
t, r = rng.normal(1, 1, 8), rng.normal(0, 1, 8)
t[1:] = np.nan
features["one_target_value"] = (t, r)
features["all_missing"] = (np.full(8, np.nan), np.full(8, np.nan))


def rule_mwu(x, y):
    xy = np.concatenate([x, y])
    return "exact" if len(x) <= 8 and len(y) <= 8 and len(np.unique(xy)) == len(xy) else "asymptotic"


def rule_signed_rank(d):
    d = d[d != 0]
    return "exact" if len(d) <= 50 and len(np.unique(np.abs(d))) == len(d) else "approx"


def test(method, t, r):
    if "Paired" in method:
        keep = ~np.isnan(t) & ~np.isnan(r)
        t, r = t[keep], r[keep]
        if len(t) < 2:
            return np.nan, np.nan
        if method == "T-test(Paired)":
            res = stats.ttest_rel(t, r)
        else:
            d = t - r
            nz = d != 0
            if not nz.any():
                return np.nan, np.nan
            res = stats.wilcoxon(t[nz], r[nz], zero_method="wilcox", correction=False,
                                 method=rule_signed_rank(d))
        return res.statistic, res.pvalue
    t, r = t[~np.isnan(t)], r[~np.isnan(r)]
    if len(t) < 2 or len(r) < 2:
        return np.nan, np.nan
    if method == "T-test(Unpaired)":
        res = stats.ttest_ind(t, r, equal_var=False)
    else:
        res = stats.mannwhitneyu(t, r, alternative="two-sided", use_continuity=True,
                                 method=rule_mwu(t, r))
    return res.statistic, res.pvalue


def bh(p):
    out = np.full(p.shape, np.nan)
    present = np.flatnonzero(~np.isnan(p))
    order = present[np.argsort(p[present], kind="mergesort")]
    m = len(order)
    scaled = p[order] / (np.arange(1, m + 1) / m)
    out[order] = np.minimum(1.0, np.minimum.accumulate(scaled[::-1])[::-1])
    return out


def significance(fdr, lfc):
    if not fdr < fdr_cutoff:
        return ""
    if lfc > 0:
        return "S-U" if lfc >= log2fc_cutoff else "U"
    if lfc < 0:
        return "S-D" if lfc <= -log2fc_cutoff else "D"
    return ""


def nullable(values):
    return [None if np.isnan(v) else float(v) for v in values]


def result(method):
    names = list(features)
    with np.errstate(all="ignore"):
        import warnings
        warnings.simplefilter("ignore")
        tm = np.array([np.nanmedian(features[f][0]) if (~np.isnan(features[f][0])).any() else np.nan
                       for f in names])
        rm = np.array([np.nanmedian(features[f][1]) if (~np.isnan(features[f][1])).any() else np.nan
                       for f in names])
        tests = np.array([test(method, *features[f]) for f in names], dtype=float)
    lfc = tm - rm
    fdr = bh(tests[:, 1])
    score = -np.log10(np.maximum(fdr, 5e-324))
    return {"TargetMedian": nullable(tm), "RefMedian": nullable(rm), "Log2FC(median)": nullable(lfc),
            "Statistic": nullable(tests[:, 0]), "P-value": nullable(tests[:, 1]),
            "FDR": nullable(fdr), "-Log10(FDR)": nullable(score),
            "Significance": [significance(q, l) for q, l in zip(fdr, lfc)]}


column_of = {s: i for i, s in enumerate(samples)}
matrix = []
for name, (t, r) in features.items():
    row = [np.nan] * len(samples)
    for i in range(8):
        row[column_of[target[i]]] = t[i]
        row[column_of[reference[i]]] = r[i]
    matrix.append(nullable(row))

out = {"samples": samples, "features": list(features), "matrix": matrix, "target": target,
       "reference": reference, "fdr_cutoff": fdr_cutoff, "log2fc_cutoff": log2fc_cutoff,
       "results": {m: result(m) for m in ["T-test(Unpaired)", "T-test(Paired)",
                                          "Wilcoxon(Unpaired)", "Wilcoxon(Paired)"]}}
with open("reference.json", "w") as f:
    json.dump(out, f, indent=1, allow_nan=False)

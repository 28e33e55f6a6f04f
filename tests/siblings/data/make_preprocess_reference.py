#!/usr/bin/python3
"""Preprocessing of a generated 19 x 600 matrix by pandas, for the preprocessing tests: per
setting, the features dropped and the sums of the result by sample and by feature. The matrix is
large enough that the work is split into several blocks of samples and of features.

Run once with Debian's interpreter: /usr/bin/python3 make_preprocess_reference.py > preprocess_reference.json
The test builds the same matrix from the same formulas (value and missing cells below).
"""
import json

import numpy as np
import pandas as pd

SAMPLES, FEATURES = 19, 600


def value(s, f):
    return ((s * 7919 + f * 104729) % 1009) / 64.0 - 4.0


def missing(s, f):
    # Scattered cells, plus every 50th feature (from the 7th) missing in most samples.
    return (s * 31 + f * 17) % 13 == 0 or (f % 50 == 7 and s % 5 < 3)


matrix = pd.DataFrame([[np.nan if missing(s, f) else value(s, f) for f in range(FEATURES)] for s in range(SAMPLES)],
                      index=[f"S{s}" for s in range(SAMPLES)], columns=[f"F{f}" for f in range(FEATURES)])

CASES = {
    "NA 50 MedianNorm SampleMin": ("NA", 50, "MedianNorm", "SampleMin"),
    "Log2 30 MedianNorm GlobalMin": ("Log2", 30, "MedianNorm", "GlobalMin"),
    "Log2 NA MedianNorm FeatureMin": ("Log2", "NA", "MedianNorm", "FeatureMin"),
    "NA 40 NA NA": ("NA", 40, "NA", "NA"),
}


def preprocess(m, transformation, limit, normalization, imputation):
    if transformation == "Log2":
        m = np.log2(m.where(m > 0))
    if limit != "NA":
        m = m.loc[:, m.isna().mean() * 100 <= limit]
    if normalization == "MedianNorm":
        m = m.sub(m.median(axis=1), axis=0)
    if imputation == "GlobalMin":
        m = m.fillna(np.nanmin(m.to_numpy()))
    elif imputation == "SampleMin":
        m = m.T.fillna(m.min(axis=1)).T
    elif imputation == "FeatureMin":
        m = m.fillna(m.min())
    return m


out = {}
for name, settings in CASES.items():
    result = preprocess(matrix, *settings)
    out[name] = {"settings": settings, "dropped": [c for c in matrix.columns if c not in result.columns],
                 "sample_sums": list(result.sum(axis=1)), "sample_missing": [int(n) for n in result.isna().sum(axis=1)],
                 "feature_sums": list(result.sum(axis=0))}
print(json.dumps(out))

#!/usr/bin/python3
"""Reference coefficients of scipy.stats.spearmanr(x, y, nan_policy="omit"), computed once with
Debian's python3-scipy (1.10.1) and kept in spearman_reference.json beside this script.

Run: /usr/bin/python3 make_spearman_reference.py  (writes spearman_reference.json)

Cases with and without missing values, ties, and scipy's own corners: a sample constant over
the complete pairs gives 0 on the masked path, all-zero values give NaN. Fewer than 2 complete
pairs (where scipy raises) are not here."""
import json
import warnings

import numpy as np
from scipy.stats import spearmanr

warnings.simplefilter("ignore")
rng = np.random.default_rng(20261217)
nan = float("nan")


def case(name, x, y):
    r = spearmanr(np.array(x, float), np.array(y, float), nan_policy="omit")[0]
    return {"name": name, "x": [None if np.isnan(v) else v for v in x], "y": [None if np.isnan(v) else v for v in y],
            "r": None if np.isnan(r) else float(r)}


x = rng.normal(size=40)
y = x + rng.normal(size=40)
x_missing = x.copy()
x_missing[[3, 17]] = nan
y_missing = y.copy()
y_missing[[5, 17, 30]] = nan
cases = [
    case("complete", x.tolist(), y.tolist()),
    case("ties", [1, 2, 2, 3, 3, 3, 4, 8], [2, 1, 2, 5, 3, 3, 9, 9]),
    case("missing on both sides", x_missing.tolist(), y_missing.tolist()),
    case("constant, complete", [1, 2, 3, 4, 5], [5, 5, 5, 5, 5]),
    case("constant over the complete pairs", [1, 2, 3, 4, nan], [5, 5, 5, 5, 1]),
    case("zeros over the complete pairs", [0, 0, 0, nan], [0, 0, 0, 1]),
    case("two complete pairs", [1, 2, nan], [3, 4, 1]),
    case("missing value, reversed order", [1, 2, 3, nan], [2, 1, 3, 4]),
]
json.dump({"scipy": "1.10.1", "cases": cases}, open("spearman_reference.json", "w"), indent=1)

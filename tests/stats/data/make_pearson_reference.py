#!/usr/bin/python3
"""Reference coefficients of scipy.stats.pearsonr over the pairs where both values are present,
computed once with Debian's python3-scipy (1.10.1) and kept in pearson_reference.json beside
this script.

Run: /usr/bin/python3 make_pearson_reference.py  (writes pearson_reference.json)

A side whose values over those pairs are all equal gives NaN (scipy tests x == x[0], so values
whose mean rounds off them count as constant too); two pairs give the product of the signs of
their differences."""
import json
import warnings

import numpy as np
from scipy.stats import pearsonr

warnings.simplefilter("ignore")
rng = np.random.default_rng(20261218)
nan = float("nan")


def case(name, x, y):
    x, y = np.array(x, float), np.array(y, float)
    both = ~np.isnan(x) & ~np.isnan(y)
    r = pearsonr(x[both], y[both])[0]
    plain = lambda v: [None if np.isnan(e) else float(e) for e in v]
    return {"name": name, "x": plain(x), "y": plain(y), "r": None if np.isnan(r) else float(r)}


x = rng.normal(size=50)
y = 0.6 * x + rng.normal(size=50)
x_missing, y_missing = x.copy(), y.copy()
x_missing[[2, 11, 40]] = nan
y_missing[[7, 11, 33]] = nan
line = np.arange(20) * 0.37 - 2
cases = [
    case("complete", x, y),
    case("missing on both sides", x_missing, y_missing),
    case("falling", x, -2 * x + 0.1 * y),
    case("exact line", line, 3 * line + 1),
    case("two pairs", [1.5, nan, 0.25], [2, 7, 9]),
    case("constant", [4, 4, 4, 4], [1, 2, 3, 5]),
    case("constant whose mean rounds off", [0.1, 0.1, 0.1], [1, 2, 4]),
    case("constant over the complete pairs", [1, 2, 3, nan], [5, 5, 5, 1]),
]
json.dump({"scipy": "1.10.1", "cases": cases}, open("pearson_reference.json", "w"), indent=1)

#!/usr/bin/python3
"""Reference values of the phenotype-feature association, computed once with Debian's
python3-numpy (1.24.2), python3-scipy (1.10.1), python3-pandas and python3-sklearn (1.2.1) and
kept in reference.json beside this script.

Run: /usr/bin/python3 make_reference.py  (writes reference.json)

Sections:
- "permutations": numpy's legacy RandomState(42).permutation(n), the shuffle behind
  train_test_split(..., random_state=42).
- "spearman": scipy.stats.spearmanr of complete pairs.
- "roc": roc_curve and roc_auc_score of labels against scores.
- "logistic": one feature's pairs through train_test_split, LogisticRegression().fit,
  predict_proba(...)[:, 1], roc_curve and roc_auc_score; "expected" is null when any step
  raises. The curve's thresholds are the fitted probabilities, so they depend on how close the
  solver gets to the optimum: "thresholds" are those of the default fit (L-BFGS, tol 1e-4) and
  "optimum_thresholds" those of the same model at its optimum (newton-cg, then scikit-learn's
  own loss gradient driven to zero by scipy's root finder); the two fits rank the test scores
  alike, so FPR, TPR and AUC are the same for both.
- "tables": the per-feature loops over a small matrix with missing values, one table per
  phenotype, each step as scipy and scikit-learn take it (a failing step drops the feature).
"""
import json
import math
import re
import warnings

import numpy as np
import pandas as pd
from scipy import optimize, stats
from sklearn._loss.loss import HalfBinomialLoss, HalfMultinomialLoss
from sklearn.linear_model import LogisticRegression
from sklearn.linear_model._linear_loss import LinearModelLoss
from sklearn.metrics import roc_auc_score, roc_curve
from sklearn.model_selection import train_test_split

warnings.simplefilter("ignore")
rng = np.random.default_rng(20261215)


def num(v):
    v = float(v)
    if math.isnan(v):
        return None
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return v


def nums(values):
    return [num(v) for v in values]


def permutations():
    return {str(n): [int(i) for i in np.random.RandomState(42).permutation(n)]
            for n in (1, 2, 10, 11, 13, 40, 200)}


def spearman_cases():
    cases = [
        ("five values", [3.0, 1.0, 4.0, 1.5, 9.0], [2.0, 7.0, 1.0, 8.0, 2.8]),
        ("ties on both sides", [1, 2, 2, 3, 3, 3, 4, 5], [0, 0, 1, 1, 1, 2, 2, 2]),
        ("increasing", [1, 2, 3, 4, 5, 6], [10, 20, 30, 40, 50, 60]),
        ("decreasing with ties", [1, 1, 2, 3, 4], [9, 9, 7, 5, 1]),
        ("infinite value", [1.0, float("inf"), 0.5, 2.0, -1.0, 3.0], [1, 0, 1, 0, 1, 0]),
        ("two hundred with ties", np.round(rng.normal(0, 1, 200), 1), rng.integers(0, 3, 200)),
        ("weak, forty", rng.normal(0, 1, 40), rng.normal(0, 1, 40)),
    ]
    out = []
    for name, x, y in cases:
        x = np.asarray(x, dtype=float)
        y = np.asarray(y, dtype=float)
        r, p = stats.spearmanr(x, y)
        out.append({"name": name, "x": nums(x), "y": nums(y), "correlation": num(r), "p_value": num(p)})
    return out


def roc_cases():
    cases = [
        ("distinct scores", [0, 1, 1, 0, 1, 0, 1], [0.1, 0.8, 0.35, 0.4, 0.9, 0.2, 0.6]),
        ("tied scores", [1, 0, 1, 0, 0, 1, 1, 0], [0.5, 0.5, 0.7, 0.2, 0.7, 0.9, 0.3, 0.3]),
        ("collinear points dropped", [0, 0, 0, 1, 1, 1, 0, 1, 0, 1], np.linspace(0.05, 0.95, 10)),
        ("minus one and one", [-1, 1, -1, 1, 1], [0.3, 0.6, 0.61, 0.2, 0.9]),
        ("two points", [0, 1], [0.4, 0.6]),
    ]
    out = []
    for name, y, s in cases:
        y = np.asarray(y, dtype=float)
        s = np.asarray(s, dtype=float)
        fpr, tpr, thr = roc_curve(y, s)
        out.append({"name": name, "labels": nums(y), "scores": nums(s), "fpr": nums(fpr), "tpr": nums(tpr),
                    "thresholds": nums(thr), "auc": num(roc_auc_score(y, s))})
    return out


def default_fit(X, y):
    return LogisticRegression().fit(X, y)


def optimum_fit(X, y):
    """LogisticRegression()'s model (L2, C = 1, free intercept; binary or multinomial) at its
    optimum: the gradient of scikit-learn's loss is zero to rounding."""
    clf = LogisticRegression(solver="newton-cg", tol=1e-12, max_iter=1000).fit(X, y)
    k = len(clf.classes_)
    if k == 2:
        loss = LinearModelLoss(HalfBinomialLoss(), fit_intercept=True)
        target = (y == clf.classes_[1]).astype(float)
        start = np.r_[clf.coef_.ravel(), clf.intercept_]
    else:
        loss = LinearModelLoss(HalfMultinomialLoss(n_classes=k), fit_intercept=True)
        target = np.searchsorted(clf.classes_, y).astype(float)
        start = np.c_[clf.coef_, clf.intercept_].ravel(order="F")
    # Newton steps with scikit-learn's own gradient and Hessian. The multinomial intercepts are
    # free up to a common shift: the first one stays where it is and its equation (minus the sum
    # of the others) is left out, so each step is unique.
    free = np.ones(start.size, dtype=bool)
    if k > 2:
        free[k] = False
    solution = start.copy()
    tolerance = 1e-12 * max(1.0, np.max(np.abs(X)))  # rounding grows with the values
    for _ in range(20):
        gradient, hessp = loss.gradient_hessian_product(solution, X, target, None, 1.0)
        hessian = np.column_stack([hessp(np.eye(start.size)[j]) for j in range(start.size)])
        if np.max(np.abs(gradient[free])) < tolerance:
            break
        solution[free] -= np.linalg.solve(hessian[np.ix_(free, free)], gradient[free])
    assert np.max(np.abs(gradient[free])) < tolerance, np.max(np.abs(gradient[free]))
    if k == 2:
        clf.coef_, clf.intercept_ = solution[:1].reshape(1, 1), solution[1:]
    else:
        m = solution.reshape((k, -1), order="F")
        clf.coef_, clf.intercept_ = m[:, :1].copy(), m[:, 1].copy()
    return clf


def feature_curve(x, y, fit=default_fit):
    """The steps a feature's complete pairs go through; raises where scikit-learn refuses."""
    X = np.asarray(x, dtype=float).reshape(-1, 1)
    Y = np.asarray(y, dtype=float)
    X_train, X_test, y_train, y_test = train_test_split(X, Y, random_state=42)
    clf = fit(X_train, y_train)
    scores = clf.predict_proba(X_test)[:, 1]
    fpr, tpr, thr = roc_curve(y_test, scores)
    return {"auc": roc_auc_score(y_test, scores), "fpr": fpr, "tpr": tpr, "thresholds": thr}


def both_fits(x, y):
    try:
        default = feature_curve(x, y)
    except Exception:
        return None
    optimum = feature_curve(x, y, optimum_fit)
    assert np.array_equal(default["fpr"], optimum["fpr"]) and np.array_equal(default["tpr"], optimum["tpr"])
    assert default["auc"] == optimum["auc"]
    return {"auc": num(default["auc"]), "fpr": nums(default["fpr"]), "tpr": nums(default["tpr"]),
            "thresholds": nums(default["thresholds"]), "optimum_thresholds": nums(optimum["thresholds"])}


def logistic_cases():
    # Test rows are the first ceil(n/4) of the permutation: n=10 tests rows 8, 1, 5.
    cases = [
        ("ten pairs", [1.2, 0.4, 2.2, 0.9, 1.8, 0.1, 2.5, 1.1, 0.3, 1.9], [1, 0, 1, 0, 1, 0, 1, 1, 1, 0]),
        ("ten pairs, one-class test set", [1.2, 0.4, 2.2, 0.9, 1.8, 0.1, 2.5, 1.1, 0.3, 1.9],
         [1, 0, 1, 0, 1, 0, 1, 1, 0, 0]),
        ("minus one and one", [5, 3, 8, 1, 7, 2, 9, 4, 6, 0, 3.5], [1, -1, 1, -1, 1, -1, 1, -1, 1, -1, -1]),
        ("one and two", [5, 3, 8, 1, 7, 2, 9, 4, 6, 0, 3.5], [2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 1]),
        ("tied values", [1, 1, 2, 2, 3, 3, 1, 2, 3, 1, 2, 3, 2], [0, 1, 0, 1, 1, 1, 0, 0, 1, 0, 1, 1, 0]),
        # Training holds 0, 1 and 2 (a multinomial fit); the test rows 11, 9, 0, 8 hold 0 and 1.
        ("three training classes", [0.2, 1.1, 2.3, 0.1, 1.4, 2.2, 0.3, 0.9, 1.3, 1.0, 2.4, 0.5, 1.9],
         [0, 1, 2, 0, 1, 2, 0, 1, 1, 1, 2, 0, 2]),
        ("one training class", [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], [0, 1, 0, 0, 0, 1, 0, 0, 0, 0]),
        ("labels not whole", [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], [0, 1, 0, 1, 0, 1, 0, 1, 0.5, 1]),
        ("separable, forty", np.concatenate([rng.normal(0, 1, 20), rng.normal(6, 1, 20)]), [0] * 20 + [1] * 20),
        ("large values", rng.normal(1e4, 2e3, 40), rng.integers(0, 2, 40)),
        ("two hundred", rng.normal(0, 1, 200), rng.integers(0, 2, 200)),
    ]
    out = []
    for name, x, y in cases:
        x = np.asarray(x, dtype=float)
        y = np.asarray(y, dtype=float)
        out.append({"name": name, "x": nums(x), "labels": nums(y), "expected": both_fits(x, y)})
    return out


# The two loops, as the analyses run them over a matrix and a phenotype table.
def complete_pairs(values, phenotype):
    x, y = [], []
    for a, b in zip(values, phenotype):
        if not (pd.isna(a) or pd.isna(b)):
            x.append(a)
            y.append(b)
    return x, y


def correlation_rows(df, samples, features, info, phenotype):
    ph = info.loc[samples, phenotype].tolist()
    sub = df.loc[samples, features]
    rows = []
    for f in features:
        x, y = complete_pairs(sub[f].tolist(), ph)
        if len(y) < 5 or len(x) < 5:
            continue
        if len(set(x)) == 1 or len(set(y)) == 1:
            rows.append([f, phenotype, 0, 1])
            continue
        try:
            r, p = stats.spearmanr(x, y)
            rows.append([f, phenotype, num(r), num(p)])
        except Exception:
            pass
    return rows


def logistic_rows(df, samples, features, info, phenotype):
    if re.search(r"\(Numerical\)", phenotype):
        return []
    ph = info.loc[samples, phenotype].tolist()
    sub = df.loc[samples, features]
    rows = []
    for f in features:
        x, y = complete_pairs(sub[f].tolist(), ph)
        if len(y) < 10 or len(x) < 10:
            continue
        fits = both_fits(x, y)
        if fits is not None:
            rows.append([f, phenotype, fits])
    return rows


def table_case():
    n = 24
    samples = [f"S{i:02d}" for i in range(1, n + 1)]
    status = np.array([1, 0] * 12, dtype=float)
    status[[3, 10]] = np.nan
    chosen = [s for s in reversed(samples) if s not in ("S07", "S19")]  # order matters, two left out
    # Stage: 0 and 1, and 2 on three chosen samples that a complete feature (22 pairs) trains on,
    # so its fit is multinomial and its test part holds 0 and 1.
    stage_of = {s: float(k % 2) for k, s in enumerate(chosen)}
    for k in (2, 9, 20):
        stage_of[chosen[k]] = 2.0
    stage = np.array([stage_of.get(s, 0.0) for s in samples])
    info = pd.DataFrame({
        "Status(Categorical)": status,
        "Sign": np.where(np.arange(n) % 3 == 0, 1.0, -1.0),
        "Coded(Categorical)": np.array([1, 2] * 12, dtype=float),
        "Stage(Categorical)": stage,
        "Age(Numerical)": np.round(rng.normal(55, 10, n)),
        "Constant(Categorical)": np.zeros(n),
    }, index=samples)

    def with_missing(values, present):
        v = np.array(values, dtype=float)
        v[present:] = np.nan
        return v

    base = rng.normal(0, 1, n)
    df = pd.DataFrame({
        "full": base + 0.8 * np.nan_to_num(status),
        "ties": np.round(rng.normal(0, 1, n)),
        "constant": np.full(n, 2.5),
        "four pairs": with_missing(rng.normal(0, 1, n), 4),
        "five pairs": with_missing(rng.normal(0, 1, n), 5),
        "nine pairs": with_missing(rng.normal(0, 1, n), 10),  # S07 is not chosen: nine pairs
        "ten pairs": with_missing(rng.normal(0, 1, n), 11),   # S07 is not chosen: ten pairs
        "infinite": np.where(np.arange(n) == 5, np.inf, rng.normal(0, 1, n)),
        "separating": np.nan_to_num(status, nan=0.5) * 3 + rng.normal(0, 0.1, n),
        "scattered missing": np.where(rng.random(n) < 0.3, np.nan, rng.normal(0, 1, n)),
    }, index=samples)
    features = list(df.columns)
    tables = []
    for phenotype in info.columns:
        tables.append({"phenotype": phenotype,
                       "correlation": correlation_rows(df, chosen, features, info, phenotype),
                       "logistic": logistic_rows(df, chosen, features, info, phenotype)})
    return {"samples": samples, "chosen": chosen,
            "info": {c: nums(info[c]) for c in info.columns}, "info_columns": list(info.columns),
            "matrix": {c: nums(df[c]) for c in df.columns}, "features": features, "tables": tables}


def main():
    reference = {"permutations": permutations(), "spearman": spearman_cases(), "roc": roc_cases(),
                 "logistic": logistic_cases(), "tables": table_case()}
    with open("reference.json", "w") as out:
        json.dump(reference, out, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The per-feature loops of the phenotype-feature association written with scipy and
scikit-learn, timed on the data bench_assoc generates (the same draws of numpy's legacy
RandomState), for comparison with bench_assoc's figures.

Run: /usr/bin/python3 bench/assoc_python_loops.py [N_FEATURES]   (default 20000)
"""
import sys
import time
import warnings

import numpy as np
from scipy import stats
from sklearn.linear_model import LogisticRegression
from sklearn.metrics import roc_auc_score, roc_curve
from sklearn.model_selection import train_test_split

warnings.simplefilter("ignore")
N_SAMPLES, N_FEATURES = 200, 20000


def generated():
    uniform = np.random.RandomState(20261215)
    values = uniform.random_sample(N_SAMPLES * N_FEATURES).reshape(N_SAMPLES, N_FEATURES)
    values[values < 0.03] = np.nan
    age = 30 + 50 * uniform.random_sample(N_SAMPLES)
    status = np.where(uniform.random_sample(N_SAMPLES) < 0.5, 1.0, 0.0)
    return values, age, status


def complete_pairs(column, phenotype):
    keep = ~(np.isnan(column) | np.isnan(phenotype))
    return list(column[keep]), list(phenotype[keep])


def correlation_loop(values, phenotype, n):
    rows = []
    for f in range(n):
        x, y = complete_pairs(values[:, f], phenotype)
        if len(x) < 5:
            continue
        if len(set(x)) == 1 or len(set(y)) == 1:
            rows.append((f, 0, 1))
            continue
        r, p = stats.spearmanr(x, y)
        rows.append((f, r, p))
    return rows


def logistic_loop(values, phenotype, n):
    rows = []
    for f in range(n):
        x, y = complete_pairs(values[:, f], phenotype)
        if len(x) < 10:
            continue
        try:
            X_train, X_test, y_train, y_test = train_test_split(np.array(x).reshape(-1, 1), np.array(y), random_state=42)
            clf = LogisticRegression().fit(X_train, y_train)
            scores = clf.predict_proba(X_test)[:, 1]
            fpr, tpr, thresholds = roc_curve(y_test, scores)
            auc = roc_auc_score(y_test, scores)
            rows.append((f, auc, ",".join(str(v) for v in fpr), ",".join(str(v) for v in tpr),
                         ",".join(str(v) for v in thresholds)))
        except Exception:
            pass
    return rows


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else N_FEATURES
    values, age, status = generated()
    for name, loop, phenotype in (("correlation", correlation_loop, age), ("logistic", logistic_loop, status)):
        start = time.perf_counter()
        rows = loop(values, phenotype, n)
        seconds = time.perf_counter() - start
        print(f"{name}: {n} features, {len(rows)} rows, {seconds:.2f} s ({seconds / n * 1e3:.3f} ms per feature)")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The dashboard's analyses as a user would write them with whole-array (vectorised) numpy,
scipy, pandas and scikit-learn calls, timed on a project of make_project, for side-by-side
figures with bench/protocol_presses.js (which presses the same analyses on the same project).

Usage: /usr/bin/python3 bench/python/vectorised_forms.py PROJECT_DIR [--imputation SampleMin]
       [--steps preprocess,welch,mannwhitney,pca,spearman,categorical] [--repeat N]

Each step is timed from data in memory (the dashboard keeps its matrices parsed between presses)
to its result tables written, best of N runs (default 1); the time to read the source with
pandas is printed apart. The preprocessing applies what protocol_presses.js presses by default:
the missing-value filter at 50 %, median normalisation, no imputation unless asked. Every other
step works on the preprocessed matrix:
  welch, mannwhitney  Tumor against Normal: scipy.stats.ttest_ind(equal_var=False) and
                      mannwhitneyu(alternative="two-sided"), axis=0, nan_policy="omit"; group
                      medians, Benjamini-Hochberg, the table written
  pca                 the features without a missing value: PCA(n_components=10).fit_transform
                      (scikit-learn's default solver) and the five tables written
  spearman            every feature against "Age (Numerical)", pairwise complete: both ranked
                      with scipy.stats.rankdata(axis=0, nan_policy="omit"), Pearson of the ranks,
                      p from the t distribution
  categorical         the same against "Response (Categorical)" coded 0/1 over its samples, and
                      per feature a one-variable logistic regression (scikit-learn's
                      LogisticRegression() objective, C=1, solved by Newton steps on every feature
                      at once) on train_test_split(random_state=42)'s training part, scored by
                      roc_curve and roc_auc_score on its test part
Needs Debian's python3-pandas, python3-scipy and python3-sklearn; the BLAS numpy uses is printed.
"""
import argparse
import os
import tempfile

import numpy as np
import pandas as pd
from common import best_time, bh
from scipy import special, stats
from sklearn.decomposition import PCA
from sklearn.metrics import roc_auc_score, roc_curve
from sklearn.model_selection import train_test_split


def timed(label, fn, repeat):
    best, result = best_time(fn, repeat)
    print(f"{label:34s}{best * 1e3:10.0f} ms", flush=True)
    return result


def preprocess(source, filter_percent, imputation):
    m = source.loc[:, source.isna().mean() * 100 <= filter_percent]
    m = m.sub(m.median(axis=1), axis=0)
    if imputation == "SampleMin":
        m = m.T.fillna(m.min(axis=1)).T
    return m


def differential(matrix, target, reference, method, out):
    a = matrix.loc[target].to_numpy()
    b = matrix.loc[reference].to_numpy()
    if method == "welch":
        r = stats.ttest_ind(a, b, axis=0, equal_var=False, nan_policy="omit")
    else:
        r = stats.mannwhitneyu(a, b, axis=0, alternative="two-sided", nan_policy="omit")
    statistic = np.ma.filled(np.ma.asarray(r.statistic, dtype=float), np.nan)
    p = np.ma.filled(np.ma.asarray(r.pvalue, dtype=float), np.nan)
    few = (np.isfinite(a).sum(axis=0) < 2) | (np.isfinite(b).sum(axis=0) < 2)
    statistic[few], p[few] = np.nan, np.nan
    target_median, ref_median = np.nanmedian(a, axis=0), np.nanmedian(b, axis=0)
    fdr = bh(p)
    table = pd.DataFrame({"TargetMedian": target_median, "RefMedian": ref_median,
                          "Log2FC(median)": target_median - ref_median, "Statistic": statistic, "P-value": p,
                          "FDR": fdr, "-Log10(FDR)": -np.log10(np.maximum(fdr, np.finfo(float).tiny))},
                         index=pd.Index(matrix.columns, name="Feature"))
    table.to_csv(os.path.join(out, "diff.txt"), sep="\t")


def pca(matrix, out):
    x = matrix.loc[:, matrix.notna().all()]
    model = PCA(n_components=10)
    scores = model.fit_transform(x)
    names = [f"PC{i + 1}" for i in range(scores.shape[1])]
    pd.DataFrame(model.components_, index=names, columns=x.columns).to_csv(os.path.join(out, "components.txt"), sep="\t")
    pd.DataFrame(scores, index=x.index, columns=names).to_csv(os.path.join(out, "score.txt"), sep="\t")
    centred = x.to_numpy() - x.to_numpy().mean(axis=0)
    norms = np.linalg.norm(centred, axis=0)
    with np.errstate(divide="ignore", invalid="ignore"):
        corr = (model.components_.T * np.sqrt(model.explained_variance_ * (len(x) - 1))) / norms[:, None]
    pd.DataFrame(corr, index=x.columns, columns=names).to_csv(os.path.join(out, "corr.txt"), sep="\t")
    ratio = model.explained_variance_ratio_
    pd.DataFrame({"ExplainedVariance": model.explained_variance_, "ExplainedVarianceRatio": ratio,
                  "CumulativeVarianceRatio": np.cumsum(ratio)}, index=names).to_csv(os.path.join(out, "variance.txt"),
                                                                                   sep="\t")
    contribution = 100 * model.components_ ** 2
    scaled = (ratio / ratio.sum()) @ contribution
    pd.DataFrame(np.vstack([contribution, scaled]), index=names + ["Scaled"],
                 columns=x.columns).to_csv(os.path.join(out, "contribution.txt"), sep="\t")


def spearman_rows(x, y, features, phenotype):
    """Pairwise-complete Spearman of every column of x (samples x features) with y."""
    complete = ~np.isnan(x) & ~np.isnan(y)[:, None]
    xs = np.where(complete, x, np.nan)
    ys = np.where(complete, y[:, None], np.nan)
    rx = stats.rankdata(xs, axis=0, nan_policy="omit")
    ry = stats.rankdata(ys, axis=0, nan_policy="omit")
    n = complete.sum(axis=0)
    dx = rx - np.nanmean(rx, axis=0)
    dy = ry - np.nanmean(ry, axis=0)
    with np.errstate(divide="ignore", invalid="ignore"):
        r = np.nansum(dx * dy, axis=0) / np.sqrt(np.nansum(dx * dx, axis=0) * np.nansum(dy * dy, axis=0))
        t = r * np.sqrt((n - 2) / ((1 - r) * (1 + r)))
    p = 2 * stats.t.sf(np.abs(t), n - 2)
    constant = (np.nanmax(xs, axis=0) == np.nanmin(xs, axis=0)) | (np.nanmax(ys, axis=0) == np.nanmin(ys, axis=0))
    r[constant], p[constant] = 0.0, 1.0
    keep = n >= 5
    return pd.DataFrame({"Feature": np.asarray(features)[keep], "Phenotype": phenotype, "Correlation": r[keep],
                         "P-value": p[keep]})


def logistic_fits(x, y, iterations=50):
    """Per column of x (rows: samples), the minimiser of sum(log-loss) + w^2 / 2 over (w, b):
    scikit-learn's LogisticRegression() objective, by Newton steps on every column at once."""
    w = np.zeros(x.shape[1])
    b = np.zeros(x.shape[1])
    for _ in range(iterations):
        prob = special.expit(w * x + b)
        residual = prob - y
        weight = prob * (1 - prob)
        gw = (residual * x).sum(axis=0) + w
        gb = residual.sum(axis=0)
        hww = (weight * x * x).sum(axis=0) + 1
        hwb = (weight * x).sum(axis=0)
        hbb = weight.sum(axis=0)
        det = hww * hbb - hwb * hwb
        step_w = (hbb * gw - hwb * gb) / det
        step_b = (hww * gb - hwb * gw) / det
        w, b = w - step_w, b - step_b
        if max(np.abs(step_w).max(initial=0), np.abs(step_b).max(initial=0)) < 1e-10:
            break
    return w, b


def logistic_rows(x, y, features, phenotype):
    complete = ~np.isnan(x) & ~np.isnan(y)[:, None]
    counts = complete.sum(axis=0)
    rows = []
    for n in np.unique(counts[counts >= 10]):
        columns = np.flatnonzero(counts == n)
        # The rows of each column's complete pairs, in sample order.
        order = np.argsort(~complete[:, columns], axis=0, kind="stable")[:n]
        xc = np.take_along_axis(x[:, columns], order, axis=0)
        yc = y[order]
        train, test = train_test_split(np.arange(n), random_state=42)
        usable = (yc[train].min(axis=0) != yc[train].max(axis=0)) & (yc[test].min(axis=0) == 0) & \
                 (yc[test].max(axis=0) == 1)
        w, b = logistic_fits(xc[train][:, usable], yc[train][:, usable])
        scores = special.expit(w * xc[test][:, usable] + b)
        for k, column in enumerate(columns[usable]):
            labels = yc[test][:, np.flatnonzero(usable)[k]]
            fpr, tpr, thresholds = roc_curve(labels, scores[:, k])
            rows.append((column, features[column], phenotype, roc_auc_score(labels, scores[:, k]),
                         ",".join(map(str, fpr)), ",".join(map(str, tpr)), ",".join(map(str, thresholds))))
    rows.sort()
    return pd.DataFrame([r[1:] for r in rows], columns=["Feature", "Phenotype", "AUC", "FPR", "TPR", "Thresholds"])


def association(matrix, info, phenotype, categorical, out):
    values = info[phenotype]
    if categorical:
        levels = sorted(values.dropna().astype(str).unique())
        values = values.map(lambda v: np.nan if pd.isna(v) else float(levels.index(str(v))))
    samples = [s for s in matrix.index if s in values.index and not pd.isna(values[s])]
    x = matrix.loc[samples].to_numpy()
    y = values.loc[samples].to_numpy(dtype=float)
    spearman_rows(x, y, matrix.columns, phenotype).to_csv(os.path.join(out, "correlation.txt"), sep="\t", index=False)
    if categorical:
        logistic_rows(x, y, matrix.columns, phenotype).to_csv(os.path.join(out, "logistic.txt"), sep="\t",
                                                               index=False)


def blas():
    try:
        from threadpoolctl import threadpool_info
        return ", ".join(f"{i['internal_api']} {i.get('version')} ({i.get('architecture')}, {i['num_threads']} threads)"
                         for i in threadpool_info() if i["user_api"] == "blas") or "none found"
    except ImportError:
        return "unknown (no threadpoolctl)"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("project")
    parser.add_argument("--imputation", default="NA")
    parser.add_argument("--filter", type=float, default=50)
    parser.add_argument("--steps", default="preprocess,welch,mannwhitney,pca,spearman,categorical")
    parser.add_argument("--repeat", type=int, default=1)
    o = parser.parse_args()
    steps = o.steps.split(",")
    print(f"numpy {np.__version__}, BLAS {blas()}")
    source_path = os.path.join(o.project, "protein.txt")
    source = timed("read source (pandas)", lambda: pd.read_csv(source_path, sep="\t", index_col=0), 1)
    info = pd.read_csv(os.path.join(o.project, "info.txt"), sep="\t", index_col=0)
    print(f"source {source.shape[0]} x {source.shape[1]}, {os.path.getsize(source_path) / 1e6:.0f} MB")
    with tempfile.TemporaryDirectory() as out:
        matrix = preprocess(source, o.filter, o.imputation)
        if "preprocess" in steps:
            def run():
                m = preprocess(source, o.filter, o.imputation)
                m.to_csv(os.path.join(out, "protein_preprocess.txt"), sep="\t")
            timed("preprocessing with its write", run, o.repeat)
        del source
        target = info.index[info["Pathological_Status"] == "Tumor"]
        reference = info.index[info["Pathological_Status"] == "Normal"]
        for step in ("welch", "mannwhitney"):
            if step in steps:
                timed(f"differential {step}", lambda: differential(matrix, target, reference, step, out), o.repeat)
        if "pca" in steps:
            complete = int(matrix.notna().all().sum())
            timed(f"PCA ({complete} complete features)", lambda: pca(matrix, out), o.repeat)
        if "spearman" in steps:
            timed("association, Age", lambda: association(matrix, info, "Age (Numerical)", False, out), o.repeat)
        if "categorical" in steps:
            timed("association, Response", lambda: association(matrix, info, "Response (Categorical)", True, out),
                  o.repeat)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The main road with the Python stack, for side-by-side figures with Kalvora's benchmarks.

Usage: /usr/bin/python3 bench/python/main_road.py PROJECT_DIR
where PROJECT_DIR was written by `make_project DIR SAMPLES FEATURES` (info.txt, protein.txt).
Prints one line per step: seconds (best of three for the quick ones) and answer bytes.
Needs Debian's python3-pandas, python3-scipy and python3-plotly; Kalvora never does.
"""
import os
import sys
import tempfile

import numpy as np
import pandas as pd
import plotly.express as px
from common import best_time, bh
from scipy import stats


def timed(step, fn, repeat=1):
    best, result = best_time(fn, repeat)
    print(f"{step}\t{best:.3f} s", flush=True)
    return result


def compare(matrix, target, reference, test):
    stats_, p_values = [], []
    for feature in matrix.columns:
        a = matrix.loc[target, feature].dropna().to_numpy()
        b = matrix.loc[reference, feature].dropna().to_numpy()
        if len(a) < 2 or len(b) < 2:
            stats_.append(np.nan), p_values.append(np.nan)
            continue
        r = test(a, b)
        stats_.append(r.statistic), p_values.append(r.pvalue)
    return pd.DataFrame({"Statistic": stats_, "P-value": p_values, "FDR": bh(p_values)}, index=matrix.columns)


def main():
    folder = sys.argv[1]
    matrix_path = os.path.join(folder, "protein.txt")
    print(f"project\t{folder}\t{os.path.getsize(matrix_path) / 1e6:.0f} MB")
    matrix = timed("read matrix (pandas)", lambda: pd.read_csv(matrix_path, sep="\t", index_col=0), 3)
    with tempfile.TemporaryDirectory() as out:
        timed("write matrix (pandas)", lambda: matrix.to_csv(os.path.join(out, "m.txt"), sep="\t"), 1)

    def sample_figure():
        long = matrix.reset_index().melt(id_vars=matrix.index.name, var_name="Feature")
        return px.box(long, x=matrix.index.name, y="value").to_json()

    text = timed("sample-distribution figure, built and written (plotly)", sample_figure)
    print(f"sample-distribution figure bytes\t{len(text)}")

    info = pd.read_csv(os.path.join(folder, "info.txt"), sep="\t", index_col=0)
    target = info.index[info["Pathological_Status"] == "Tumor"]
    reference = info.index[info["Pathological_Status"] == "Normal"]
    timed("differential, Welch t-test per feature (scipy)",
          lambda: compare(matrix, target, reference, lambda a, b: stats.ttest_ind(a, b, equal_var=False)))
    timed("differential, Mann-Whitney per feature (scipy)",
          lambda: compare(matrix, target, reference, lambda a, b: stats.mannwhitneyu(a, b, alternative="two-sided")))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Builds the reference values the enrichment tests compare against.

Run once with Debian's interpreter (/usr/bin/python3, with python3-scipy, python3-pandas and
python3-plotly). Writes reference.json:
- "small": the over-representation of a list against small.gmt (read here by the same rules:
  blank lines skipped, a repeated term keeps its last line, empty gene fields ignored),
  counted inside a universe as clusterProfiler's enricher counts (a gene outside it counts
  neither in a term nor in the list), p-values from scipy's hypergeom.sf, odds ratios from
  scipy's fisher_exact, and the Benjamini-Hochberg adjustment written out step by step;
- "outside": terms that hold many genes outside the universe: a 60-gene list in a 400-gene
  universe, one term holding 26 of the list among 631 genes (p near 1e-19);
- "generated": the same on a seeded library of realistic sizes whose terms reach outside the
  universe, for the precision of small p-values;
- "bars": plotly express bar charts of enrichment results, built as the dashboard builds them.
"""
import json
import math
import os
import random

import numpy as np
import pandas as pd
import plotly.express as px
from scipy.stats import fisher_exact, hypergeom

HERE = os.path.dirname(os.path.abspath(__file__))
AXIS = dict(linecolor="black", showline=True)


def read_gmt(path):
    sets = {}
    with open(path, newline="") as f:
        for line in f.read().split("\n"):
            line = line[:-1] if line.endswith("\r") else line
            if not line.strip(" \t"):
                continue
            fields = line.split("\t")
            sets[fields[0]] = sorted(set(g for g in fields[2:] if g))
    return sets


def bh(p_values):
    """Benjamini-Hochberg by its definition: p * n / rank, then the running minimum from the top."""
    order = sorted((p, i) for i, p in enumerate(p_values) if not math.isnan(p))
    n = len(order)
    adjusted = [float("nan")] * len(p_values)
    running = 1.0
    for rank in range(n, 0, -1):
        p, i = order[rank - 1]
        running = min(running, p * n / rank)
        adjusted[i] = running
    return adjusted


def nan_none(v):
    return None if isinstance(v, float) and math.isnan(v) else ("inf" if v == float("inf") else v)


def enrichment(genes, universe, sets):
    universe = set(g for g in universe if g)
    query = set(g for g in genes if g) & universe
    n, k = len(universe), len(query)
    rows = []
    for term, members in sets.items():
        inside = set(members) & universe
        hits = sorted(query & inside)
        x, m = len(hits), len(inside)
        if x == 0:
            continue
        p = float(hypergeom.sf(x - 1, n, m, k))
        odds = float(fisher_exact([[x, k - x], [m - x, n - m - k + x]])[0])
        rows.append({"term": term, "overlap": "%d/%d" % (x, m), "p": p, "odds": odds, "genes": ";".join(hits)})
    for row, q in zip(rows, bh([r["p"] for r in rows])):
        row["adjusted"] = q
    rows.sort(key=lambda r: (r["p"], r["term"]))
    for r in rows:
        for key in ("p", "adjusted", "odds"):
            r[key] = nan_none(r[key])
    return rows


def small_case():
    # G14 (in TERM_E) and most of TERM_F lie outside the universe; Z1 of the list too.
    genes = ["G1", "G2", "G3", "G4", "G5", "G6", "G7", "G8", "", "G1", "Z1"]
    universe = ["G%d" % i for i in range(1, 14)] + ["F%d" % i for i in range(1, 11)] + ["H1"] + \
        ["U%d" % i for i in range(1, 17)] + ["G3", ""]
    return {"genes": genes, "universe": universe,
            "rows": enrichment(genes, universe, read_gmt(os.path.join(HERE, "small.gmt")))}


def outside_case():
    universe = ["M%03d" % i for i in range(400)]
    genes = universe[:60]
    outside = ["X%04d" % i for i in range(2000)]
    sets = {
        # 26 of the list and 5 more of the universe among 631 genes: whole, larger than the universe.
        "BIG": genes[:26] + universe[100:105] + outside[:600],
        # Small terms inside the universe, padded with genes the matrix does not hold.
        "SMALL_A": genes[30:35] + universe[200:203] + outside[600:650],
        "SMALL_B": genes[40:42] + universe[210:240] + outside[650:700],
        "SMALL_C": genes[50:51] + universe[300:301] + outside[700:1500],
        "NONE_INSIDE": outside[1500:1600],
    }
    return {"genes": genes, "universe": universe, "sets": sets, "rows": enrichment(genes, universe, sets)}


def generated_case():
    rng = random.Random(17)
    universe = ["GENE%04d" % i for i in range(3000)]
    outside = ["GENE%04d" % i for i in range(3000, 5000)]
    genes = rng.sample(universe, 250)
    sets = {}
    for t in range(40):
        size = rng.randint(5, 300)
        # Half the terms lean towards the list, so some p-values are very small; every term
        # also holds genes outside the universe.
        pool = genes if t % 2 == 0 else universe
        members = set(rng.sample(pool, min(size // 2, len(pool)))) | set(rng.sample(universe, size - size // 2))
        members |= set(rng.sample(outside, rng.randint(0, 400)))
        sets["TERM%02d" % t] = sorted(members)
    rows = enrichment(genes, universe, sets)
    for r in rows:
        del r["genes"]  # the small case checks them; here only the numbers matter
    # Genes as their numbers (GENE0042 is 42), to keep the fixture small.
    number = lambda name: int(name[4:])
    return {"genes": [number(g) for g in genes], "universe": 3000,
            "sets": {t: [number(g) for g in members] for t, members in sets.items()}, "rows": rows}


def bar_case(terms, adjusted, title=None):
    df = pd.DataFrame({"Term": pd.Series(terms, dtype=object), "Adjusted P-value": pd.Series(adjusted, dtype=float)})
    with np.errstate(divide="ignore"):
        df["-Log10(Adj.P)"] = -1 * np.log10(df["Adjusted P-value"])
    df = df.sort_values("-Log10(Adj.P)", ascending=False, kind="stable").head(10)
    fig = px.bar(df.sort_values("-Log10(Adj.P)", kind="stable"), x="-Log10(Adj.P)", y="Term")
    fig.update_layout(clickmode="event+select", margin=dict(l=20, r=20, t=20, b=20), height=500,
                      xaxis=AXIS, yaxis=AXIS, paper_bgcolor="White", plot_bgcolor="White")
    if title:
        fig.update_layout(title=dict(text=title), margin=dict(t=50))
    figure = json.loads(fig.to_json())
    del figure["layout"]["template"]
    return {"terms": terms, "adjusted": [None if math.isnan(a) else a for a in adjusted], "title": title or "",
            "figure": figure}


def bars():
    rng = random.Random(5)
    many = ["term %02d" % i for i in range(25)]
    many_p = [rng.uniform(1e-8, 0.5) for _ in many]
    return {
        "twenty_five_terms": bar_case(many, many_p),
        "edge_values": bar_case(["one", "zero", "missing", "small"], [1.0, 0.0, float("nan"), 0.01]),
        "no_rows": bar_case([], [], "No term of GO_Biological_Process overlaps the feature set"),
    }


def main():
    out = {"small": small_case(), "outside": outside_case(), "generated": generated_case(), "bars": bars()}
    with open(os.path.join(HERE, "reference.json"), "w") as f:
        json.dump(out, f, separators=(",", ":"))


if __name__ == "__main__":
    main()

"""Reference figures for the preprocessing and phenotype-profiling tests.

Run once with Debian's interpreter (/usr/bin/python3, which has pandas and plotly);
it rewrites figures.json next to this script. The template is left out: the tests
check its presence separately.
"""
import json
import os

import pandas as pd
import plotly.express as px
import plotly.graph_objects as go

HERE = os.path.dirname(os.path.abspath(__file__))
HEIGHT = 500


def plain(fig):
    j = json.loads(fig.to_json())
    j["layout"].pop("template", None)
    return j


def sample_box(matrix, title):
    d = matrix.copy(deep=True)
    d["SampleID"] = d.index
    long = d.melt(id_vars="SampleID")
    fig = px.box(long, x="SampleID", y="value")
    fig.update_layout(
        margin=dict(l=20, r=20, t=50, b=20),
        xaxis=dict(autorange=True, showgrid=False, zeroline=False, linecolor="black",
                   showticklabels=False, ticks="", showline=True, mirror=True),
        yaxis=dict(showline=True, mirror=True, linecolor="black"),
        title=str(title), paper_bgcolor="White", plot_bgcolor="White", height=HEIGHT)
    return fig


def value_counts_bar(info, phenotype, add_number):
    d = {}
    for v in info[phenotype]:
        key = "NA" if pd.isna(v) else v
        d[key] = d.get(key, 0) + 1
    count_df = pd.DataFrame(list(d.items()), columns=[phenotype, "Count"])
    if add_number:
        fig = px.bar(count_df, x=phenotype, y="Count", text="Count")
    else:
        fig = px.bar(count_df, x=phenotype, y="Count")
    axis = dict(autorange=True, linecolor="black")
    fig.update_layout(xaxis=axis, yaxis=axis, margin=dict(l=20, r=20, t=20, b=20),
                      paper_bgcolor="White", plot_bgcolor="White", height=HEIGHT)
    return fig


def corr_heatmap(path):
    df = pd.read_csv(path, sep="\t", index_col=0)
    keys = df.index
    fig = go.Figure(data=[go.Heatmap(z=df, x=keys, y=keys, colorscale="RdBu",
                                     zmin=-1, zmax=1, reversescale=True)])
    axis = dict(autorange=True, showgrid=False, zeroline=False, showticklabels=False, ticks="")
    # Sized by its card (no autosize=False, which would draw it at plotly's 700 pixels).
    fig.update_layout(margin=dict(t=20, r=20, b=20, l=20), xaxis=axis, yaxis=axis,
                      showlegend=False, height=HEIGHT,
                      plot_bgcolor="White", paper_bgcolor="White")
    return fig


def main():
    protein = pd.read_csv(os.path.join(HERE, "protein.tsv"), sep="\t", index_col=0)
    info = pd.read_csv(os.path.join(HERE, "info.txt"), sep="\t", index_col=0)
    out = {
        "stage_bar": plain(value_counts_bar(info, "Stage", True)),
        "status_bar_no_number": plain(value_counts_bar(info, "Pathological_Status", False)),
        "corr_heatmap": plain(corr_heatmap(os.path.join(HERE, "corr.txt"))),
    }
    with open(os.path.join(HERE, "figures.json"), "w") as f:
        json.dump(out, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()

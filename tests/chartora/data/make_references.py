#!/usr/bin/python3
"""Builds the plotly.py reference figures the chartora tests compare against.

Run once with Debian's interpreter (/usr/bin/python3, python3-plotly and python3-pandas);
each output file holds the inputs and the figure plotly.py builds from them, so the C++
test feeds the same inputs and compares the JSON (key order free, floats within 1e-9).
"""
import base64
import json
import os

import numpy as np
import pandas as pd
import plotly.express as px
import plotly.graph_objects as go
from plotly.subplots import make_subplots
from scipy.stats import pearsonr

HERE = os.path.dirname(os.path.abspath(__file__))
AXIS = dict(linecolor="black", showline=True)


def nan_to_none(values):
    return [None if v is None or (isinstance(v, float) and np.isnan(v)) else v for v in values]


def save(name, inputs, fig):
    figure = json.loads(fig.to_json())
    # The template is the same in every figure; it is checked once, in reference_template.json.
    del figure["layout"]["template"]
    with open(os.path.join(HERE, "reference_" + name + ".json"), "w") as out:
        json.dump({"input": inputs, "figure": figure}, out, indent=1)


def volcano_case():
    fc_values = [-3.0, -1.5, -0.4, 0.3, 1.2, 1.5, 0.8, -0.2, 2.5, np.nan, 0.1]
    fdr_values = [5.0, 3.0, 2.5, 2.2, 4.0, 6.0, 0.5, 0.1, 7.0, 1.0, np.nan]
    sig = ["S-D", "S-D", "D", "U", "U", "S-U", None, None, "S-U", None, "other"]
    features = ["F%d" % i for i in range(len(sig))]
    df = pd.DataFrame({"Log2FC(median)": fc_values, "-Log10(FDR)": fdr_values,
                       "Significance": sig}, index=features)
    x, y, fdr, fc, figure_height, title = "Log2FC(median)", "-Log10(FDR)", 0.05, 1.5, 400, "Protein"
    y_cutoff = -1 * np.log10(fdr)
    x_cutoff = np.log2(fc)
    up = df[df["Significance"] == "U"]
    sig_up = df[df["Significance"] == "S-U"]
    down = df[df["Significance"] == "D"]
    sig_down = df[df["Significance"] == "S-D"]
    nosig = df[df["Significance"].isna()]
    x_max, x_min, y_max = np.max(df[x]), np.min(df[x]), np.max(df[y])
    if x_max > 0 and x_min < 0:
        x_abs = np.max([np.abs(x_max), np.abs(x_min)])
        x_min, x_max = -1 * x_abs, x_abs
    fig = go.Figure()
    guide = dict(opacity=0.5, mode="lines", line=dict(color="grey", dash="dot"), showlegend=False)
    fig.add_trace(go.Scatter(x=[x_min, x_max], y=[y_cutoff, y_cutoff], **guide))
    fig.add_trace(go.Scatter(x=[-1 * x_cutoff, -1 * x_cutoff], y=[0, y_max], **guide))
    fig.add_trace(go.Scatter(x=[x_cutoff, x_cutoff], y=[0, y_max], **guide))

    def points(g, opacity, color, name, **last):
        fig.add_trace(go.Scatter(mode="markers", x=g[x], y=g[y], text=g.index, hoverinfo="text",
                                 opacity=opacity, marker=dict(color=color, size=2), name=name, **last))

    points(nosig, 0.5, "grey", "NoSig:{}".format(nosig.shape[0]), showlegend=False)
    points(up, 0.5, "red", "Up(FDR<{0}):{1}".format(fdr, up.shape[0] + sig_up.shape[0]), legendgroup="group_up")
    points(down, 0.5, "blue", "Down(FDR<{0}):{1}".format(fdr, down.shape[0] + sig_down.shape[0]),
           legendgroup="group_down")
    points(sig_up, 1, "red", "SigUp({0}X):{1}".format(fc, sig_up.shape[0]), legendgroup="group_up")
    points(sig_down, 1, "blue", "SigDown({0}X):{1}".format(fc, sig_down.shape[0]), legendgroup="group_down")
    fig.update_layout(clickmode="event+select",
                      title=dict(text=title, y=1, x=0.5, xanchor="center", yanchor="top"),
                      xaxis=AXIS, yaxis=AXIS, xaxis_title=x, yaxis_title=y,
                      margin=dict(l=20, r=20, t=50, b=20), height=figure_height,
                      paper_bgcolor="White", plot_bgcolor="White",
                      legend=dict(orientation="h", yanchor="bottom", y=1.02, xanchor="center", x=0.5))
    save("volcano", {"features": features, "fc": nan_to_none(fc_values), "fdr": nan_to_none(fdr_values),
                     "significance": sig}, fig)


def boxplot_case():
    features = ["G1", "G2", "G1"]
    samples = ["S1", "S2", "S3", "S4", "S5"]
    values = [[1.0, 2.0, 3.5, np.nan, 5.0], [9.0, 8.0, 7.0, 6.0, 5.0], [0.0, 0.0, 0.0, 0.0, 0.0]]
    df = pd.DataFrame(values, index=features, columns=samples)
    gene, a, b = "G1", ["S1", "S2", "S9", "S1"], ["S3", "S4", "S5"]
    row = df.loc[df.index == gene].iloc[0]
    rows = [("Tumor", row[s]) for s in a if s in row.index] + [("Normal", row[s]) for s in b if s in row.index]
    data = pd.DataFrame(rows, columns=["Group", "Expression"])
    fig = px.box(data, x="Group", y="Expression")
    fig.update_layout(clickmode="event+select", xaxis=AXIS, yaxis=AXIS, title="G1",
                      margin=dict(l=20, r=20, t=50, b=20), height=400,
                      paper_bgcolor="White", plot_bgcolor="White")
    save("boxplot", {"features": features, "samples": samples,
                     "values": [nan_to_none(r) for r in values], "gene": gene, "a": a, "b": b,
                     "name_a": "Tumor", "name_b": "Normal", "title": "G1", "height": 400}, fig)


def qc_corr_case():
    samples_all = ["QC1", "QC2", "QC3", "S4"]
    features = ["F1", "F2", "F3", "F4", "F5"]
    values = [[1.0, 2.0, 3.0, 4.0, 10.0],
              [1.5, np.nan, 2.5, 4.5, 9.0],
              [0.0, 2.2, 3.1, 3.9, 8.0],
              [5.0, 5.0, 5.0, 5.0, 5.0]]
    data_df = pd.DataFrame(values, index=samples_all, columns=features)
    samples = ["QC3", "QC1", "QC2"]
    n = len(samples)
    fig = make_subplots(rows=n, cols=n)
    value_min = np.min(list(data_df.min()))
    value_max = np.max(list(data_df.max()))
    step = (value_max - value_min) / 100
    value_min, value_max = value_min - step * 5, value_max + step * 5
    styled = dict(linecolor="black", showline=True, mirror=True)
    for i in range(n):
        r = i + 1
        row = list(data_df.loc[samples[i]])
        fig.add_trace(go.Histogram(x=row, histnorm="percent", marker=dict(color="#636EFA"), nbinsx=10),
                      row=r, col=r)
        fig.update_xaxes(title_text=samples[i], range=[value_min, value_max], row=r, col=r, **styled)
        fig.update_yaxes(title_text="Percentage", row=r, col=r, **styled)
    fig.update_traces(marker_line_width=1, marker_line_color="white")
    d = {}
    counter = 1
    for r in range(1, n + 1):
        for c in range(1, n + 1):
            d["{},{}".format(r, c)] = counter
            counter += 1
    for i in range(n):
        x = list(data_df.loc[samples[i]])
        for j in range(i + 1, n):
            y = list(data_df.loc[samples[j]])
            ks = [k for k in range(len(x)) if pd.notna(x[k]) and pd.notna(y[k])]
            corr, _ = pearsonr([x[k] for k in ks], [y[k] for k in ks])
            fig.add_trace(go.Scatter(mode="markers", x=x, y=y, marker=dict(color="#636EFA", size=1)),
                          row=i + 1, col=j + 1)
            cell = d["{},{}".format(i + 1, j + 1)]
            fig.add_annotation(x=(value_min + value_max) / 2, y=value_max - step * 10,
                               xref="x{}".format(cell), yref="y{}".format(cell),
                               text="Corr:{:.2f}".format(corr), showarrow=False)
            fig.update_xaxes(range=[value_min, value_max], row=i + 1, col=j + 1, **styled)
            fig.update_yaxes(range=[value_min, value_max], row=i + 1, col=j + 1, **styled)
    fig.update_layout(clickmode="event+select", margin=dict(l=20, r=20, t=20, b=20), height=400,
                      paper_bgcolor="White", plot_bgcolor="White", showlegend=False)
    save("qc_corr_matrix", {"index": samples_all, "columns": features,
                            "values": [nan_to_none(r) for r in values], "samples": samples}, fig)


def histogram_case():
    values = [12.5, np.nan, 3.0, 7.25, 40.0, 18.0, 3.0]
    fig = px.histogram(np.array(values), color=px.Constant("Histogram(CV)"), nbins=20, labels={"color": ""})
    fig.update_traces(marker_line_width=1, marker_line_color="white")
    median = np.nanmedian(values)
    fig.add_trace(go.Scatter(mode="markers", x=[median], y=[0], name="Median(CV)",
                             marker=dict(color="Red", size=20, line=dict(color="MediumPurple", width=2)),
                             showlegend=False))
    axis = dict(autorange=True, showgrid=False, zeroline=False, linecolor="black", showline=True,
                rangemode="tozero")
    fig.update_layout(clickmode="event+select", xaxis_title="Coefficient of Variation (CV)",
                      yaxis_title="Count", xaxis=axis, yaxis=axis, margin=dict(l=20, r=20, t=20, b=20),
                      height=400, paper_bgcolor="White", plot_bgcolor="White", showlegend=False)
    save("histogram", {"values": nan_to_none(values), "height": 400}, fig)


def heatmap_case():
    # Values with all their digits: the figure sends four significant digits of each.
    expr = [[-2.5, 0.0, 1.0000123456789], [0.123456789012, np.nan, 3.14159265358979]]
    samples, features = ["S1", "S2", "S3"], ["F1", "F2"]
    sample_labels, feature_labels = [[0, 0, 1]], [[1], [2]]
    sample_text, feature_text = [["A", "A", "B"]], [["Cluster 1"], ["Cluster 2"]]
    trace1 = go.Heatmap(x=samples, y=features, z=expr, type="heatmap", colorscale="Balance", zmin=-2, zmax=2)
    trace2 = go.Heatmap(x=samples, z=sample_labels, text=sample_text, xaxis="x2", yaxis="y2",
                        showscale=False, hoverinfo="text")
    trace3 = go.Heatmap(y=features, z=feature_labels, xaxis="x3", yaxis="y3", text=feature_text,
                        showscale=False, hoverinfo="text")
    layout = go.Layout(xaxis=dict(showticklabels=False, domain=[0.1, 1]),
                       yaxis=dict(showticklabels=False, domain=[0, 0.9]),
                       xaxis2=dict(showticklabels=False, domain=[0.1, 1]),
                       yaxis2=dict(showticklabels=False, domain=[0.9, 1]),
                       xaxis3=dict(showticklabels=False, domain=[0, 0.1]),
                       yaxis3=dict(showticklabels=False, domain=[0, 0.9]))
    fig = go.Figure(data=[trace1, trace2, trace3], layout=layout)
    fig.update_layout(clickmode="event+select", xaxis_title="Samples", margin=dict(l=20, r=20, t=20, b=20),
                      height=500, paper_bgcolor="White", plot_bgcolor="White", showlegend=False)
    save("heatmap", {"expr": [nan_to_none(r) for r in expr], "samples": samples, "features": features,
                     "sample_labels": sample_labels, "feature_labels": feature_labels,
                     "sample_text": sample_text, "feature_text": feature_text}, fig)


def image_case():
    path = os.path.join(HERE, "pixel.png")
    w, h = 200 * 1, 100 * 1
    fig = go.Figure()
    fig.add_trace(go.Scatter(x=[0, w], y=[0, h], mode="markers", marker_opacity=0))
    fig.update_xaxes(visible=False, range=[0, w])
    fig.update_yaxes(visible=False, range=[0, h], scaleanchor="x")
    with open(path, "rb") as f:
        encoded = base64.b64encode(f.read()).decode()
    fig.add_layout_image(dict(x=0, sizex=w, y=h, sizey=h, xref="x", yref="y", opacity=1.0,
                              layer="below", sizing="stretch", source="data:image/png;base64," + encoded))
    fig.update_layout(margin=dict(l=0, r=0, t=0, b=0))
    save("image", {"file": "pixel.png", "img_width": 200, "img_height": 100, "scale_factor": 1}, fig)


def association_cases():
    x, y, hover = [0.5, -0.25, 0.75], [0.0, 1.0, 5.0], ["A", "B", "C"]
    fig = go.Figure()
    fig.add_trace(go.Scatter(mode="markers", x=x, y=y, text=hover, hoverinfo="text",
                             marker=dict(color="Red", size=y)))
    fig.update_layout(clickmode="event+select", xaxis=AXIS, yaxis=AXIS, xaxis_title="Correlation",
                      yaxis_title="-Log10(P-value)", margin=dict(l=20, r=20, t=20, b=20), height=500,
                      paper_bgcolor="White", plot_bgcolor="White", showlegend=False)
    save("scatter", {"x": x, "y": y, "hover_text": hover, "x_name": "Correlation",
                     "y_name": "-Log10(P-value)", "height": 500}, fig)

    cx, cy = [1.0, np.nan, 3.0, 4.0, 6.0], [2.0, 5.0, np.nan, 8.0, 7.0]
    kx = [cx[i] for i in range(len(cx)) if pd.notna(cx[i]) and pd.notna(cy[i])]
    ky = [cy[i] for i in range(len(cx)) if pd.notna(cx[i]) and pd.notna(cy[i])]
    pearsonr(kx, ky)
    fig = go.Figure()
    fig.add_trace(go.Scatter(mode="markers", x=kx, y=ky, name="Median(CV)", marker=dict(color="Red", size=1)))
    fig.update_layout(clickmode="event+select", xaxis_title="X", yaxis_title="Y",
                      margin=dict(l=20, r=20, t=20, b=20), height=500, paper_bgcolor="White",
                      plot_bgcolor="White", showlegend=False)
    save("corrplot", {"x": nan_to_none(cx), "y": nan_to_none(cy)}, fig)

    fpr, tpr, auc = [0.0, 0.1, 0.4, 1.0], [0.0, 0.6, 0.9, 1.0], 0.756
    fig = go.Figure()
    fig.add_trace(go.Scatter(x=fpr, y=tpr, name="ROC", marker=dict(color="firebrick", size=5)))
    fig.add_trace(go.Scatter(x=[0, 1], y=[0, 1], name="ROC", line=dict(color="royalblue", width=4, dash="dash")))
    fig.update_layout(clickmode="event+select", xaxis_title="False positive rate",
                      yaxis_title="True positive rate", title="AUC:{:.2f}".format(auc), xaxis=AXIS, yaxis=AXIS,
                      margin=dict(l=20, r=20, t=50, b=20), height=420, paper_bgcolor="White",
                      plot_bgcolor="White", showlegend=False)
    save("roc", {"fpr": fpr, "tpr": tpr, "auc": auc, "height": 420}, fig)


def genz_case():
    genes = ["B3GNT2", "MGAT1", "MAN1A1", "ST6GAL1", "FUT8", "ALG1", "GANAB", "ST3GAL4"]
    fc_values = [0.4, -1.2, 2.0, -3.0, 0.9, 0.1, -0.6, 1.1]
    fdr_values = [1.0, 3.5, 10.0, 6.0, 0.4, 2.2, 1.8, 4.0]
    stages = ["Precursor", "Precursor", "Trimming", "Capping", "NA", "Precursor", "Trimming", "Capping"]
    df = pd.DataFrame({"Log2FC(median)": fc_values, "-Log10(FDR)": fdr_values, "Stage": stages}, index=genes)
    x, y = "Log2FC(median)", "-Log10(FDR)"
    fig = go.Figure()
    y_max = np.max(list(df[y])) * 1.05
    x_max = np.max(np.abs(list(df[x]))) * 1.05
    line = dict(color="grey", width=1, dash="dash")
    fig.add_trace(go.Scatter(x=[np.log2(1.5), np.log2(1.5)], y=[0, y_max], line=line, showlegend=False))
    fig.add_trace(go.Scatter(x=[-np.log2(1.5), -np.log2(1.5)], y=[0, y_max], line=line, showlegend=False))
    fig.add_trace(go.Scatter(x=[-x_max, x_max], y=[-np.log10(0.01), -np.log10(0.01)], line=line, showlegend=False))
    for stage, color in (("Precursor", "blue"), ("Trimming", "green"), ("Capping", "orange")):
        g = df[df["Stage"] == stage]
        fig.add_trace(go.Scatter(mode="markers", x=g[x], y=g[y], text=g.index, hoverinfo="text", opacity=0.7,
                                 marker=dict(color=color, size=10), name=stage + ":{}".format(g.shape[0])))
    axis = dict(linecolor="black", showline=True, mirror=True)
    fig.update_layout(clickmode="event+select", title="Enzymes", xaxis=axis, yaxis=axis,
                      xaxis_title="Log2FC(median)", yaxis_title="-Log10(FDR)",
                      margin=dict(l=20, r=20, t=50, b=20), height=450, paper_bgcolor="White",
                      plot_bgcolor="White")
    save("genz_volcano", {"genes": genes, "fc": fc_values, "fdr": fdr_values, "stages": stages,
                          "title": "Enzymes", "height": 450}, fig)


def template_case():
    with open(os.path.join(HERE, "reference_template.json"), "w") as out:
        json.dump(json.loads(go.Figure().to_json())["layout"]["template"], out)


if __name__ == "__main__":
    template_case()
    volcano_case()
    boxplot_case()
    qc_corr_case()
    histogram_case()
    heatmap_case()
    image_case()
    association_cases()
    genz_case()

#!/usr/bin/python3
"""Reference readings of small delimited texts by pandas 1.5 (read_csv, index_col=0) and the
text to_csv(sep="\t") writes back, for the table reader and writer tests.

Run once with Debian's interpreter: /usr/bin/python3 make_reference.py > csv_reference.json
"""
import io
import json
import math

import pandas as pd

CASES = [
    ("types", "\t", "id\ti\tf\tb\ts\tn\nA\t1\t1.5\tTrue\tx\t\nB\t2\t2\tfalse\ty\t\n"),
    ("na_markers", "\t", "id\tv\tw\n" + "".join(
        f"r{k}\t{m}\t{k}\n" for k, m in enumerate(
            ["", "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND",
             "1.#QNAN", "<NA>", "N/A", "NA", "NULL", "NaN", "n/a", "nan", "null", "2.5"]))),
    ("not_markers", "\t", "id\tv\nr1\t NA\nr2\tNone\nr3\tNAN\n"),
    ("int_with_missing", "\t", "id\tv\nx\t1\ny\t\n"),
    ("bool_any_case", "\t", "id\tv\nx\ttRuE\ny\tFALSE\n"),
    ("bool_with_missing", "\t", "id\tv\nx\tTRUE\ny\tNA\n"),
    ("bool_and_int", "\t", "id\tv\nx\t1\ny\tTrue\n"),
    ("number_spellings", "\t", "id\tv\nx\t 1.5 \ny\t.5\nz\t1E+05\nw\t+2\nv\t-Infinity\nu\tinf\n"),
    ("int_spellings", "\t", "id\tv\nx\t 1\ny\t+2\nz\t007\n"),
    ("number_edges", "\t", "id\ta\tb\tc\td\te\nx\t-0\t1.\t+.5\t1234567890123456789\t+-1\n"
     "y\t-12\t-.5e-3\t+1e2\t-999999999999999999\t5\n"),
    ("not_numbers", "\t", "id\tv\nx\t1_000\ny\t0x10\nz\t1.5e\nw\t1e400\nv\t.\n"),
    ("mixed_text_keeps_spelling", "\t", "id\tv\nx\t1.50\ny\tabc\nz\t007\n"),
    ("crlf", "\t", "id\tv\r\nx\t1\r\n\r\ny\t2\r\n"),
    ("cr_only", "\t", "id\tv\rx\t1\ry\t2\r"),
    ("bom", "\t", "\ufeffid\tv\nx\t1\n"),
    ("blank_lines", "\t", "\n\nid\tv\n\nx\t1\n   \n\ny\t2\n\n"),
    ("quoted", "\t", 'id\tv\tw\nx\t"a\tb"\t"1"\ny\t"l1\nl2"\t""\nz\t"""q"""\t3\nw\t"ab"cd\t4\nv\tq"r\t5\n'),
    ("quoted_crlf_inside", "\t", 'id\tv\r\nx\t"l1\r\nl2"\r\ny\tz\r\n'),
    # Lines inside quotes that read as records of their own: too long, blank, or whole.
    ("quoted_lines_like_records", "\t", 'id\tv\tw\nx\t"a\ty\t1\t2\t3\n\n  \nz\t4"\t5\ny\t"b"\t6\n'),
    ("quoted_lines_open_with_quotes", "\t", 'id\tv\tw\nx\t"l1\n""l2"""\t1\ny\t"\nx\t2"\t3\n'),
    ("quoted_break_then_long_row", "\t", 'id\ta\nx\t"p\nq"\ny\t3\t4\n'),
    ("short_rows", "\t", "id\ta\tb\tc\nx\t1\t2\t3\ny\t4\nz\n"),
    ("implicit_index", "\t", "a\tb\nx\t1\t2\ny\t3\t4\n"),
    ("implicit_index_trailing_tab", "\t", "a\tb\nx\t1\t\ny\t2\n"),
    ("duplicate_names", "\t", "id\tb\tb\t\tb\nx\t1\t2\t3\t4\n"),
    ("duplicate_avoids_existing", "\t", "id\ta\ta\ta.1\nx\t1\t2\t3\n"),
    ("duplicate_of_index_name", "\t", "a\ta\tb\nx\t1\t2\n"),
    ("empty_index_name", "\tA\nx\t1\n", ),
    ("labels_stay_text", "\t", "Sample\tv\n001\t1\n1.0\t2\nNA\t3\n\t4\n"),
    ("header_only", "\t", "id\ta\tb\n"),
    ("comma_file_as_tab", "\t", "id,a,b\nx,1,2\ny,3,4\n"),
    ("comma", ",", 'id,a,b\nx,1,"2,5"\ny,3,4.25\n'),
    ("floats_repr", "\t", "id\tv\na\t0.0001\nb\t1e-05\nc\t1e16\nd\t2.0\ne\tinf\nf\tnan\ng\t0.1\nh\t123456789.125\ni\t-0.0\nj\t9999999999999998\nk\t1.7976931348623157e308\nl\t5e-324\n"),
    ("whitespace_label", ",", "a,b\nx,1\n  ,3\n"),
    ("long_row", "\t", "id\ta\nx\t1\ny\t3\t4\n"),
    ("unterminated_quote", "\t", 'id\ta\nx\t"abc\n'),
    ("empty", "\t", ""),
    ("only_blank_lines", "\t", "\n\n  \n"),
]


def cell(value):
    if isinstance(value, float) and math.isnan(value):
        return None
    return str(value)


def reading(text, sep):
    df = pd.read_csv(io.StringIO(text), sep=sep, index_col=0)
    raw = pd.read_csv(io.StringIO(text), sep=sep, index_col=0, dtype=str, keep_default_na=False)
    name = df.index.name
    df.index = pd.Index(list(raw.index), name=name)  # labels as written
    return {
        "index": list(df.index),
        "index_name": df.index.name,
        "columns": list(df.columns),
        "dtypes": [str(t) for t in df.dtypes],
        "cells": [[cell(v) for v in df.iloc[:, k].tolist()] for k in range(df.shape[1])],
        "written": df.to_csv(sep="\t"),
    }


out = []
for case in CASES:
    name, sep, text = case if len(case) == 3 else (case[0], "\t", case[1])
    entry = {"name": name, "sep": sep, "text": text}
    try:
        entry["expected"] = reading(text, sep)
    except Exception as e:  # noqa: BLE001 - the error itself is the reference
        entry["error"] = type(e).__name__
    out.append(entry)
print(json.dumps(out, indent=1, ensure_ascii=False))

"""Writes model maps, label lists and tables in the decoder's asset formats."""

import io
import json
import math
import os

import numpy as np


def _real(x):
    """A JSON real: always with a fraction or exponent, never an integer."""
    x = float(x)
    if not math.isfinite(x):
        raise ValueError("non-finite number in a model")
    text = repr(x)
    if "." not in text and "e" not in text and "E" not in text:
        text += ".0"
    return text


def _int_list(values):
    return "[" + ",".join(str(int(v)) for v in values) + "]"


def _real_list(values):
    return "[" + ",".join(_real(v) for v in values) + "]"


def tree_map(model):
    """Model map of a fitted tree. Inner nodes carry an empty value row (the
    predictor reads value rows at leaves only); a leaf's row ends at its
    winning class, which keeps the library's argmax."""
    t = model.estimator.tree_
    left = t.children_left
    right = t.children_right
    values = t.value[:, 0, :]
    rows = []
    for node in range(t.node_count):
        if left[node] == -1:
            row = values[node]
            k = int(np.argmax(row))
            rows.append(_real_list(row[:k + 1]))
        else:
            rows.append("[]")
    thresholds = [(-2.0 if left[n] == -1 else t.threshold[n]) for n in range(t.node_count)]
    return [
        ("children_left", _int_list(left)),
        ("children_right", _int_list(right)),
        ("threshold", _real_list(thresholds)),
        ("feature", _int_list(t.feature)),
        ("value", "[" + ",".join(rows) + "]"),
        ("classes_", _int_list(model.estimator.classes_)),
    ]


def plain_tree_map(model):
    """Model map of a tree built by the tool itself. A leaf's row is zeros up
    to its class and 1.0 there: the predictor's argmax gives that class."""
    t = model.estimator
    rows = []
    for node in range(t.node_count):
        k = int(t.leaf_class[node])
        rows.append("[" + "0.0," * k + "1.0]" if t.children_left[node] == -1 else "[]")
    thresholds = [(-2.0 if t.children_left[n] == -1 else t.threshold[n])
                  for n in range(t.node_count)]
    return [
        ("children_left", _int_list(t.children_left)),
        ("children_right", _int_list(t.children_right)),
        ("threshold", _real_list(thresholds)),
        ("feature", _int_list(t.feature)),
        ("value", "[" + ",".join(rows) + "]"),
        ("classes_", _int_list(range(t.n_classes))),
    ]


def knn_map(model):
    est = model.estimator
    fit_x = est._fit_X
    rows = []
    for row in fit_x:
        rows.append("[" + ",".join(
            (str(int(v)) if float(v).is_integer() else _real(v)) for v in row) + "]")
    return [
        ("_fit_X", "[" + ",".join(rows) + "]"),
        ("_y", _int_list(est._y)),
        ("n_neighbors", str(int(est.n_neighbors))),
        ("p", str(int(est.p))),
        ("classes_", _int_list(est.classes_)),
    ]


def model_text(model, cipher):
    if model.kind == "tree":
        pairs = tree_map(model)
    elif model.kind == "plain_tree":
        pairs = plain_tree_map(model)
    else:
        pairs = knn_map(model)
    return "{" + ",".join(json.dumps(cipher.encrypt_text(k)) + ":" + v for k, v in pairs) + "}"


def labels_text(labels, cipher):
    return json.dumps([cipher.encrypt_text(label) for label in labels], separators=(",", ":"))


def csv_text(rows):
    """Every cell quoted, so a VDS such as 00123 or a displacement such as 2.0
    stays the exact text and is never read back as a number."""
    out = io.StringIO()
    for row in rows:
        out.write(",".join('"' + str(cell).replace('"', '""') + '"' for cell in row))
        out.write("\n")
    return out.getvalue()


def table_text(rows, cipher):
    return cipher.encrypt_text(csv_text(rows))


def ensure_dirs(root):
    for name in ("first_dataset", "second_dataset", "third_dataset"):
        os.makedirs(os.path.join(root, name), exist_ok=True)

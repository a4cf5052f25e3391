#!/usr/bin/python3
"""Builds the fixture of tests/predictors/test_quillon_differential.cpp.

Trains decision trees and k-nearest-neighbour models with scikit-learn, writes
them as the model maps the quillon predictors read, and records the library's
own predict() answers for thousands of feature vectors. The same seed gives the
same files.

    apt-get install -y python3-sklearn
    /usr/bin/python3 tools/quillon_fixture/make_fixture.py [out-dir]

Vectors hold only values that float32 represents exactly: scikit-learn's trees
compare float32 features, the predictors compare doubles, and on such values
the two agree bit for bit.
"""

import json
import os
import sys

import numpy as np
from sklearn.datasets import make_classification
from sklearn.neighbors import KNeighborsClassifier
from sklearn.tree import DecisionTreeClassifier

SEED = 20240517
VIN_ALPHABET = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789"
YEAR_CODES = "ABCDEFGHJKLMNPRSTVWXY123456789"
REAL_VINS = ["5GAKRBKD0HJ216562", "1M8GDM9AXKP042788", "1HGCM82633A004352", "WVWZZZ1JZXW000001",
             "JTDKN3DU0A0123456", "1G1ZT53826F109149", "KLAJA69SX0K123456", "WBA3A5C51CF256651"]


def vin_dataset(rng, rows, classes):
    """VIN-like texts whose class follows the identifier, a few descriptor
    characters and the year, with some label noise, as a VIN decoder sees them."""
    prefixes = ["".join(rng.choice(list(VIN_ALPHABET), 3)) for _ in range(40)]
    vins, labels = [], []
    for _ in range(rows):
        wmi = prefixes[rng.integers(len(prefixes))]
        vds = "".join(rng.choice(list(VIN_ALPHABET[:12]), 5))
        check = rng.choice(list("0123456789X"))
        year = rng.choice(list(YEAR_CODES))
        serial = "".join(rng.choice(list(VIN_ALPHABET), 7))
        vin = wmi + vds + check + year + serial
        label = (hash_text(wmi) * 7 + hash_text(vds[:2]) * 3 + YEAR_CODES.index(year) // 10) % classes
        if rng.random() < 0.05:
            label = int(rng.integers(classes))
        vins.append(vin)
        labels.append(label)
    return vins, np.array(labels)


def hash_text(text):
    value = 0
    for ch in text:
        value = (value * 131 + ord(ch)) % 1000003
    return value


def codes(texts):
    return np.array([[float(ord(c)) for c in t] for t in texts])


def quantize(x, step=1 / 64):
    return np.round(np.asarray(x) / step) * step


def random_vin_vectors(rng, count, length):
    """Random vectors over the VIN alphabet and over all of ASCII."""
    half = count // 2
    alphabet = np.array([float(ord(c)) for c in VIN_ALPHABET])
    a = rng.choice(alphabet, (half, length))
    b = rng.integers(0, 128, (count - half, length)).astype(float)
    return np.vstack([a, b])


def threshold_vectors(rng, tree, base, count):
    """Vectors that sit exactly on split thresholds, to test the <= rule."""
    t = tree.tree_
    inner = np.where(t.children_left >= 0)[0]
    out = []
    for _ in range(count):
        v = base[rng.integers(len(base))].copy()
        for node in rng.choice(inner, min(3, len(inner)), replace=False):
            v[t.feature[node]] = t.threshold[node]
        out.append(v)
    return np.array(out)


def float32_exact(x):
    x = np.asarray(x, dtype=float)
    assert np.all(x.astype(np.float32).astype(float) == x), "a vector value is not exact in float32"
    return x


def tree_map(tree, keep_classes=True):
    t = tree.tree_
    values = []
    for node in range(t.node_count):
        if t.children_left[node] >= 0:
            values.append([])  # inner nodes: the walk never reads them
        else:
            row = t.value[node][0]
            values.append([float(v) for v in row[: int(np.argmax(row)) + 1]])
    out = {
        "children_left": [int(v) for v in t.children_left],
        "children_right": [int(v) for v in t.children_right],
        "threshold": [float(v) for v in t.threshold],
        "feature": [int(v) for v in t.feature],
        "value": values,
    }
    if keep_classes:
        out["classes_"] = [int(c) for c in tree.classes_]
    return out


def knn_map(model):
    fit_x = model._fit_X
    rows = [[int(v) if float(v).is_integer() else float(v) for v in r] for r in fit_x]
    return {
        "_fit_X": rows,
        "_y": [int(v) for v in model._y],
        "n_neighbors": int(model.n_neighbors),
        "p": int(model.p),
        "classes_": [int(c) for c in model.classes_],
    }


def knn_expected(model, x):
    """The library's answers, with None where the k-th and the next nearest
    rows are at the same distance: which of them votes is then arbitrary."""
    predicted = model.predict(x)
    fit_x = model._fit_X
    k, p = model.n_neighbors, model.p
    out = []
    for query, answer in zip(x, predicted):
        d = np.sum(np.abs(fit_x - query) ** p, axis=1) ** (1.0 / p)
        d.sort()
        tie = len(d) > k and abs(d[k] - d[k - 1]) <= 1e-9 * (1.0 + d[k - 1])
        out.append(None if tie else int(answer))
    return out


def dump(path, value):
    with open(path, "w") as f:
        json.dump(value, f, separators=(",", ":"))


def vector_json(x):
    return [[int(v) if float(v).is_integer() else float(v) for v in row] for row in float32_exact(x)]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "quillon")
    os.makedirs(out_dir, exist_ok=True)
    rng = np.random.default_rng(SEED)

    # Feature sets: 17 VIN characters, their 4th to 8th (5), and 10 real features.
    vins, vin_labels = vin_dataset(rng, 6000, 90)
    x_vin = codes(vins)
    x_vds = x_vin[:, 3:8]
    vds_labels = np.array([hash_text(v[3:6]) % 40 for v in vins])
    x_real, real_labels = make_classification(n_samples=4000, n_features=10, n_informative=7, n_redundant=1,
                                              n_classes=12, n_clusters_per_class=1, random_state=SEED)
    x_real = quantize(x_real)
    real_classes = np.array([3, 7, 11, 19, 23, 42, 50, 64, 99, 100, 256, 1000])[real_labels]

    train_vin, test_vin = slice(0, 4000), slice(4000, None)
    train_real, test_real = slice(0, 2500), slice(2500, None)

    models = []
    vectors = {}

    def add_tree(name, tree, x_train, y_train, vector_set, x_eval):
        tree.fit(x_train, y_train)
        dump(os.path.join(out_dir, name + ".json"), tree_map(tree))
        models.append({"name": name, "kind": "tree", "model": name + ".json", "vectors": vector_set,
                       "expected": [int(v) for v in tree.predict(x_eval)]})
        return tree

    def add_knn(name, model, x_train, y_train, vector_set, x_eval):
        model.fit(x_train, y_train)
        dump(os.path.join(out_dir, name + ".json"), knn_map(model))
        models.append({"name": name, "kind": "knn", "model": name + ".json", "vectors": vector_set,
                       "expected": knn_expected(model, x_eval)})

    real_vin_x = codes(REAL_VINS)
    # Vectors: held-out rows ("real"), random ones, real VINs and threshold hits.
    probe = DecisionTreeClassifier(random_state=SEED).fit(x_vin[train_vin], vin_labels[train_vin])
    eval_vin = np.vstack([x_vin[test_vin], random_vin_vectors(rng, 1500, 17), real_vin_x,
                          threshold_vectors(rng, probe, x_vin[test_vin], 300)])
    eval_vds = np.vstack([x_vds[test_vin], random_vin_vectors(rng, 1500, 5), real_vin_x[:, 3:8]])
    probe_real = DecisionTreeClassifier(random_state=SEED).fit(x_real[train_real], real_classes[train_real])
    eval_real = np.vstack([x_real[test_real], quantize(rng.normal(0, 3, (1500, 10))),
                           threshold_vectors(rng, probe_real, x_real[test_real], 300)])
    vectors["vin17.vectors.json"] = eval_vin
    vectors["vds5.vectors.json"] = eval_vds
    vectors["real10.vectors.json"] = eval_real

    add_tree("tree_vin_full", DecisionTreeClassifier(random_state=SEED), x_vin[train_vin], vin_labels[train_vin],
             "vin17.vectors.json", eval_vin)
    add_tree("tree_vin_depth8", DecisionTreeClassifier(max_depth=8, random_state=SEED), x_vin[train_vin],
             vin_labels[train_vin], "vin17.vectors.json", eval_vin)
    add_tree("tree_vds", DecisionTreeClassifier(min_samples_leaf=2, random_state=SEED), x_vds[train_vin],
             vds_labels[train_vin], "vds5.vectors.json", eval_vds)
    add_tree("tree_real", DecisionTreeClassifier(random_state=SEED), x_real[train_real], real_classes[train_real],
             "real10.vectors.json", eval_real)
    add_tree("tree_real_entropy", DecisionTreeClassifier(criterion="entropy", max_leaf_nodes=60, random_state=SEED),
             x_real[train_real], real_classes[train_real], "real10.vectors.json", eval_real)

    knn_train = slice(0, 1500)
    add_knn("knn_vin_k1_p2", KNeighborsClassifier(n_neighbors=1, p=2), x_vin[knn_train], vin_labels[knn_train],
            "vin17.vectors.json", eval_vin)
    add_knn("knn_vin_k5_p1", KNeighborsClassifier(n_neighbors=5, p=1), x_vin[knn_train], vin_labels[knn_train],
            "vin17.vectors.json", eval_vin)
    add_knn("knn_vds_k4_p2", KNeighborsClassifier(n_neighbors=4, p=2), x_vds[knn_train], vds_labels[knn_train],
            "vds5.vectors.json", eval_vds)
    add_knn("knn_real_k3_p2", KNeighborsClassifier(n_neighbors=3, p=2), x_real[knn_train], real_classes[knn_train],
            "real10.vectors.json", eval_real)
    add_knn("knn_real_k6_p3", KNeighborsClassifier(n_neighbors=6, p=3), x_real[knn_train], real_classes[knn_train],
            "real10.vectors.json", eval_real)
    add_knn("knn_real_k1_p1", KNeighborsClassifier(n_neighbors=1, p=1), x_real[knn_train], real_classes[knn_train],
            "real10.vectors.json", eval_real)

    for name, x in vectors.items():
        dump(os.path.join(out_dir, name), vector_json(x))
    dump(os.path.join(out_dir, "manifest.json"), {"seed": SEED, "models": models})
    for m in models:
        kept = sum(v is not None for v in m["expected"])
        print(f"{m['name']}: {kept} of {len(m['expected'])} vectors")


if __name__ == "__main__":
    main()

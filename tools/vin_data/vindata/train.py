"""Trains the twelve decoder models and builds the three lookup tables."""

from collections import Counter, defaultdict

import numpy as np
from sklearn.neighbors import KNeighborsClassifier
from sklearn.tree import DecisionTreeClassifier

NA = "N/A"

# The nine classifier facts, in the decoder's result order.
CLASSIFIER_FACTS = ["transmission_style", "drive_type", "vehicle_type", "engine_type",
                    "fuel_type", "fuel_capacity", "cylinders", "seats", "horsepower"]

# slot -> (fact, predictor, features, label file)
SLOTS = {
    1: ("make", "tree", "FULL", 1),
    2: ("model", "tree", "FULL", 2),
    3: ("trim", "tree", "VDS", 3),
    4: ("engine_type", "tree", "VDS", 7),
    5: ("fuel_type", "tree", "FULL", 4),
    6: ("seats", "tree", "FULL", 10),
    7: ("fuel_capacity", "tree", "FULL", 12),
    8: ("horsepower", "tree", "FULL", 6),
    9: ("vehicle_type", "tree", "FULL", 5),
    10: ("drive_type", "tree", "FULL", 11),
    11: ("transmission_style", "knn", "FULL", 8),
    12: ("cylinders", "knn", "FULL", 9),
}

# The check digit (position 9) is a checksum and the serial (positions 12 to
# 17) is a running number: neither says anything about the vehicle, so the
# trees see them as constants and never split on them.
TREE_IGNORED = [8] + list(range(11, 17))
# The k-nearest-neighbour rows hold positions 1 to 10; the query's further
# characters are ignored by the distance. Position 9 carries a constant plus a
# small per-row offset below 0.5, which never reorders rows whose other
# characters differ but leaves no two rows at exactly the same distance.
KNN_WIDTH = 10


def full_features(vin):
    return [float(ord(c)) for c in vin]


def vds_features(vin):
    return [float(ord(c)) for c in vin[3:8]]


def tree_matrix(vins, kind):
    if kind == "VDS":
        return np.array([vds_features(v) for v in vins], dtype=np.float64)
    x = np.array([full_features(v) for v in vins], dtype=np.float64)
    x[:, TREE_IGNORED] = 48.0
    return x


def fact_value(facts, fact):
    """Training answer: trim keeps the database's empty text; a classifier
    fact the database does not hold is "N/A"."""
    value = facts[fact]
    if fact in ("make", "model", "trim"):
        return value
    return value if value else NA


class TrainedModel:
    """A fitted model with its labels, ready for export."""

    def __init__(self, slot, fact, kind, features, label_file, estimator, labels,
                 knn_width=None, constant=False):
        self.slot = slot
        self.fact = fact
        self.kind = kind
        self.features = features
        self.label_file = label_file
        self.estimator = estimator
        self.labels = labels
        self.knn_width = knn_width
        self.constant = constant


def _frequency_labels(values):
    counts = Counter(values)
    return [v for v, _ in sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))]


def _fit_tree(x, y, seed, params):
    clf = DecisionTreeClassifier(random_state=seed, **params)
    clf.fit(x, y)
    return clf


def train_tree(slot, vins, values, seed, params):
    fact, _, features, label_file = SLOTS[slot]
    x = tree_matrix(vins, features)
    labels = _frequency_labels(values)
    index = {v: i for i, v in enumerate(labels)}
    y = np.array([index[v] for v in values])
    clf = _fit_tree(x, y, seed, params)
    # A leaf only needs its value row up to its winning class, so the classes
    # that win the most leaves get the lowest numbers; refitting with that
    # numbering keeps the library's own tie rule identical to the exported one.
    t = clf.tree_
    leaves = np.where(t.children_left == -1)[0]
    wins = Counter(int(clf.classes_[np.argmax(t.value[n][0])]) for n in leaves)
    freq = Counter(y.tolist())
    order = sorted(range(len(labels)), key=lambda c: (-wins.get(c, 0), -freq.get(c, 0), c))
    labels = [labels[c] for c in order]
    index = {v: i for i, v in enumerate(labels)}
    y = np.array([index[v] for v in values])
    clf = _fit_tree(x, y, seed, params)
    if list(clf.classes_) != list(range(len(labels))):
        raise RuntimeError("slot %d: a class has no training row" % slot)
    return TrainedModel(slot, fact, "tree", features, label_file, clf, labels)


def constant_tree(slot, seed):
    """A model whose only answer is "N/A": one leaf, one class."""
    fact, _, features, label_file = SLOTS[slot]
    width = 5 if features == "VDS" else 17
    clf = DecisionTreeClassifier(random_state=seed)
    clf.fit(np.zeros((1, width)), np.array([0]))
    return TrainedModel(slot, fact, "tree", features, label_file, clf, [NA], constant=True)


def knn_rows(vins, values):
    """One row per distinct positions 1 to 10 (check digit aside), labelled
    with the most frequent answer; row order is fixed by the sorted keys."""
    groups = defaultdict(Counter)
    for vin, value in zip(vins, values):
        groups[vin[:8] + vin[9]][value] += 1
    keys = sorted(groups)
    rows, answers = [], []
    n = len(keys)
    for r, key in enumerate(keys):
        value = sorted(groups[key].items(), key=lambda kv: (-kv[1], kv[0]))[0][0]
        row = [float(ord(c)) for c in key[:8]]
        row.append(round(52.0 + 0.4 * (r + 1) / (n + 1), 7))
        row.append(float(ord(key[8])))
        rows.append(row)
        answers.append(value)
    return np.array(rows, dtype=np.float64), answers


def train_knn(slot, vins, values):
    fact, _, features, label_file = SLOTS[slot]
    x, answers = knn_rows(vins, values)
    labels = _frequency_labels(answers)
    index = {v: i for i, v in enumerate(labels)}
    y = np.array([index[v] for v in answers])
    clf = KNeighborsClassifier(n_neighbors=1, p=1)
    clf.fit(x, y)
    return TrainedModel(slot, fact, "knn", features, label_file, clf, labels,
                        knn_width=KNN_WIDTH)


def constant_knn(slot):
    fact, _, features, label_file = SLOTS[slot]
    clf = KNeighborsClassifier(n_neighbors=1, p=1)
    clf.fit(np.full((1, KNN_WIDTH), 48.0), np.array([0]))
    return TrainedModel(slot, fact, "knn", features, label_file, clf, [NA],
                        knn_width=KNN_WIDTH, constant=True)


# ---------------------------------------------------------------- tables

def make_model_rows(vins, facts, min_support):
    """Shortest VIN prefixes (3 to 8 characters) under which every training VIN
    has the same make and model, seen at least `min_support` times. No row is
    the prefix of another, so the decoder's first match is the only match."""
    counts = defaultdict(Counter)
    for vin, f in zip(vins, facts):
        for length in range(3, 9):
            counts[vin[:length]][(f["make"], f["model"])] += 1
    rows = []
    for prefix, c in counts.items():
        if len(c) != 1 or sum(c.values()) < min_support:
            continue
        parent_ok = any(
            len(counts[prefix[:k]]) == 1 and sum(counts[prefix[:k]].values()) >= min_support
            for k in range(3, len(prefix)))
        if parent_ok:
            continue
        (make, model), = c.keys()
        rows.append((prefix, make, model))
    rows.sort(key=lambda r: (-len(r[0]), r[0]))
    return rows


def vds_rows(vins, values, min_support):
    """VDS texts (4th to 8th characters) with one non-empty answer across every
    training VIN that has them."""
    groups = defaultdict(Counter)
    for vin, value in zip(vins, values):
        groups[vin[3:8]][value] += 1
    rows = []
    for vds in sorted(groups):
        c = groups[vds]
        if len(c) == 1 and sum(c.values()) >= min_support:
            (value,) = c.keys()
            if value:
                rows.append((value, vds))
    return rows

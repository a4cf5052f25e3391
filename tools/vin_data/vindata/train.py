"""Trains the twelve decoder models and builds the three lookup tables."""

import hashlib
import random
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


def knn_rows(vins, values, max_rows=None):
    """One row per distinct positions 1 to 10 (check digit aside), labelled
    with the most frequent answer; row order is fixed by the sorted keys.
    With `max_rows`, only the keys seen most often are kept (ties by key)."""
    groups = defaultdict(Counter)
    for vin, value in zip(vins, values):
        groups[vin[:8] + vin[9]][value] += 1
    keys = sorted(groups)
    if max_rows and len(keys) > max_rows:
        # Ties in support are broken by a hash of the key, so that the rows
        # kept spread over every WMI rather than the first ones in order.
        keys = sorted(sorted(keys, key=lambda k: (-sum(groups[k].values()),
                                                  hashlib.sha1(k.encode()).digest()))[:max_rows])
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


def train_knn(slot, vins, values, max_rows=None):
    fact, _, features, label_file = SLOTS[slot]
    x, answers = knn_rows(vins, values, max_rows)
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


# ---------------------------------------------------------- WMI-first trees

class PlainTree:
    """A tree held as the decoder's arrays: `leaf_class[n]` is the class a leaf
    answers (-1 at inner nodes)."""

    def __init__(self, left, right, threshold, feature, leaf_class, n_classes):
        self.children_left = np.array(left, dtype=np.int64)
        self.children_right = np.array(right, dtype=np.int64)
        self.threshold = np.array(threshold, dtype=np.float64)
        self.feature = np.array(feature, dtype=np.int64)
        self.leaf_class = np.array(leaf_class, dtype=np.int64)
        self.n_classes = n_classes
        self.node_count = len(left)

    def leaves(self):
        return int((self.children_left == -1).sum())

    def max_depth(self):
        depth = np.zeros(self.node_count, dtype=np.int64)
        for n in range(self.node_count):
            if self.children_left[n] != -1:
                depth[self.children_left[n]] = depth[n] + 1
                depth[self.children_right[n]] = depth[n] + 1
        return int(depth.max())

    def predict(self, x):
        node = np.zeros(len(x), dtype=np.int64)
        rows = np.arange(len(x))
        while True:
            inner = self.children_left[node] != -1
            if not inner.any():
                break
            r = rows[inner]
            n = node[inner]
            go_left = x[r, self.feature[n]] <= self.threshold[n]
            node[r] = np.where(go_left, self.children_left[n], self.children_right[n])
        return self.leaf_class[node]


def _append_sklearn(nodes, tree, classes, at):
    """Copies the fitted tree `tree` into `nodes` with its root at node `at`
    (an existing leaf, which becomes the subtree's root); returns nothing."""
    t = tree.tree_
    index = {0: at}
    for n in range(1, t.node_count):
        index[n] = len(nodes["left"])
        for key in ("left", "right", "threshold", "feature", "leaf"):
            nodes[key].append(-1)
    for n in range(t.node_count):
        m = index[n]
        if t.children_left[n] == -1:
            nodes["left"][m] = nodes["right"][m] = -1
            nodes["threshold"][m] = -2.0
            nodes["feature"][m] = -2
            nodes["leaf"][m] = int(classes[int(np.argmax(t.value[n][0]))])
        else:
            nodes["left"][m] = index[int(t.children_left[n])]
            nodes["right"][m] = index[int(t.children_right[n])]
            nodes["threshold"][m] = float(t.threshold[n])
            nodes["feature"][m] = int(t.feature[n])
            nodes["leaf"][m] = -1


def fit_wmi_first(x, y, n_classes, seed, leaf_budget=None, answered=(), criterion="gini"):
    """A tree whose first splits read only the WMI (characters 1 to 3) until
    every leaf holds one WMI or one class; below each leaf that still holds
    several classes, a tree over the whole VIN. So a VIN of a WMI seen in
    training always gets an answer seen under that WMI. `leaf_budget` caps the
    leaves of the whole tree; the leaves beyond the WMI splits go to the WMIs
    in proportion to their training VINs outside their most frequent class.
    A leaf of WMIs whose VINs never reach the tree (`answered`: WMI feature
    triples that a table answers whole) gets class 0, the cheapest row."""
    wmi_only = x.copy()
    wmi_only[:, 3:] = 48.0
    stage = DecisionTreeClassifier(random_state=seed).fit(wmi_only, y)
    t = stage.tree_
    nodes = {"left": list(t.children_left), "right": list(t.children_right),
             "threshold": [(-2.0 if t.children_left[n] == -1 else float(t.threshold[n]))
                           for n in range(t.node_count)],
             "feature": list(t.feature), "leaf": [-1] * t.node_count}
    leaf_of = stage.apply(wmi_only)
    order = np.argsort(leaf_of, kind="stable")
    bounds = np.flatnonzero(np.diff(leaf_of[order])) + 1
    groups = np.split(order, bounds)
    mixed = []
    for idx in groups:
        leaf = int(leaf_of[idx[0]])
        counts = Counter(y[idx].tolist())
        top = max(counts.values())
        if all(tuple(w) in answered for w in x[idx, :3].tolist()):
            nodes["leaf"][leaf] = 0
        elif len(counts) == 1:
            nodes["leaf"][leaf] = int(y[idx[0]])
        else:
            mixed.append((leaf, idx, len(idx) - top))
    spare = None
    if leaf_budget:
        spare = max(0, leaf_budget - (t.node_count + 1) // 2)
        weight = sum(w for _, _, w in mixed) or 1
    for leaf, idx, w in mixed:
        params = {}
        if spare is not None:
            params["max_leaf_nodes"] = max(2, 1 + int(spare * w / weight))
        sub = DecisionTreeClassifier(random_state=seed, criterion=criterion, **params).fit(x[idx], y[idx])
        _append_sklearn(nodes, sub, sub.classes_, leaf)
    return PlainTree(nodes["left"], nodes["right"], nodes["threshold"], nodes["feature"],
                     nodes["leaf"], n_classes)


def train_wmi_first(slot, vins, values, seed, leaf_budget=None, answered_wmis=(), criterion="gini"):
    fact, _, features, label_file = SLOTS[slot]
    x = tree_matrix(vins, features)
    labels = _frequency_labels(values)
    index = {v: i for i, v in enumerate(labels)}
    y = np.array([index[v] for v in values])
    answered = {tuple(float(ord(c)) for c in w) for w in answered_wmis}
    tree = fit_wmi_first(x, y, len(labels), seed, leaf_budget, answered, criterion)
    # Classes numbered by the leaves they win, so that the leaf rows, which
    # end at their winning class, stay short; classes that win no leaf can
    # never be answered and are dropped from the label list.
    wins = Counter(int(c) for c in tree.leaf_class if c >= 0)
    freq = Counter(y.tolist())
    order = sorted(wins, key=lambda c: (-wins[c], -freq.get(c, 0), c))
    renumber = {c: i for i, c in enumerate(order)}
    tree.leaf_class = np.array([renumber[int(c)] if c >= 0 else -1 for c in tree.leaf_class],
                               dtype=np.int64)
    tree.n_classes = len(order)
    labels = [labels[c] for c in order]
    return TrainedModel(slot, fact, "plain_tree", features, label_file, tree, labels)


def wmi_prefix_rows(vins, facts, min_support):
    """Make/model rows for WMIs the make and model trees do not learn: a row
    for the WMI itself with its most frequent make and model, then rows for
    longer prefixes (4 to 8 characters, seen at least `min_support` times)
    whose most frequent make and model differ from those of the longest
    shorter prefix that has a row. The decoder's first match is the longest
    matching prefix when rows are written longest first."""
    counts = defaultdict(Counter)
    for vin, f in zip(vins, facts):
        for length in range(3, 9):
            counts[vin[:length]][(f["make"], f["model"])] += 1

    def top(c):
        return sorted(c.items(), key=lambda kv: (-kv[1], kv[0]))[0][0]

    rows = []
    answer = {}
    for prefix in sorted(counts, key=lambda p: (len(p), p)):
        c = counts[prefix]
        best = top(c)
        if len(prefix) == 3:
            answer[prefix] = best
            rows.append((prefix,) + best)
            continue
        parent = next(answer[prefix[:k]] for k in range(len(prefix) - 1, 2, -1)
                      if prefix[:k] in answer)
        if best != parent and sum(c.values()) >= min_support:
            answer[prefix] = best
            rows.append((prefix,) + best)
    return rows


def sort_prefix_rows(rows):
    return sorted(rows, key=lambda r: (-len(r[0]), r[0]))


# The characters a per-WMI tree reads to tell the models of one maker apart:
# the 4th to 8th, the model year (10th) and the plant (11th).
WMI_TREE_POSITIONS = [3, 4, 5, 6, 7, 9, 10]


def wmis_worth_trees(vins, facts, count, seed, holdout):
    """The `count` WMIs, of those the table alone would answer, whose makes and
    models the trees answer best for the room their leaves take. On a tenth
    of each WMI's training VINs set apart, the table's rows (made from the
    rest) are compared with a tree of that WMI alone over the characters that
    tell its models apart, the year among them, which rows cannot read. The
    gain is weighed as the held-out sets weigh a WMI (its share of `holdout`
    VINs drawn over all, plus one VIN of every WMI) and divided by the leaves
    of that tree, since the model tree's file grows with its leaves."""
    if count <= 0:
        return set()
    rng = random.Random(seed + 11)
    apart = [rng.random() < 0.1 for _ in vins]
    rows = wmi_prefix_rows([v for v, a in zip(vins, apart) if not a],
                           [f for f, a in zip(facts, apart) if not a], 1)
    index = {}
    for prefix, make, model in sort_prefix_rows(rows):
        index.setdefault(prefix, (make, model))
    lengths = sorted({len(p) for p in index}, reverse=True)

    def table_answer(vin):
        for length in lengths:
            hit = index.get(vin[:length])
            if hit is not None:
                return hit
        return None

    fit_rows, check_rows = defaultdict(list), defaultdict(list)
    for i, (vin, a) in enumerate(zip(vins, apart)):
        (check_rows if a else fit_rows)[vin[:3]].append(i)
    scores = []
    for wmi in sorted(fit_rows):
        check = check_rows.get(wmi)
        if not check:
            continue
        answer = [(facts[i]["make"], facts[i]["model"]) for i in check]
        table = sum(table_answer(vins[i]) == a for i, a in zip(check, answer)) / len(check)
        train_x = np.array([[float(ord(vins[i][p])) for p in WMI_TREE_POSITIONS]
                            for i in fit_rows[wmi]])
        train_y = [facts[i]["make"] + "\t" + facts[i]["model"] for i in fit_rows[wmi]]
        clf = DecisionTreeClassifier(random_state=seed).fit(train_x, train_y)
        got = clf.predict(np.array([[float(ord(vins[i][p])) for p in WMI_TREE_POSITIONS]
                                    for i in check]))
        tree = sum(g == a[0] + "\t" + a[1] for g, a in zip(got, answer)) / len(check)
        weight = holdout * (len(fit_rows[wmi]) + len(check)) / len(vins) + 1
        scores.append((-(tree - table) * weight / clf.get_n_leaves(), wmi))
    scores.sort()
    return {wmi for score, wmi in scores[:count] if score < 0}

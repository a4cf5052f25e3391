"""Reads the asset files back and decodes VINs the way the client's offline
decoder does, to check the files end to end and to measure accuracy."""

import json
import math
import os

import numpy as np

from . import vinrules

NA = "N/A"


class IndexFailure(Exception):
    def __init__(self, index):
        super().__init__("index out of range: %d" % index)
        self.index = index


def argmax(values):
    best = 0
    for i in range(1, len(values)):
        if values[i] > values[best]:
            best = i
    return best


class Tree:
    def __init__(self, m):
        self.left = m["children_left"]
        self.right = m["children_right"]
        self.threshold = m["threshold"]
        self.feature = m["feature"]
        self.value = m["value"]
        self.classes = m.get("classes_", [])
        for t in self.threshold:
            if not isinstance(t, float):
                raise ValueError("threshold is not a real")

    def predict(self, x):
        node = 0
        while True:
            thr = self.threshold[node]
            if thr == -2.0:
                k = argmax(self.value[node])
                if k >= len(self.classes):
                    raise IndexFailure(k)
                return self.classes[k]
            f = self.feature[node]
            if f >= len(x):
                raise IndexFailure(f)
            v = x[f]
            if math.isnan(v) or math.isnan(thr) or v > thr:
                node = self.right[node]
            else:
                node = self.left[node]


class NearestNeighbour:
    def __init__(self, m):
        self.x = np.array(m["_fit_X"], dtype=np.float64)
        self.y = m["_y"]
        self.k = m["n_neighbors"]
        self.p = m["p"]
        self.classes = m["classes_"]
        if self.k != 1 or self.p != 1:
            raise ValueError("only the one-neighbour Manhattan form is replayed here")

    def predict(self, x):
        q = np.array(x[:self.x.shape[1]], dtype=np.float64)
        d = np.abs(self.x - q).sum(axis=1)
        best = d.min()
        winner = int(np.nonzero(d <= best)[0][-1])  # the last row at the smallest distance
        return self.classes[self.y[winner]]


def parse_csv(text):
    """Fields by ",", double-quoted cells, rows by "\\n"; a final line end adds
    no row. Every cell the tool writes is quoted, so all cells stay text."""
    rows, row, cell = [], [], []
    i, n = 0, len(text)
    quoted = False
    while i < n:
        ch = text[i]
        if quoted:
            if ch == '"':
                if i + 1 < n and text[i + 1] == '"':
                    cell.append('"')
                    i += 1
                else:
                    quoted = False
            else:
                cell.append(ch)
        elif ch == '"':
            quoted = True
        elif ch == ",":
            row.append("".join(cell))
            cell = []
        elif ch == "\n":
            row.append("".join(cell))
            rows.append(row)
            row, cell = [], []
        else:
            cell.append(ch)
        i += 1
    if cell or row:
        row.append("".join(cell))
        rows.append(row)
    return rows


class Decoder:
    def __init__(self, assets_root, cipher):
        self.root = assets_root
        self.cipher = cipher
        self.slots = {}
        for n in range(1, 13):
            m = self.load_model(n)
            self.slots[n] = Tree(m) if n <= 10 else NearestNeighbour(m)
        self.labels = {n: self.load_label(n) for n in range(1, 13)}
        self.trim_rows = self.load_table(1)
        self.make_model_rows = self.load_table(2)
        self.engine_rows = self.load_table(3)
        # Exact-match tables: the first row per key is the one a scan finds.
        self.trim_index = {}
        for label, vdi in ((r[0], r[1]) for r in self.trim_rows):
            self.trim_index.setdefault(vdi, label)
        self.engine_index = {}
        for disp, vds in ((r[0], r[1]) for r in self.engine_rows):
            self.engine_index.setdefault(vds, disp)
        self.prefix_index = {}
        for prefix, make, model in ((r[0], r[1], r[2]) for r in self.make_model_rows):
            self.prefix_index.setdefault(prefix, (make, model))
        self.prefix_lengths = sorted({len(p) for p in self.prefix_index}, reverse=True)

    def _path(self, folder, n):
        return os.path.join(self.root, folder, "%d.bin" % n)

    def load_model(self, n):
        with open(self._path("first_dataset", n), encoding="utf-8") as f:
            raw = json.load(f)
        return {self.cipher.decrypt_text(k): v for k, v in raw.items()}

    def load_label(self, n):
        with open(self._path("second_dataset", n), encoding="utf-8") as f:
            return [self.cipher.decrypt_text(e) for e in json.load(f)]

    def load_table(self, n):
        with open(self._path("third_dataset", n), encoding="utf-8") as f:
            return parse_csv(self.cipher.decrypt_text(f.read()))

    def handle_predict(self, slot, x):
        try:
            return self.slots[slot].predict(x)
        except IndexFailure as e:
            return e.index

    @staticmethod
    def get_value(labels, index):
        if 0 <= index < len(labels):
            return labels[index]
        return NA

    def match_make_model(self, prefix8):
        # Rows are never prefixes of one another, so the longest match is the
        # first match of a scan in file order.
        if not self.prefix_lengths:
            return "", ""
        for length in self.prefix_lengths:
            hit = self.prefix_index.get(prefix8[:length])
            if hit is not None:
                return hit
        return self.prefix_index.get("", ("", ""))

    def decode(self, vin):
        full = [float(ord(c)) for c in vin]
        vds = [float(ord(c)) for c in vin[3:8]]
        year = vinrules.decode_year(vin)
        trim = self.trim_index.get(vin[3:8], "")
        make, model = self.match_make_model(vin[:8])
        disp = self.engine_index.get(vin[3:8])
        engine_size = disp + " L" if disp is not None else ""
        pred = {
            "engine_type": self.handle_predict(4, vds),
            "horsepower": self.handle_predict(8, full),
            "seats": self.handle_predict(6, full),
            "fuel_type": self.handle_predict(5, full),
            "fuel_capacity": self.handle_predict(7, full),
            "drive_type": self.handle_predict(10, full),
            "vehicle_type": self.handle_predict(9, full),
            "transmission_style": self.handle_predict(11, full),
            "cylinders": self.handle_predict(12, full),
        }
        source = "table"
        if not make or not model:
            source = "classifier"
            mi = self.handle_predict(1, full)
            mo = self.handle_predict(2, full)
            if not (0 <= mi < len(self.labels[1])) or not (0 <= mo < len(self.labels[2])):
                raise IndexError("make or model class outside its label list")
            make, model = self.labels[1][mi], self.labels[2][mo]
        if not trim:
            ti = self.handle_predict(3, vds)
            if not 0 <= ti < len(self.labels[3]):
                raise IndexError("trim class outside its label list")
            trim = self.labels[3][ti]
        label_file = {"engine_type": 7, "horsepower": 6, "seats": 10, "fuel_type": 4,
                      "fuel_capacity": 12, "drive_type": 11, "vehicle_type": 5,
                      "transmission_style": 8, "cylinders": 9}
        vals = {k: self.get_value(self.labels[label_file[k]], v) for k, v in pred.items()}
        return {
            "year": year, "make": make, "model": model, "trim": trim,
            "engine_size": engine_size,
            "transmission_style": vals["transmission_style"],
            "drive_type": vals["drive_type"], "vehicle_type": vals["vehicle_type"],
            "engine_type": vals["engine_type"], "fuel_type": vals["fuel_type"],
            "fuel_capacity": vals["fuel_capacity"], "cylinders": vals["cylinders"],
            "seats": vals["seats"], "horsepower": vals["horsepower"],
            "valid": vinrules.check_digit_matches(vin),
            "_make_model_source": source,
        }

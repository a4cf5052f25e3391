#!/usr/bin/env python3
"""Writes the fuzz seeds that reach depth and width: for every row of the
answers target, its smallest seed again with a list nested past the JSON
reader's bound (and one at the bound) in place of each value of each of its
answers in turn, and with a map of many keys; for the records target, a good
input of each reader treated the same way. The dictionary beside each corpus
builds such shapes further. Seeds are named by their SHA-1, as libFuzzer names
what it finds.

    fuzz/make_shape_seeds.py        (from the repository; rewrites nothing else)
"""
import hashlib
import json
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent
BOUND = 200  # the JSON reader's nesting bound (utils/bounded_json.h)
PAST = BOUND + 56
WIDE = 400


def deep(levels):
    return "[" * levels + "]" * levels


def places(value, path=()):
    """Every path to a value inside `value`, outermost first."""
    if isinstance(value, dict):
        for key, inner in value.items():
            yield path + (key,)
            yield from places(inner, path + (key,))
    elif isinstance(value, list):
        for index, inner in enumerate(value):
            yield path + (index,)
            yield from places(inner, path + (index,))


def replaced(value, path, marker):
    copy = json.loads(json.dumps(value))
    at = copy
    for step in path[:-1]:
        at = at[step]
    at[path[-1]] = marker
    return copy


def variants(answer):
    """The answer text with a deep list at each place, and widened."""
    marker = "@deep@"
    for path in places(answer):
        depth = len(path)
        text = json.dumps(replaced(answer, path, marker), separators=(",", ":"))
        yield text.replace(json.dumps(marker), deep(PAST))
        yield text.replace(json.dumps(marker), deep(BOUND - depth))
    if isinstance(answer, dict):
        wide = dict(answer)
        for i in range(WIDE):
            wide["k%d" % i] = i
        yield json.dumps(wide, separators=(",", ":"))
    yield deep(PAST)


def write(folder, text):
    folder.mkdir(parents=True, exist_ok=True)
    data = text.encode("utf-8")
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def answers_seeds():
    corpus = ROOT / "answers" / "corpus"
    smallest = {}
    for seed in sorted(corpus.iterdir()):
        text = seed.read_text("utf-8", errors="replace")
        row, _, rest = text.partition("\n")
        parts = rest.split("\n%%\n")
        try:
            parsed = [None if p.startswith("#") else json.loads(p) for p in parts]
        except ValueError:
            continue
        if row and (row not in smallest or len(text) < len(smallest[row][0])):
            smallest[row] = (text, parts, parsed)
    for row, (_, parts, parsed) in sorted(smallest.items()):
        for index, answer in enumerate(parsed):
            if answer is None:
                continue
            for variant in variants(answer):
                changed = parts[:index] + [variant] + parts[index + 1:]
                write(corpus, row + "\n" + "\n%%\n".join(changed))


READERS = [
    {"price": "9.99", "name": "Single", "nos": "1", "currency_sign": "$", "code": "P1"},
    {"vin": "1FTFW1E50NFA00001", "order_status": "paid", "cdt": "2024-01-01", "name": "Single", "price": "9.99",
     "nos": "5", "used": "2", "decode": {"make": "Ford", "year": "2020", "model": "F-150"}},
    {"vin": "1965FORD12", "year": "1965", "make": "Ford", "model": "Mustang", "series": "A", "model_id": "7"},
    {"suggestedVin": "A1", "modelYear": "2017", "makeName": "Buick", "seriesName": "Enclave",
     "numOfHistoryRecords": "2"},
    {"Consequence": "Crash", "Corrective Action": "Fix", "Date": "2020-01-01", "Description Defect": "Faulty",
     "Recall Number": "20V1", "Campaign ID Number": "C1"},
    {"issues": ["Brake", "pads", "$420", "x", "$120 parts", "$300 labour"], "percent": "30%"},
    {"Status": "Active", "color": ["green"], "items": [{"name": "Basic"}]},
    {"title": "2017 Buick Enclave", "Service Items": [{"name": "Oil"}], "mileage": 1000, "vin": "5GAKRBKD0HJ216562"},
    {"vin": "5GAKRBKD0HJ216562", "cdt": "2025-01-02 10:00:00", "url": "https://r.test/v",
     "download_url": "https://r.test/d", "report_type": "full",
     "decode": {"year": "2017", "make": "Buick", "model": "Enclave"}},
    {"email": "ada@example.com", "name": "Ada", "phone": "555", "credits": 4},
    {"VIN": "5GAKRBKD0HJ216562", "Make": "Buick", "Year": 2017, "Model": "Enclave"},
    dict({s: {"fact": "value"} for s in (
        "intro", "basic", "engine", "manufacturer", "transmission", "restraint", "dimensions", "drivetrain",
        "braking", "suspension", "market_value", "colors", "seating", "weight", "wheels_and_tires", "feature",
        "comfort", "warranty", "fuel")}),
]


def records_seeds():
    corpus = ROOT / "corpus" / "records"
    for reader in READERS:
        write(corpus, json.dumps(reader))
        for variant in variants(reader):
            write(corpus, variant)


if __name__ == "__main__":
    answers_seeds()
    records_seeds()

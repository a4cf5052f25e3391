#!/usr/bin/env python3
"""Writes the per-table key lists of the translation tables as JSON.

The key lists are kept as groups by presence ("in all tables but ...",
"only in ..."), which is easy to read but hard to test against. This script
reads those group lines once and expands them into one ordered list per table,
so the data test can compare each table's keys with a plain list.

The texts the program adds beyond those lists stand in every table; they are
listed under "added", which the script copies from the fixture it replaces.

Usage: extract_keys.py DOCUMENT.md [OLD_FIXTURE] > tests/fixtures/lang/keys.json
"""

import json
import re
import sys

TABLES = ["en_US", "de_GE", "es_ES", "fr_FR", "ar_AR", "ch_ZH", "pt_PT", "th_TH"]

GROUP = re.compile(r'^- (In all eight tables|In all tables but (?P<but>.+?)|Only in (?P<only>.+?)) \((?P<count>\d+)\): (?P<keys>.*)\.$')
QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def table_names(text):
    names = QUOTED.findall(text)
    for name in names:
        if name not in TABLES:
            raise SystemExit(f"unknown table {name!r}")
    return names


def main():
    source = open(sys.argv[1], encoding="utf-8").read()
    # The group lines appear once in the document; nothing else starts that way.
    section = source

    tables = {name: [] for name in TABLES}
    groups = []
    seen = set()
    for line in section.splitlines():
        match = GROUP.match(line)
        if not match:
            continue
        if match.group("but"):
            excluded = set(table_names(match.group("but")))
            members = [t for t in TABLES if t not in excluded]
        elif match.group("only"):
            members = table_names(match.group("only"))
        else:
            members = list(TABLES)
        # A "\n" in the listed key stands for a line break.
        keys = [k.replace("\\n", "\n") for k in QUOTED.findall(match.group("keys"))]
        if len(keys) != int(match.group("count")):
            raise SystemExit(f"group {line[:60]!r}: {len(keys)} keys, expected {match.group('count')}")
        for key in keys:
            if key in seen:
                raise SystemExit(f"key {key!r} in two groups")
            seen.add(key)
            for table in members:
                tables[table].append(key)
        groups.append({"tables": members, "keys": keys})

    out = {"distinct_keys": len(seen),
           "sizes": {t: len(tables[t]) for t in TABLES},
           "tables": tables,
           "added": json.load(open(sys.argv[2], encoding="utf-8")).get("added", []) if len(sys.argv) > 2 else []}
    json.dump(out, sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()

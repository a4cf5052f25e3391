"""Reads the vPIC SQLite database, synthesises VINs from its patterns and
labels them the way the database decodes them."""

import random
import re
import sqlite3
from collections import Counter, defaultdict

from . import vinrules

# Element ids of the vPIC schema.
EL_MODEL = 28
EL_BODY_CLASS = 5
EL_SERIES = 34
EL_CYLINDERS = 9
EL_TRIM = 38
EL_FUEL = 24
EL_DISPLACEMENT_L = 13
EL_ENGINE_MODEL = 18
EL_ENGINE_CONFIG = 64
EL_DOORS = 14
EL_DRIVE_TYPE = 15
EL_SEATS = 33
EL_TRANSMISSION = 37
EL_ENGINE_HP = 71
EL_GVWR = 25

# Gross vehicle weight classes 4 to 8 (over 14,000 lb) are heavy vehicles.
HEAVY_GVWR = {5, 6, 7, 8, 9}

# Elements whose patterns shape a synthetic VIN beyond its model pattern, so
# that the VIN carries codes the manufacturer really uses.
SHAPING_ELEMENTS = [EL_BODY_CLASS, EL_SERIES, EL_TRIM, EL_CYLINDERS, EL_FUEL,
                    EL_DISPLACEMENT_L, EL_ENGINE_CONFIG, EL_ENGINE_MODEL,
                    EL_DOORS, EL_DRIVE_TYPE]
LABEL_ELEMENTS = [EL_MODEL, EL_TRIM, EL_CYLINDERS, EL_FUEL, EL_DISPLACEMENT_L,
                  EL_ENGINE_CONFIG, EL_ENGINE_MODEL, EL_DRIVE_TYPE, EL_SEATS,
                  EL_TRANSMISSION, EL_ENGINE_HP, EL_GVWR]
ALL_ELEMENTS = sorted(set(SHAPING_ELEMENTS) | set(LABEL_ELEMENTS) | {EL_MODEL})

# Passenger cars, trucks and multipurpose vehicles: the light-vehicle types
# whose makes form the passenger-car group of the accuracy figures.
LIGHT_VEHICLE_NAMES = ("Passenger Car", "Truck", "Multipurpose Passenger Vehicle (MPV)")

ALPHABET_SET = frozenset(vinrules.VIN_ALPHABET)


def _parse_tokens(text):
    """Mask text -> list of allowed-character sets (None for any)."""
    tokens = []
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "*":
            tokens.append(None)
            i += 1
        elif ch == "#":
            tokens.append(frozenset(vinrules.DIGITS))
            i += 1
        elif ch == "[":
            end = text.index("]", i)
            body = text[i + 1:end]
            allowed = set()
            j = 0
            while j < len(body):
                if j + 2 < len(body) and body[j + 1] == "-":
                    lo, hi = body[j], body[j + 2]
                    allowed.update(chr(c) for c in range(ord(lo), ord(hi) + 1))
                    j += 3
                else:
                    allowed.add(body[j])
                    j += 1
            tokens.append(frozenset(allowed) & ALPHABET_SET)
            i = end + 1
        else:
            tokens.append(frozenset(ch) & ALPHABET_SET)
            i += 1
    return tokens


class Pattern:
    """One compiled pattern row: a mask over VIN positions (0-based)."""

    __slots__ = ("id", "element", "attribute", "keys", "mask", "regex",
                 "specificity")

    def __init__(self, pid, element, attribute, keys):
        self.id = pid
        self.element = element
        self.attribute = attribute
        self.keys = keys
        left, _, right = keys.partition("|")
        mask = {}
        for offset, allowed in enumerate(_parse_tokens(left)):
            if allowed is not None:
                mask[3 + offset] = allowed
        for offset, allowed in enumerate(_parse_tokens(right)):
            if allowed is not None:
                mask[9 + offset] = allowed
        self.mask = mask
        parts = ["."] * 17
        for pos, allowed in mask.items():
            if pos < 17:
                parts[pos] = ("[" + "".join(sorted(allowed)) + "]") if allowed else "(?!)"
        self.regex = re.compile("".join(parts))
        # The most specific matching pattern decides an element; on equal
        # specificity the newer row wins.
        self.specificity = (len(mask), len(keys), pid)

    def satisfiable(self):
        # A mask reaching the check digit (a handful of malformed rows) can
        # never be met by a VIN whose 9th character is computed.
        return (all(self.mask.values()) and all(p < 17 for p in self.mask)
                and 8 not in self.mask)

    def matches(self, vin):
        return self.regex.match(vin) is not None


class Database:
    def __init__(self, path):
        self.path = path
        # Read only: opening the file must not change it, so that its checksum
        # stays the one checked before the run.
        con = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
        self.con = con
        # Every query is ordered, so the same file always gives the same data.
        self.make_names = dict(con.execute("select Id, Name from Make order by Id"))
        self.model_names = dict(con.execute("select Id, Name from Model order by Id"))
        self.model_make = dict(con.execute(
            "select ModelId, MakeId from Make_Model order by Id"))
        self.vehicle_types = dict(con.execute("select Id, Name from VehicleType order by Id"))
        self.fuel_types = dict(con.execute("select Id, Name from FuelType order by Id"))
        self.engine_configs = dict(con.execute(
            "select Id, Name from EngineConfiguration order by Id"))
        self.drive_types = dict(con.execute("select Id, Name from DriveType order by Id"))
        self.transmissions = dict(con.execute("select Id, Name from Transmission order by Id"))
        # Engine horsepower reaches a VIN only through its engine model.
        self.engine_model_hp = {}
        for name, hp in con.execute(
                "select m.Name, p.AttributeId from EngineModelPattern p "
                "join EngineModel m on m.Id = p.EngineModelId where p.ElementId = ?"
                " order by p.Id", (EL_ENGINE_HP,)):
            self.engine_model_hp.setdefault(name, hp)

        # Every three-character WMI of every vehicle type. Six-character WMIs
        # (small makers, told apart by the 12th to 14th characters) are not
        # read: the decoder's prefix table sees the first 8 characters only.
        self.wmis = {}  # wmi text -> (make id, vehicle type id)
        self.wmi_schemas = defaultdict(list)  # wmi -> [(schema, from, to)]
        rows = con.execute(
            "select w.Wmi, w.MakeId, w.VehicleTypeId, v.VinSchemaId, v.YearFrom,"
            " coalesce(v.YearTo, 2027) from Wmi w join Wmi_VinSchema v on v.WmiId = w.Id"
            " where length(w.Wmi) = 3 order by w.Wmi, w.Id, v.Id")
        for wmi, make_id, vtype, schema, yfrom, yto in rows:
            if not all(c in ALPHABET_SET for c in wmi):
                continue
            self.wmis.setdefault(wmi, (make_id, vtype))
            self.wmi_schemas[wmi].append((schema, yfrom, yto))

        schema_ids = sorted({s for lst in self.wmi_schemas.values() for s, _, _ in lst})
        self.patterns = defaultdict(lambda: defaultdict(list))  # schema -> element -> [Pattern]
        wanted = ",".join(str(e) for e in ALL_ELEMENTS)
        con.execute("create temp table wanted_schema (id integer primary key)")
        con.executemany("insert into wanted_schema values (?)", [(s,) for s in schema_ids])
        for pid, schema, keys, element, attribute in con.execute(
                "select p.Id, p.VinSchemaId, p.Keys, p.ElementId, p.AttributeId from Pattern p"
                " join wanted_schema w on w.id = p.VinSchemaId where p.ElementId in (%s)"
                " order by p.Id" % wanted):
            pat = Pattern(pid, element, attribute, keys)
            if pat.satisfiable():
                self.patterns[schema][element].append(pat)

    def schemas_for(self, wmi, year):
        return [s for s, yf, yt in self.wmi_schemas.get(wmi, ()) if yf <= year <= yt]

    def decode(self, vin, year):
        """The database's answer for a VIN of a known model year: element id ->
        winning attribute, over every schema the WMI has for that year."""
        best = {}
        for schema in self.schemas_for(vin[:3], year):
            by_element = self.patterns.get(schema)
            if not by_element:
                continue
            for element in LABEL_ELEMENTS:
                for pat in by_element.get(element, ()):
                    if pat.regex.match(vin):
                        cur = best.get(element)
                        if cur is None or pat.specificity > cur.specificity:
                            best[element] = pat
        return {e: p.attribute for e, p in best.items()}

    def facts(self, vin, year):
        """Make, model, trim and the classifier facts as texts ("" when the
        database holds nothing for this VIN)."""
        raw = self.decode(vin, year)
        if EL_MODEL not in raw:
            return None
        gvwr = raw.get(EL_GVWR)
        heavy = None
        if gvwr is not None and gvwr.isdigit():
            heavy = int(gvwr) in HEAVY_GVWR
        model_id = int(raw[EL_MODEL])
        make_id = self.model_make.get(model_id, self.wmis[vin[:3]][0])
        out = {
            "make": self.make_names.get(make_id, ""),
            "model": self.model_names.get(model_id, ""),
            "year": year,
            "trim": (raw.get(EL_TRIM) or "").strip(),
            "vehicle_type": self.vehicle_types.get(self.wmis[vin[:3]][1], ""),
            "fuel_type": _lookup(self.fuel_types, raw.get(EL_FUEL)),
            "engine_type": _lookup(self.engine_configs, raw.get(EL_ENGINE_CONFIG)),
            "cylinders": (raw.get(EL_CYLINDERS) or "").strip(),
            "drive_type": _lookup(self.drive_types, raw.get(EL_DRIVE_TYPE)),
            "transmission_style": _lookup(self.transmissions, raw.get(EL_TRANSMISSION)),
            "seats": (raw.get(EL_SEATS) or "").strip(),
            "horsepower": (raw.get(EL_ENGINE_HP) or
                           self.engine_model_hp.get((raw.get(EL_ENGINE_MODEL) or "").strip(), "")
                           ).strip(),
            "fuel_capacity": "",  # not a vPIC field
            "displacement": (raw.get(EL_DISPLACEMENT_L) or "").strip(),
            "heavy": heavy,
        }
        if not out["make"] or not out["model"]:
            return None
        return out


def passenger_makes(data):
    """The makes of the passenger-car group: makes with VINs under a WMI of a
    light-vehicle type, leaving out those whose VINs with a known weight class
    are mostly heavy (weight classes 4 to 8: truck and bus makers). Every
    other make (heavy trucks, buses, trailers, motorcycles, ...) forms the
    commercial group."""
    heavy = Counter()
    light = Counter()
    for facts in data.values():
        if facts["vehicle_type"] not in LIGHT_VEHICLE_NAMES:
            continue
        if facts["heavy"] is True:
            heavy[facts["make"]] += 1
        elif facts["heavy"] is False:
            light[facts["make"]] += 1
        else:
            light.setdefault(facts["make"], 0)
    return {m for m in light if heavy[m] <= light[m]}


def _lookup(table, attribute):
    if attribute is None:
        return ""
    try:
        return table.get(int(attribute), "")
    except ValueError:
        return ""


def _intersect(mask, other):
    out = dict(mask)
    for pos, allowed in other.items():
        cur = out.get(pos)
        both = allowed if cur is None else (cur & allowed)
        if not both:
            return None
        out[pos] = both
    return out


def synthesise(db, per_pattern, min_per_wmi, seed, year_from=1981, year_to=2027):
    """Yields (vin, facts) pairs: for every model pattern of every schema,
    `per_pattern` VINs with a model year from the schema's range; then more
    VINs for every WMI that has fewer than `min_per_wmi`, drawn over its own
    schemas' model patterns in turn, so that small makers are not left out."""
    rng = random.Random(seed)
    schema_users = defaultdict(list)  # schema -> [(wmi, from, to)]
    wmi_ranges = defaultdict(list)  # wmi -> [(schema, from, to)]
    for wmi, lst in sorted(db.wmi_schemas.items()):
        for schema, yf, yt in lst:
            lo, hi = max(yf, year_from), min(yt, year_to)
            if lo <= hi:
                schema_users[schema].append((wmi, lo, hi))
                wmi_ranges[wmi].append((schema, lo, hi))
    seen = set()
    per_wmi = Counter()
    for schema in sorted(schema_users):
        by_element = db.patterns.get(schema)
        if not by_element:
            continue
        users = schema_users[schema]
        for model_pat in by_element.get(EL_MODEL, ()):
            for _ in range(per_pattern):
                made = _one_vin(rng, by_element, model_pat, users)
                if made is None or made[0] in seen:
                    continue
                vin, year = made
                facts = db.facts(vin, year)
                if facts is not None:
                    seen.add(vin)
                    per_wmi[vin[:3]] += 1
                    yield vin, facts
    for wmi in sorted(wmi_ranges):
        pairs = [(db.patterns[s], p, [(wmi, lo, hi)])
                 for s, lo, hi in wmi_ranges[wmi] if s in db.patterns
                 for p in db.patterns[s].get(EL_MODEL, ())]
        if not pairs:
            continue
        tries = 0
        while per_wmi[wmi] < min_per_wmi and tries < 20 * min_per_wmi:
            by_element, model_pat, users = pairs[tries % len(pairs)]
            tries += 1
            made = _one_vin(rng, by_element, model_pat, users)
            if made is None or made[0] in seen:
                continue
            vin, year = made
            facts = db.facts(vin, year)
            if facts is not None:
                seen.add(vin)
                per_wmi[wmi] += 1
                yield vin, facts


def _one_vin(rng, by_element, model_pat, users):
    wmi, lo, hi = rng.choice(users)
    mask = dict(model_pat.mask)
    elements = list(SHAPING_ELEMENTS)
    rng.shuffle(elements)
    for element in elements:
        candidates = by_element.get(element)
        if not candidates:
            continue
        # A few tries are enough to find a compatible pattern most of the time.
        for _ in range(4):
            merged = _intersect(mask, rng.choice(candidates).mask)
            if merged is not None:
                mask = merged
                break
    year = rng.randint(lo, hi)
    code = vinrules.year_code(year)
    allowed10 = mask.get(9)
    if allowed10 is not None and code not in allowed10:
        years = [y for y in range(lo, hi + 1) if vinrules.year_code(y) in allowed10]
        if not years:
            return None
        year = rng.choice(years)
        code = vinrules.year_code(year)
    chars = list(wmi) + [""] * 14
    for pos in range(3, 17):
        if pos == 8:
            chars[pos] = "0"
            continue
        if pos == 9:
            chars[pos] = code
            continue
        allowed = mask.get(pos)
        if pos == 6:
            # The 7th character tells the two 30-year cycles apart from 2010 on:
            # a letter from 2010, a digit before, where the pattern allows it.
            pool = sorted(allowed) if allowed is not None else list(vinrules.VIN_ALPHABET)
            wanted = [c for c in pool if (c.isdigit() != (year >= 2010))]
            chars[pos] = rng.choice(wanted or pool)
            continue
        if allowed is None:
            pool = vinrules.DIGITS if pos >= 11 else vinrules.VIN_ALPHABET
            chars[pos] = rng.choice(pool)
        else:
            chars[pos] = rng.choice(sorted(allowed))
    vin = vinrules.with_check_digit("".join(chars))
    if not model_pat.matches(vin):
        return None
    return vin, year

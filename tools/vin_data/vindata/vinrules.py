"""VIN rules the generator needs: alphabet, transliteration, weights, year codes."""

# Letters I, O and Q never appear in a VIN.
VIN_ALPHABET = "0123456789ABCDEFGHJKLMNPRSTUVWXYZ"
DIGITS = "0123456789"
LETTERS = "ABCDEFGHJKLMNPRSTUVWXYZ"

VIN_WEIGHT = [8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2]
VIN_TRANSLATION = {str(d): d for d in range(10)}
VIN_TRANSLATION.update({
    "A": 1, "B": 2, "C": 3, "D": 4, "E": 5, "F": 6, "G": 7, "H": 8,
    "J": 1, "K": 2, "L": 3, "M": 4, "N": 5, "P": 7, "R": 9,
    "S": 2, "T": 3, "U": 4, "V": 5, "W": 6, "X": 7, "Y": 8, "Z": 9,
})

# The 30 model-year codes, repeating every 30 years from 1980.
YEAR_CODES = "ABCDEFGHJKLMNPRSTVWXY123456789"


def year_code(year):
    return YEAR_CODES[(year - 1980) % 30]


def decode_year(vin):
    """Model year as the decoder reads it: the 7th character picks the cycle."""
    code = vin[9]
    if code not in YEAR_CODES:
        raise ValueError("no model-year code: " + code)
    base = 1980 if vin[6].isdigit() else 2010
    return base + YEAR_CODES.index(code)


def check_character(vin):
    """Expected 9th character of a 17-character VIN ("0".."9" or "X")."""
    total = sum(VIN_WEIGHT[i] * VIN_TRANSLATION[ch] for i, ch in enumerate(vin))
    r = total % 11
    return "X" if r == 10 else str(r)


def with_check_digit(vin):
    return vin[:8] + check_character(vin) + vin[9:]


def check_digit_matches(vin):
    return vin[8] == check_character(vin)

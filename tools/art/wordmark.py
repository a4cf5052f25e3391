#!/usr/bin/env python3
"""Prints the "Korvo" wordmark as one SVG path, shaped from an installed Inter face.

The pictures carry the wordmark as outlines so that they render the same on every
machine, with or without the font. Run this only to redraw the wordmark; paste the
printed path into the SVG sources. Needs hb-shape (libharfbuzz-bin) for the glyph
positions with kerning, and fontTools (python3-fonttools) for the outlines.

The path is scaled so that the cap height is 100 units, starts at x = 0 on the
left edge of the ink and has its baseline at y = 0 (y grows downwards, as in SVG).
"""
import argparse
import json
import subprocess

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

DEFAULT_FONT = "/usr/share/fonts/opentype/inter/InterDisplay-Bold.otf"


def shape(font_path, text):
    out = subprocess.run(["hb-shape", "--output-format=json", "--no-glyph-names", font_path, text],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--font", default=DEFAULT_FONT)
    ap.add_argument("--text", default="Korvo")
    ap.add_argument("--tracking", type=float, default=0.01, help="extra space between letters, in em")
    args = ap.parse_args()

    font = TTFont(args.font)
    glyph_set = font.getGlyphSet()
    order = font.getGlyphOrder()
    upem = font["head"].unitsPerEm
    cap = font["OS/2"].sCapHeight
    scale = 100.0 / cap

    # First pass: the ink bounds, so the path can start at x = 0.
    placed = []
    x = 0.0
    for g in shape(args.font, args.text):
        placed.append((order[g["g"]], x + g["dx"], g["dy"]))
        x += g["ax"] + args.tracking * upem
    bounds = BoundsPen(glyph_set)
    for name, gx, gy in placed:
        glyph_set[name].draw(TransformPen(bounds, (1, 0, 0, 1, gx, gy)))
    x_min, y_min, x_max, y_max = bounds.bounds

    pen = SVGPathPen(glyph_set, ntos=lambda v: ("%.2f" % v).rstrip("0").rstrip("."))
    for name, gx, gy in placed:
        glyph_set[name].draw(TransformPen(pen, (scale, 0, 0, -scale, (gx - x_min) * scale, -gy * scale)))
    print("<!-- ink box: width %.2f, from y %.2f to %.2f (cap height 100) -->"
          % ((x_max - x_min) * scale, -y_max * scale, -y_min * scale))
    print('<path d="%s"/>' % pen.getCommands())


if __name__ == "__main__":
    main()

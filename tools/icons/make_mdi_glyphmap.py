#!/usr/bin/env python3
"""Writes the glyph map (icon name -> code point) of Debian's Material Design
Icons font, the one installed by fonts-materialdesignicons-webfont, from the
icon list that package ships with the font. The map goes beside the other icon
maps so every icon set is looked up the same way; the font itself stays the
system's.

    tools/icons/make_mdi_glyphmap.py [scss] [out.json]
"""
import json
import re
import sys

scss = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/fonts-materialdesignicons-webfont/scss/_variables.scss"
out = sys.argv[2] if len(sys.argv) > 2 else "assets/fonts/icons/MaterialDesignIcons.json"

with open(scss, encoding="utf-8") as f:
    text = f.read()
icons = {name: int(code, 16) for name, code in re.findall(r'"([a-z0-9-]+)":\s*([0-9A-Fa-f]+)\s*,?\s*$', text, re.M)}
if not icons:
    sys.exit("no icons found in " + scss)
with open(out, "w", encoding="utf-8") as f:
    json.dump(icons, f, indent=2)
    f.write("\n")
print(f"{len(icons)} icons written to {out}")

#!/usr/bin/env python3
"""Cuts the control library's icons out of the Material Design Icons SVG font.

usage: make-icons.py <font.svg> <icons.txt> <output folder> <qrc file> <qrc prefix>

Each line of icons.txt names an icon (a path below the output folder, without ".svg") and the
glyph it is cut from. Every icon becomes a standalone SVG of one path. Font glyphs count y
upwards from the baseline; SVG counts downwards from the top, so each path is mirrored about the
baseline and moved down by the ascent. The qrc file lists the icons under the prefix.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

SVG = "{http://www.w3.org/2000/svg}"


def read_table(path):
    table = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.split("#", 1)[0].strip()
            if line:
                name, glyph = line.split()
                table.append((name, glyph))
    return table


def read_font(path):
    font = ElementTree.parse(path).getroot().find(f"{SVG}defs/{SVG}font")
    face = font.find(f"{SVG}font-face")
    metrics = {
        "advance": float(font.get("horiz-adv-x", "0")),
        "em": float(face.get("units-per-em")),
        "ascent": float(face.get("ascent")),
    }
    glyphs = {glyph.get("glyph-name"): glyph for glyph in font.iter(f"{SVG}glyph")}
    return metrics, glyphs


def icon_svg(glyph, metrics):
    width = float(glyph.get("horiz-adv-x") or metrics["advance"] or metrics["em"])
    height = metrics["em"]
    path = glyph.get("d", "").strip()
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 {width:g} {height:g}">\n'
        f'  <g transform="matrix(1 0 0 -1 0 {metrics["ascent"]:g})"><path d="{path}"/></g>\n'
        "</svg>\n"
    )


def main(font_path, table_path, out_dir, qrc_path, prefix):
    metrics, glyphs = read_font(font_path)
    entries = []
    for name, glyph_name in read_table(table_path):
        glyph = glyphs.get(glyph_name)
        if glyph is None or not glyph.get("d"):
            sys.exit(f"make-icons: the font has no glyph {glyph_name!r} for {name}")
        target = os.path.join(out_dir, name + ".svg")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "w", encoding="utf-8") as out:
            out.write(icon_svg(glyph, metrics))
        entries.append(f'    <file alias="{name}.svg">{os.path.abspath(target)}</file>')
    with open(qrc_path, "w", encoding="utf-8") as qrc:
        qrc.write(f'<RCC>\n  <qresource prefix="{prefix}">\n' + "\n".join(entries) + "\n  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])

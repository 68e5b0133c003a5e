#!/usr/bin/env python3
"""Checks the shipped color map files for legibility and for color-blind readers.

For each file: every text attribute a shading step can show must read on its background
(WCAG contrast ratio of text and background at least 4.5), and every two neighbouring
steps must stay apart for normal vision and for protanopia, deuteranopia and tritanopia
(colors simulated with the matrices of Machado, Oliveira and Fernandes 2009 at severity
1.0, on linear RGB): the backgrounds' CIELAB difference dE76 at least 10, or the steps
differ in font style.  Prints a table per file; the exit status is 1 when a check fails.

    python3 tools/check_palettes.py data/def2.clr data/def16.clr data/def256.clr
"""
import re
import sys

MIN_CONTRAST = 4.5
MIN_DELTA_E = 10.0
STYLES = ["normal", "bold", "italic", "bold-italic"]

SIMULATIONS = {
    "normal": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
    "protan": [[0.152286, 1.052583, -0.204868], [0.114503, 0.786281, 0.099216],
               [-0.003882, -0.048116, 1.051998]],
    "deutan": [[0.367322, 0.860646, -0.227968], [0.280085, 0.672501, 0.047413],
               [-0.011820, 0.042940, 0.968881]],
    "tritan": [[1.255528, -0.076749, -0.178779], [-0.078411, 0.930809, 0.147602],
               [0.004733, 0.691367, 0.303900]],
}


def to_linear(c):
    c = c / 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def simulate(rgb, matrix):
    lin = [to_linear(c) for c in rgb]
    return [min(1.0, max(0.0, sum(matrix[i][j] * lin[j] for j in range(3)))) for i in range(3)]


def luminance(lin):
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]


def contrast(a, b):
    la, lb = luminance([to_linear(c) for c in a]), luminance([to_linear(c) for c in b])
    hi, lo = max(la, lb), min(la, lb)
    return (hi + 0.05) / (lo + 0.05)


def lab(lin):
    x = 0.4124 * lin[0] + 0.3576 * lin[1] + 0.1805 * lin[2]
    y = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2]
    z = 0.0193 * lin[0] + 0.1192 * lin[1] + 0.9505 * lin[2]
    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    fx, fy, fz = f(x / 0.95047), f(y / 1.0), f(z / 1.08883)
    return (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))


def delta_e(a, b, matrix):
    la, lb = lab(simulate(a, matrix)), lab(simulate(b, matrix))
    return sum((p - q) ** 2 for p, q in zip(la, lb)) ** 0.5


def parse(text):
    text = re.sub(r"--.*?(--|$)", " ", text, flags=re.M)
    scale = int(re.search(r"max-rgb\s+(-?\d+)", text).group(1))
    colors = {}
    for n, r, g, b in re.findall(r"num\s+(\d+)\s*,\s*rgb\s*\{\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)", text):
        colors[int(n)] = tuple(int(v) * 255 // scale for v in (r, g, b))
    attrs = {}
    for n, style, fore, back in re.findall(
            r"num\s+(\d+)\s*,\s*style\s+([\w-]+)\s*,\s*fore\s+(\d+)\s*,\s*back\s+(\d+)", text):
        attrs[int(n)] = (style, colors[int(fore)], colors[int(back)])
    steps = [(0, 1)] + sorted((int(p), int(a)) for p, a in
                              re.findall(r"pct\s+(\d+)\s*,\s*clr\s+(\d+)", text))
    return attrs, steps


def check(path):
    attrs, steps = parse(open(path, encoding="ascii").read())
    ok = True
    print(f"{path}")
    print(f"  {'from':>5}  {'attr':>4}  {'style':<11} {'text':<8} {'back':<8} {'contrast':>8}"
          + "".join(f"  dE {name:<6}" for name in SIMULATIONS))
    previous = None
    for pct, a in steps:
        style, fore, back = attrs[a]
        c = contrast(fore, back)
        cells = []
        for name, m in SIMULATIONS.items():
            if previous is None:
                cells.append("    -     ")
                continue
            d = delta_e(previous[2], back, m)
            apart = d >= MIN_DELTA_E or previous[0] != style
            ok &= apart
            cells.append(f"  {d:6.1f}{'' if apart else ' !'}  ")
        ok &= c >= MIN_CONTRAST
        hexc = lambda t: "#%02X%02X%02X" % t
        print(f"  {pct:>4}%  {a:>4}  {style:<11} {hexc(fore):<8} {hexc(back):<8} {c:8.1f}"
              + "".join(cells) + ("" if c >= MIN_CONTRAST else "  low contrast"))
        previous = (style, fore, back)
    return ok


def main(paths):
    results = [check(p) for p in paths]
    if not all(results):
        print("a palette check failed (contrast below %.1f, or neighbouring steps closer than "
              "dE %.0f with the same style)" % (MIN_CONTRAST, MIN_DELTA_E))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

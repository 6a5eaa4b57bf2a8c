#!/usr/bin/python3
"""Writes the Pillow-made fixtures of the processing tests (tests/proc/proc_resample_test.cpp and
tests/proc/proc_crop_test.cpp).

Usage: scripts/make_proc_refs.py   (needs python3-pil: scripts/install-deps.sh bench)
- resample/: the 16 x 12 RGB pattern the test builds too, resized by Pillow to 40 x 30, written
  as raw RGB bytes, row by row from the top.
- autocrop/: shapes drawn by Pillow on a white background, saved as PNG in several modes; the
  content box Pillow's getbbox finds is printed (the test holds those boxes).
"""
import os

from PIL import Image, ImageChops, ImageDraw

W, H, OUT_W, OUT_H = 16, 12, 40, 30
# Only the filter whose kernel and sampling positions are the same as ours when enlarging (see the
# test); the others differ by design, scripts/compare_resample.py measures by how much.
FILTERS = {"bilinear": Image.BILINEAR}


def pattern():
    return bytes((x * 53 + y * 97 + c * 31 + (x * y % 7) * 19) % 256 for y in range(H) for x in range(W) for c in range(3))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")
    autocrop(root)
    here = os.path.join(root, "resample")
    os.makedirs(here, exist_ok=True)
    src = Image.frombytes("RGB", (W, H), pattern())
    for name, f in FILTERS.items():
        with open(os.path.join(here, f"pillow_{name}_{W}x{H}_to_{OUT_W}x{OUT_H}.rgb"), "wb") as out:
            out.write(src.resize((OUT_W, OUT_H), f).tobytes())


def autocrop(root):
    out = os.path.join(root, "autocrop")
    os.makedirs(out, exist_ok=True)
    im = Image.new("RGB", (60, 40), "white")
    d = ImageDraw.Draw(im)
    d.ellipse((12, 7, 41, 30), fill=(200, 30, 40))
    d.line((5, 35, 20, 35), fill=(0, 0, 255))
    for mode in ("RGB", "P", "L", "1"):
        m = im.convert(mode)
        m.save(os.path.join(out, f"pillow_shapes_{mode.lower()}.png"))
        box = ImageChops.difference(m.convert("RGB"), Image.new("RGB", m.size, "white")).getbbox()
        print(mode, "box (left, top, right, bottom exclusive):", box)


if __name__ == "__main__":
    main()

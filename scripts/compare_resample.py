#!/usr/bin/python3
"""Compares `vantrix resize` with Pillow's resize on the same image, filter by filter.

Usage: scripts/compare_resample.py VANTRIX IMAGE W H [W H ...]
Needs python3-pil (scripts/install-deps.sh bench). For each size and each filter pair it prints
the largest and the mean absolute difference per sample and the share of samples within 1.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

PAIRS = [("fastlinear", Image.BOX), ("bilinear", Image.BILINEAR), ("bicubic", Image.BICUBIC),
         ("lanczos3", Image.LANCZOS), ("triangle", Image.BILINEAR), ("none", Image.NEAREST)]


def read_pam(path):
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"ENDHDR\n") + 7
    head = dict(line.split(b" ", 1) for line in data[:end].split(b"\n")[1:-2])
    w, h, depth = int(head[b"WIDTH"]), int(head[b"HEIGHT"]), int(head[b"DEPTH"])
    return w, h, depth, data[end:]


def main():
    tool, image = sys.argv[1], sys.argv[2]
    sizes = [(int(sys.argv[i]), int(sys.argv[i + 1])) for i in range(3, len(sys.argv) - 1, 2)]
    src = Image.open(image).convert("RGB")
    with tempfile.TemporaryDirectory() as d:
        png = os.path.join(d, "in.png")
        src.save(png)
        for w, h in sizes:
            for ours, theirs in PAIRS:
                out = os.path.join(d, "out.pam")
                subprocess.run([tool, "resize", "--filter", ours, png, out, str(w), str(h)], check=True)
                ow, oh, depth, px = read_pam(out)
                ref = src.resize((w, h), theirs).tobytes()
                ours_rgb = bytes(b for i, b in enumerate(px) if depth == 3 or i % 4 != 3)
                diffs = [abs(a - b) for a, b in zip(ours_rgb, ref)]
                within = sum(1 for x in diffs if x <= 1) / len(diffs)
                print(f"{src.width}x{src.height} -> {w}x{h} {ours:>10} vs Pillow {Image.Resampling(theirs).name:<8}"
                      f" max {max(diffs):3d} mean {sum(diffs) / len(diffs):6.2f} within 1: {within:6.1%}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the camera-raw test fixtures: tiny uncompressed CFA DNG files, and beside each the
picture LibRaw's own dcraw_emu makes of it with the options the tests use (PPM, 8- or 16-bit).
Run once from this folder (needs libraw-bin); the tests read the results and never the tool.

  rggb_32x24.dng     32 x 24 Bayer (LibRaw takes nothing under 22 pixels a side) RGGB, 12-bit samples in 16, Make/Model, exposure fields
  rggb_thumb.dng     the same with a 16 x 12 uncompressed RGB preview as its first directory
  rggb_jpeg.dng      the same with a JPEG preview (cjpeg) as its first directory; the preview's
                     bytes (.preview.jpg) and djpeg's picture of it (.preview.ppm) beside it
"""
import struct
import subprocess
import os

BYTE, ASCII, SHORT, LONG, RATIONAL, SRATIONAL = 1, 2, 3, 4, 5, 10
SIZES = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SRATIONAL: 8, 7: 1}


def encode(typ, values):
    if typ in (BYTE, 7):
        return bytes(values)
    if typ == ASCII:
        return values.encode() + b"\0"
    if typ == SHORT:
        return b"".join(struct.pack("<H", v) for v in values)
    if typ == LONG:
        return b"".join(struct.pack("<I", v) for v in values)
    if typ == RATIONAL:
        return b"".join(struct.pack("<II", n, d) for n, d in values)
    if typ == SRATIONAL:
        return b"".join(struct.pack("<ii", n, d) for n, d in values)
    raise ValueError(typ)


def count(typ, values, data):
    return len(data) // SIZES[typ]


class Tiff:
    """Little-endian classic TIFF; each directory is a dict tag -> (type, values) plus blocks."""

    def __init__(self):
        self.out = bytearray(b"II*\0\0\0\0\0")

    def put(self, data):
        if len(self.out) & 1:
            self.out += b"\0"
        at = len(self.out)
        self.out += data
        return at

    def directory(self, tags):
        entries = []
        for tag in sorted(tags):
            typ, values = tags[tag]
            data = encode(typ, values)
            n = count(typ, values, data)
            if len(data) <= 4:
                field = data.ljust(4, b"\0")
            else:
                field = struct.pack("<I", self.put(data))
            entries.append(struct.pack("<HHI", tag, typ, n) + field)
        at = self.put(struct.pack("<H", len(entries)) + b"".join(entries) + b"\0\0\0\0")
        return at


def cfa_samples(w, h):
    """A picture with colour: a red-to-blue ramp across, brighter down, a grey patch."""
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            r = 300 + 3000 * x // (w - 1)
            b = 3300 - 3000 * x // (w - 1)
            g = 400 + 2800 * y // (h - 1)
            if 8 <= x < 14 and 8 <= y < 14:
                r = g = b = 2000
            c = (y & 1) * 2 + (x & 1)  # RGGB
            row.append([r, g, g, b][c] + 256)  # black level 256
        rows.append(row)
    return b"".join(struct.pack("<%dH" % w, *r) for r in rows)


def raw_tags(w, h, offset, length):
    return {
        254: (LONG, [0]),
        256: (LONG, [w]),
        257: (LONG, [h]),
        258: (SHORT, [16]),
        259: (SHORT, [1]),
        262: (SHORT, [32803]),
        273: (LONG, [offset]),
        277: (SHORT, [1]),
        278: (LONG, [h]),
        279: (LONG, [length]),
        284: (SHORT, [1]),
        33421: (SHORT, [2, 2]),
        33422: (BYTE, [0, 1, 1, 2]),
        50714: (LONG, [256]),
        50717: (LONG, [4095 + 256]),
    }


def common_tags():
    return {
        271: (ASCII, "Vantrix"),
        272: (ASCII, "TestCam 16"),
        305: (ASCII, "make_fixtures"),
        306: (ASCII, "2024:05:06 07:08:09"),
        50706: (BYTE, [1, 4, 0, 0]),
        50707: (BYTE, [1, 1, 0, 0]),
        50708: (ASCII, "Vantrix TestCam 16"),
        # A plain sRGB-like matrix (XYZ D65 to camera) and a neutral white.
        50721: (SRATIONAL, [(32404, 10000), (-15371, 10000), (-4985, 10000),
                            (-9692, 10000), (18760, 10000), (415, 10000),
                            (556, 10000), (-2040, 10000), (10572, 10000)]),
        50728: (RATIONAL, [(1, 2), (1, 1), (2, 3)]),
        50778: (SHORT, [21]),
    }


def exif_directory(t):
    return t.directory({
        33434: (RATIONAL, [(1, 125)]),
        33437: (RATIONAL, [(56, 10)]),
        34855: (SHORT, [400]),
        37386: (RATIONAL, [(50, 1)]),
    })


def write_plain(path, w=32, h=24):
    t = Tiff()
    data = cfa_samples(w, h)
    at = t.put(data)
    tags = raw_tags(w, h, at, len(data))
    tags.update(common_tags())
    tags[34665] = (LONG, [exif_directory(t)])
    ifd = t.directory(tags)
    t.out[4:8] = struct.pack("<I", ifd)
    open(path, "wb").write(t.out)


def write_with_preview(path, preview, w=32, h=24):
    """The preview (kind 'rgb' or 'jpeg') as the main directory, the raw image in a SubIFD."""
    t = Tiff()
    data = cfa_samples(w, h)
    at = t.put(data)
    raw = t.directory(raw_tags(w, h, at, len(data)))
    pw, ph = 16, 12  # LibRaw ignores smaller previews
    tags = common_tags()
    tags.update({254: (LONG, [1]), 256: (LONG, [pw]), 257: (LONG, [ph]), 277: (SHORT, [3]),
                 278: (LONG, [ph]), 284: (SHORT, [1]), 330: (LONG, [raw])})
    if preview == "rgb":
        pix = bytes(v for y in range(ph) for x in range(pw) for v in (16 * x, 20 * y, 200))
        tags.update({258: (SHORT, [8, 8, 8]), 259: (SHORT, [1]), 262: (SHORT, [2])})
    else:
        ppm = b"P6\n%d %d\n255\n" % (pw, ph) + bytes(
            v for y in range(ph) for x in range(pw) for v in (16 * x, 20 * y, 200))
        pix = subprocess.run(["cjpeg", "-quality", "90"], input=ppm, capture_output=True, check=True).stdout
        open(os.path.splitext(path)[0] + ".preview.jpg", "wb").write(pix)
        # The JPEG decoder's own picture of the preview (libjpeg's djpeg, its default settings).
        ppm_out = subprocess.run(["djpeg", "-pnm"], input=pix, capture_output=True, check=True).stdout
        open(os.path.splitext(path)[0] + ".preview.ppm", "wb").write(ppm_out)
        tags.update({258: (SHORT, [8, 8, 8]), 259: (SHORT, [7]), 262: (SHORT, [6])})
    tags[273] = (LONG, [t.put(pix)])
    tags[279] = (LONG, [len(pix)])
    ifd = t.directory(tags)
    t.out[4:8] = struct.pack("<I", ifd)
    open(path, "wb").write(t.out)


def dcraw(src, out, *options):
    subprocess.run(["dcraw_emu", *options, "-Z", out, src], check=True)


if __name__ == "__main__":
    write_plain("rggb_32x24.dng")
    write_with_preview("rggb_thumb.dng", "rgb")
    write_with_preview("rggb_jpeg.dng", "jpeg")
    # The reader's defaults: bilinear, no automatic maximum, 8-bit, no flip.
    dcraw("rggb_32x24.dng", "rggb_32x24.q0.ppm", "-q", "0", "-c", "0", "-t", "0", "-g", "2.222", "4.5")
    dcraw("rggb_32x24.dng", "rggb_32x24.q0.16.ppm", "-q", "0", "-c", "0", "-t", "0", "-g", "2.222", "4.5", "-6")
    dcraw("rggb_32x24.dng", "rggb_32x24.ahd.ppm", "-q", "3", "-c", "0", "-t", "0", "-g", "2.222", "4.5")
    dcraw("rggb_32x24.dng", "rggb_32x24.half.ppm", "-h", "-c", "0", "-t", "0", "-g", "2.222", "4.5")
    dcraw("rggb_32x24.dng", "rggb_32x24.wb.ppm", "-q", "0", "-c", "0", "-t", "0", "-g", "2.222", "4.5", "-w")
    dcraw("rggb_32x24.dng", "rggb_32x24.auto.ppm", "-q", "0", "-t", "0", "-g", "2.222", "4.5", "-a")

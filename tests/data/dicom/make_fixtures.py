#!/usr/bin/env python3
"""Makes the DICOM test files of this folder and their expected pixels.

The files are written by dcmtk's dump2dcm from the dumps below (pixels generated here), then
transcoded with dcmcrle, dcmcjpeg and dcmcjpls; the expected pixels are dcm2pnm's output (its JPEG-enabled build, dcmj2pnm) with the
windowing option named per case, kept as PGM/PPM next to each file. The tests read only the
results: run this again (dcmtk installed) only to change the fixtures.
"""
import os
import struct
import subprocess

W, H = 64, 48
HERE = os.path.dirname(os.path.abspath(__file__))


def run(*args):
    subprocess.run(list(args), check=True, cwd=HERE)


def grey(bits, signed, frame=0):
    """A gradient with a diagonal pattern covering most of the stored range."""
    top = (1 << bits) - 1
    vals = []
    for y in range(H):
        for x in range(W):
            v = ((x * top) // (W - 1) + (y * 37 + frame * 101) * (top // 255 + 1)) % (top + 1)
            if (x // 8 + y // 8) % 2:
                v = top - v
            if signed:
                v -= 1 << (bits - 1)
            vals.append(v)
    return vals


def pack(vals, alloc, big=False):
    if alloc == 8:
        return bytes(v & 0xFF for v in vals)
    fmt = (">" if big else "<") + "H"
    return b"".join(struct.pack(fmt, v & 0xFFFF) for v in vals)


def rgb(planar):
    px = [((x * 4) & 255, (y * 5) & 255, ((x + y) * 3) & 255) for y in range(H) for x in range(W)]
    if planar:
        return bytes(p[c] for c in range(3) for p in px)
    return bytes(c for p in px for c in p)


def dump(name, pixels, vr, tags, frames=1):
    raw = name + ".raw"
    with open(os.path.join(HERE, raw), "wb") as f:
        f.write(pixels)
    lines = ["(0008,0016) UI =SecondaryCaptureImageStorage", "(0008,0018) UI [1.2.826.0.1.3680043.2.1143.%d]" % abs(hash(name) % 10**8),
             "(0008,0060) CS [OT]", "(0010,0010) PN [Test^Dicom]", "(0028,0010) US %d" % H, "(0028,0011) US %d" % W]
    if frames > 1:
        lines.append("(0028,0008) IS [%d]" % frames)
    lines += tags
    lines.append("(7fe0,0010) %s =%s" % (vr, raw))
    with open(os.path.join(HERE, name + ".dump"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return name + ".dump"


def grey_tags(alloc, stored, signed, photometric="MONOCHROME2", extra=()):
    return ["(0028,0002) US 1", "(0028,0004) CS [%s]" % photometric, "(0028,0100) US %d" % alloc,
            "(0028,0101) US %d" % stored, "(0028,0102) US %d" % (stored - 1), "(0028,0103) US %d" % int(signed)] + list(extra)


def make(name, pixels, vr, tags, frames=1, xfer=("+te",)):
    d = dump(name, pixels, vr, tags, frames)
    run("dump2dcm", "-q", *xfer, d, name + ".dcm")
    os.remove(os.path.join(HERE, d))
    os.remove(os.path.join(HERE, name + ".raw"))


def expect(name, out, *opts):
    run("dcmj2pnm", "-q", *opts, name + ".dcm", out)
    if "+opw" in opts:
        # 16-bit results are written as text; kept as binary 16-bit PGM (big-endian samples).
        with open(os.path.join(HERE, out)) as f:
            tok = f.read().split()
        assert tok[0] == "P2"
        w, h, mx = int(tok[1]), int(tok[2]), int(tok[3])
        vals = [int(t) for t in tok[4:4 + w * h]]
        with open(os.path.join(HERE, out), "wb") as f:
            f.write(b"P5\n%d %d\n%d\n" % (w, h, mx))
            f.write(b"".join(struct.pack(">H", v) for v in vals))


def main():
    # Native grey, 8, 12 and 16 bits, signed and unsigned.
    make("u8_mono2", pack(grey(8, False), 8), "OB", grey_tags(8, 8, False))
    expect("u8_mono2", "u8_mono2.pgm", "+Wm")
    make("s8_mono2", pack(grey(8, True), 8), "OB", grey_tags(8, 8, True))
    expect("s8_mono2", "s8_mono2.pgm", "+Wm")
    make("u12_mono2", pack(grey(12, False), 16), "OW", grey_tags(16, 12, False))
    expect("u12_mono2", "u12_mono2.pgm", "+Wm", "+opw")
    make("s12_mono2", pack(grey(12, True), 16), "OW", grey_tags(16, 12, True))
    expect("s12_mono2", "s12_mono2.pgm", "+Wm", "+opw")
    make("u16_window", pack(grey(16, False), 16), "OW",
         grey_tags(16, 16, False, extra=["(0028,1050) DS [30000\\1000]", "(0028,1051) DS [20000\\500]"]))
    expect("u16_window", "u16_window.pgm", "+Wi", "1", "+opw")
    ct = grey_tags(16, 16, True, extra=["(0028,1052) DS [-1024]", "(0028,1053) DS [1]"])
    make("s16_ct", pack(grey(16, True), 16), "OW", ct)
    expect("s16_ct", "s16_ct.pgm", "+Wm", "+opw")
    make("u12_mono1", pack(grey(12, False), 16), "OW", grey_tags(16, 12, False, "MONOCHROME1"))
    expect("u12_mono1", "u12_mono1.pgm", "+Wm", "+opw")
    # The same pixels as a bare implicit VR data set and in big-endian explicit VR.
    make("u12_implicit_bare", pack(grey(12, False), 16), "OW", grey_tags(16, 12, False), xfer=("-F", "+ti"))
    expect("u12_implicit_bare", "u12_implicit_bare.pgm", "+Wm", "+opw")
    make("u12_big", pack(grey(12, False), 16), "OW", grey_tags(16, 12, False), xfer=("+tb",))
    expect("u12_big", "u12_big.pgm", "+Wm", "+opw")
    # A window given by a VOI LUT sequence's item.
    voi = grey_tags(16, 12, False, extra=["(0028,3110) SQ (Sequence with undefined length)", "(fffe,e000) na (Item)",
                                         "(0028,1050) DS [1500]", "(0028,1051) DS [1200]", "(fffe,e00d) na", "(fffe,e0dd) na"])
    make("u12_voi_seq", pack(grey(12, False), 16), "OW", voi)
    expect("u12_voi_seq", "u12_voi_seq.pgm", "+Ww", "1500", "1200", "+opw")
    # Multi-frame: three frames, frame 2 and the last expected.
    frames = b"".join(pack(grey(12, False, f), 16) for f in range(3))
    make("u12_frames", frames, "OW", grey_tags(16, 12, False), frames=3)
    expect("u12_frames", "u12_frames_f2.pgm", "+Wm", "+opw", "+F", "2")
    expect("u12_frames", "u12_frames_f3.pgm", "+Wm", "+opw", "+F", "3")
    # Colour: RGB interleaved and planar, palette colour.
    rgb_tags = lambda planar: ["(0028,0002) US 3", "(0028,0004) CS [RGB]", "(0028,0006) US %d" % planar,
                               "(0028,0100) US 8", "(0028,0101) US 8", "(0028,0102) US 7", "(0028,0103) US 0"]
    make("rgb_interleaved", rgb(False), "OB", rgb_tags(0))
    expect("rgb_interleaved", "rgb_interleaved.ppm")
    make("rgb_planar", rgb(True), "OB", rgb_tags(1))
    expect("rgb_planar", "rgb_planar.ppm")
    lut = lambda f: "\\".join(str(f(i)) for i in range(256))
    pal = ["(0028,0002) US 1", "(0028,0004) CS [PALETTE COLOR]", "(0028,0100) US 8", "(0028,0101) US 8",
           "(0028,0102) US 7", "(0028,0103) US 0", "(0028,1101) US 256\\0\\16", "(0028,1102) US 256\\0\\16",
           "(0028,1103) US 256\\0\\16", "(0028,1201) OW " + lut(lambda i: i * 257),
           "(0028,1202) OW " + lut(lambda i: (255 - i) * 257), "(0028,1203) OW " + lut(lambda i: (i * 7 % 256) * 257)]
    make("palette", pack(grey(8, False), 8), "OB", pal)
    expect("palette", "palette.ppm")
    # Compressed: RLE, lossless JPEG (first-order and predictor 6), baseline JPEG, 12-bit extended
    # JPEG and JPEG-LS.
    run("dcmcrle", "-q", "u12_mono2.dcm", "rle_u12.dcm")
    expect("rle_u12", "rle_u12.pgm", "+Wm", "+opw")
    run("dcmcrle", "-q", "rgb_planar.dcm", "rle_rgb.dcm")
    expect("rle_rgb", "rle_rgb.ppm")
    run("dcmcrle", "-q", "u12_frames.dcm", "rle_frames.dcm")
    expect("rle_frames", "rle_frames_f2.pgm", "+Wm", "+opw", "+F", "2")
    run("dcmcjpeg", "-q", "+e1", "s16_ct.dcm", "ljpeg_s16.dcm")
    expect("ljpeg_s16", "ljpeg_s16.pgm", "+Wm", "+opw")
    run("dcmcjpeg", "-q", "+el", "+sv", "6", "u12_mono2.dcm", "ljpeg_sv6_u12.dcm")
    expect("ljpeg_sv6_u12", "ljpeg_sv6_u12.pgm", "+Wm", "+opw")
    run("dcmcjpeg", "-q", "+e1", "u8_mono2.dcm", "ljpeg_u8.dcm")
    expect("ljpeg_u8", "ljpeg_u8.pgm", "+Wm")
    run("dcmcjpeg", "-q", "+e1", "rgb_interleaved.dcm", "ljpeg_rgb.dcm")
    expect("ljpeg_rgb", "ljpeg_rgb.ppm")
    run("dcmcjpeg", "-q", "+e1", "-ot", "u12_frames.dcm", "ljpeg_frames_no_table.dcm")
    expect("ljpeg_frames_no_table", "ljpeg_frames_no_table_f2.pgm", "+Wm", "+opw", "+F", "2")
    run("dcmcjpeg", "-q", "+eb", "u8_mono2.dcm", "jpeg_u8.dcm")
    expect("jpeg_u8", "jpeg_u8.pgm", "+Wm")
    run("dcmcjpeg", "-q", "+eb", "rgb_interleaved.dcm", "jpeg_rgb.dcm")
    expect("jpeg_rgb", "jpeg_rgb.ppm")
    run("dcmcjpeg", "-q", "+ee", "u12_mono2.dcm", "jpeg12_u12.dcm")
    run("dcmcjpls", "-q", "u12_mono2.dcm", "jls_u12.dcm")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""JPEG 2000 code streams for the DICOM reader's tests, made with openjpeg's tools, and the
pixels opj_decompress gives for each. The test wraps each code stream in a DICOM file itself
(tests/codecs/dicom_builder.h); it never runs the tools. Run from this directory."""
import struct
import subprocess

W, H = 9, 7


def write_pnm(path, magic, maxval, samples):
    with open(path, "wb") as f:
        f.write(b"%s\n%d %d\n%d\n" % (magic, W, H, maxval))
        fmt = ">H" if maxval > 255 else ">B"
        for s in samples:
            f.write(struct.pack(fmt, s))


def make(name, source, *options, out_ext):
    # Two resolution levels: the pictures are smaller than the default six allow.
    subprocess.run(["opj_compress", "-i", source, "-o", name + ".j2k", "-n", "2", *options], check=True, capture_output=True)
    subprocess.run(["opj_decompress", "-i", name + ".j2k", "-o", name + ".opj." + out_ext], check=True, capture_output=True)


u12 = [(x * 431 + y * 977 + x * y * 53) % 4096 for y in range(H) for x in range(W)]
write_pnm("/tmp/j2k_u12.pgm", b"P5", 4095, u12)
make("j2k_u12", "/tmp/j2k_u12.pgm", out_ext="pgm")                 # lossless, 12 bits
make("j2k_u12_lossy", "/tmp/j2k_u12.pgm", "-r", "20", out_ext="pgm")  # irreversible, ratio 20
u8 = [(x * 29 + y * 37) % 256 for y in range(H) for x in range(W)]
write_pnm("/tmp/j2k_u8.pgm", b"P5", 255, u8)
make("j2k_u8", "/tmp/j2k_u8.pgm", out_ext="pgm")
rgb = [v for y in range(H) for x in range(W) for v in ((x * 28) % 256, (y * 36) % 256, (x * y * 7) % 256)]
write_pnm("/tmp/j2k_rgb.ppm", b"P6", 255, rgb)
make("j2k_rgb", "/tmp/j2k_rgb.ppm", out_ext="ppm")                  # lossless, reversible colour transform
# Signed 12 bits from raw little-endian samples; opj_decompress writes them back as 12-bit two's
# complement words, the values a native DICOM frame of 12 stored bits holds.
s12 = [(x * 431 + y * 977 + x * y * 53) % 4096 - 2048 for y in range(H) for x in range(W)]
with open("/tmp/j2k_s12.rawl", "wb") as f:
    f.write(b"".join(struct.pack("<h", v) for v in s12))
make("j2k_s12", "/tmp/j2k_s12.rawl", "-F", "%d,%d,1,12,s" % (W, H), out_ext="rawl")

#!/usr/bin/env python3
"""Writes the small image files the compression tests decode.

PNG and GIF files are written here byte by byte, so every sample value is known; JPEG
and WebP files come from ImageMagick and the webp tools. The output is committed. Larger
WebP inputs, in every coding, are made at test time by webp_maker.cpp, and the tests run
cwebp itself as the reference for the output bytes. Run again only to change a fixture:

    python3 tests/compress/make_fixtures.py
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "fixtures")


def convert_tool():
    # The real ImageMagick binary, not a wrapper that may shadow it on PATH.
    for name in ("/usr/bin/convert-im6.q16", "/usr/bin/convert", "convert"):
        if shutil.which(name):
            return name
    sys.exit("make_fixtures: ImageMagick's convert is needed")


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def read(name):
    with open(os.path.join(OUT, name), "rb") as f:
        return f.read()


# ---------------------------------------------------------------- PNG

def png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    per_byte = 8 // depth
    out = bytearray()
    for i in range(0, len(samples), per_byte):
        group = samples[i:i + per_byte]
        byte = 0
        for j, s in enumerate(group):
            byte |= s << (8 - depth * (j + 1))
        out.append(byte)
    return bytes(out)


def png(width, height, color_type, depth, pixels, palette=None, trns=None, interlace=False, idat=None):
    """pixels: one tuple of samples per pixel, rows from the top (palette images: (index,))."""
    ch = CHANNELS[color_type]
    rows = [[pixels[y * width + x] for x in range(width)] for y in range(height)]

    def scanlines(sub):
        raw = b""
        for row in sub:
            flat = [s for px in row for s in px]
            assert len(flat) == len(row) * ch
            raw += b"\x00" + pack_row(flat, depth)
        return raw

    if interlace:
        raw = b""
        for x0, y0, dx, dy in ADAM7:
            sub = [[rows[y][x] for x in range(x0, width, dx)] for y in range(y0, height, dy)]
            sub = [r for r in sub if r]
            raw += scanlines(sub)
    else:
        raw = scanlines(rows)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 1 if interlace else 0)
    out = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr)
    if palette is not None:
        out += png_chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += png_chunk(b"tRNS", trns)
    out += png_chunk(b"IDAT", zlib.compress(raw, 9) if idat is None else idat)
    return out + png_chunk(b"IEND", b"")


def pattern(x, y):
    return (x * 20 % 256, y * 20 % 256, (x + y) * 10 % 256)


def make_png():
    write("grey8.png", png(3, 2, 0, 8, [(0,), (100,), (255,), (7,), (128,), (200,)]))
    write("grey1.png", png(8, 1, 0, 1, [(1,), (0,), (1,), (1,), (0,), (0,), (1,), (0,)]))
    write("grey4_trns.png", png(4, 1, 0, 4, [(0,), (5,), (10,), (15,)], trns=struct.pack(">H", 5)))
    write("grey16.png", png(5, 1, 0, 16, [(0,), (128,), (129,), (32896,), (65535,)]))
    write("grey16_trns.png", png(2, 1, 0, 16, [(1000,), (2000,)], trns=struct.pack(">H", 1000)))
    write("greyalpha8.png", png(2, 1, 4, 8, [(10, 20), (30, 40)]))
    write("greyalpha16.png", png(2, 1, 4, 16, [(2570, 65535), (32896, 129)]))
    write("rgb8.png", png(2, 2, 2, 8, [(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30)]))
    write("rgb8_trns.png", png(2, 2, 2, 8, [(255, 0, 0), (0, 255, 0), (0, 0, 255), (10, 20, 30)],
                               trns=struct.pack(">HHH", 0, 255, 0)))
    write("rgb16.png", png(2, 1, 2, 16, [(65535, 32896, 0), (128, 129, 257)]))
    write("rgb16_trns.png", png(2, 1, 2, 16, [(65535, 32896, 0), (128, 129, 257)],
                                trns=struct.pack(">HHH", 128, 129, 257)))
    write("rgba8.png", png(2, 1, 6, 8, [(1, 2, 3, 4), (250, 251, 252, 253)]))
    write("rgba16.png", png(1, 1, 6, 16, [(65535, 0, 32896, 32896)]))
    write("palette4_trns.png", png(5, 1, 3, 4, [(0,), (1,), (2,), (1,), (0,)],
                                   palette=[(255, 0, 0), (0, 255, 0), (0, 0, 255)], trns=bytes([0, 128])))
    write("palette8.png", png(3, 1, 3, 8, [(2,), (0,), (1,)], palette=[(9, 8, 7), (6, 5, 4), (3, 2, 1)]))

    w, h = 9, 9
    px = [pattern(x, y) for y in range(h) for x in range(w)]
    write("interlaced.png", png(w, h, 2, 8, px, interlace=True))

    # A header that promises 60000 × 60000 RGBA and nothing else.
    ihdr = struct.pack(">IIBBBBB", 60000, 60000, 8, 6, 0, 0, 0)
    write("lying_60000.png", b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IEND", b""))

    big = png(32, 32, 2, 8, [pattern(x, y) for y in range(32) for x in range(32)])
    idat = big.index(b"IDAT")
    write("truncated.png", big[:idat + 4 + 40])

    good = bytearray(read("rgb8.png"))
    good[8 + 8 + 13] ^= 0xFF  # first byte of IHDR's CRC

    write("bad_crc.png", bytes(good))


# ---------------------------------------------------------------- GIF

def gif_lzw(indices):
    """Literal codes only, with a clear code before the table would widen: valid, if large."""
    min_size = 8
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    width = min_size + 1
    codes = []
    per_clear = (1 << min_size) - 3
    for i in range(0, len(indices), per_clear):
        codes.append(clear)
        codes.extend(indices[i:i + per_clear])
    codes.append(eoi)
    bits, nbits, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray([min_size])
    for i in range(0, len(out), 255):
        part = out[i:i + 255]
        blocks.append(len(part))
        blocks += part
    blocks.append(0)
    return bytes(blocks)


def gif_palette(colors):
    size_bits = 0
    while (1 << (size_bits + 1)) < len(colors):
        size_bits += 1
    n = 1 << (size_bits + 1)
    table = b"".join(bytes(c) for c in colors) + b"\x00\x00\x00" * (n - len(colors))
    return size_bits, table


def gif_frame(left, top, width, height, indices, transparent=None, local=None, interlace=False, delay=10):
    out = b""
    flags = 0x01 if transparent is not None else 0
    out += b"\x21\xF9\x04" + bytes([flags]) + struct.pack("<H", delay) + bytes([transparent or 0]) + b"\x00"
    packed = 0x40 if interlace else 0
    table = b""
    if local is not None:
        bits, table = gif_palette(local)
        packed |= 0x80 | bits
    out += b"\x2C" + struct.pack("<HHHH", left, top, width, height) + bytes([packed]) + table
    rows = [indices[y * width:(y + 1) * width] for y in range(height)]
    if interlace:
        order = list(range(0, height, 8)) + list(range(4, height, 8)) + list(range(2, height, 4)) + list(range(1, height, 2))
        rows = [rows[y] for y in order]
    return out + gif_lzw([i for r in rows for i in r])


def gif(width, height, frames, palette=None, version=b"89a"):
    packed = 0
    table = b""
    if palette is not None:
        bits, table = gif_palette(palette)
        packed = 0x80 | (bits << 4) | bits
    out = b"GIF" + version + struct.pack("<HH", width, height) + bytes([packed, 0, 0]) + table
    if len(frames) > 1:
        out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    return out + b"".join(frames) + b"\x3B"


RGBK = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 0, 0)]


def make_gif():
    # Screen 8 × 6; the first frame is 4 × 3 at (2, 1), index 3 transparent; the second
    # frame covers the screen in blue and must not show.
    first = gif_frame(2, 1, 4, 3, [0, 1, 3, 0,
                                   1, 3, 0, 1,
                                   0, 0, 1, 1], transparent=3)
    second = gif_frame(0, 0, 8, 6, [2] * 48)
    write("anim.gif", gif(8, 6, [first, second], RGBK))
    # Cut inside the first frame's image data.
    write("truncated.gif", read("anim.gif")[:75])

    w, h = 5, 9
    idx = [(x + y) % 3 for y in range(h) for x in range(w)]
    write("interlaced.gif", gif(w, h, [gif_frame(0, 0, w, h, idx, interlace=True)], RGBK))
    write("gif87a.gif", gif(2, 1, [gif_frame(0, 0, 2, 1, [2, 0])], RGBK, version=b"87a"))
    # Local palette on the frame, and the frame hanging over the right and bottom edges.
    write("outside.gif", gif(4, 4, [gif_frame(2, 2, 4, 4, [0] * 16, local=[(9, 9, 9), (1, 1, 1)])], RGBK))
    write("far_outside.gif", gif(4, 4, [gif_frame(100, 100, 2, 2, [0] * 4)], RGBK))
    write("lying_screen.gif", gif(65535, 65535, [gif_frame(0, 0, 1, 1, [0])], RGBK))
    write("no_palette.gif", gif(2, 1, [gif_frame(0, 0, 2, 1, [0, 0])]))
    write("zero_screen.gif", gif(0, 0, [gif_frame(0, 0, 1, 1, [0])], RGBK))
    # A screen and its palette, then the trailer: no frame at all.
    write("no_frame.gif", gif(2, 1, [], RGBK))


# ---------------------------------------------------------------- JPEG

def patch_sof(data, width, height):
    data = bytearray(data)
    for marker in (b"\xFF\xC0", b"\xFF\xC1", b"\xFF\xC2"):
        at = data.find(marker)
        if at >= 0:
            data[at + 5:at + 9] = struct.pack(">HH", height, width)
            return bytes(data)
    raise RuntimeError("no SOF marker")


def make_jpeg(tmp, convert):
    # Left half one colour, right half another, so lossy decoding stays close to both.
    src = os.path.join(tmp, "halves.png")
    run(convert, "-size", "8x16", "xc:rgb(200,30,30)", "-size", "8x16", "xc:rgb(30,60,200)", "+append", src)
    common = ["-strip", "-quality", "95", "-sampling-factor", "1x1"]
    run(convert, src, *common, os.path.join(OUT, "colour.jpg"))
    # Tall enough that libjpeg's whole-image coefficient buffer spans several strips.
    tall = os.path.join(tmp, "tall.png")
    run(convert, "-size", "8x128", "xc:rgb(200,30,30)", "-size", "8x128", "xc:rgb(30,60,200)", "+append", tall)
    run(convert, tall, *common, "-interlace", "JPEG", os.path.join(OUT, "progressive.jpg"))
    run(convert, "-size", "16x8", "xc:rgb(100,100,100)", "-strip", "-colorspace", "Gray", "-quality", "95",
        os.path.join(OUT, "grey.jpg"))
    run(convert, src, "-colorspace", "CMYK", *common, os.path.join(OUT, "cmyk.jpg"))

    colour = read("colour.jpg")
    sos = colour.index(b"\xFF\xDA")
    write("truncated.jpg", colour[:sos + (len(colour) - sos) // 2])
    broken = bytearray(colour)
    dht = broken.index(b"\xFF\xC4")
    # The 16 code-length counts of the first table now promise far more than 256 codes.
    broken[dht + 5:dht + 21] = b"\xFF" * 16
    write("bad_huffman.jpg", bytes(broken))
    write("lying_60000.jpg", patch_sof(colour, 60000, 60000))


# ---------------------------------------------------------------- WebP

def make_webp(tmp):
    rgba = os.path.join(tmp, "rgba.png")
    with open(rgba, "wb") as f:
        f.write(png(4, 2, 6, 8, [(255, 0, 0, 255), (0, 255, 0, 128), (0, 0, 255, 0), (10, 20, 30, 255),
                                 (40, 50, 60, 70), (80, 90, 100, 255), (1, 2, 3, 4), (200, 100, 50, 255)]))
    run("cwebp", "-quiet", "-lossless", "-exact", rgba, "-o", os.path.join(OUT, "lossless_alpha.webp"))
    run("cwebp", "-quiet", "-q", "90", os.path.join(OUT, "colour.jpg"), "-o", os.path.join(OUT, "lossy.webp"))
    run("gif2webp", "-quiet", os.path.join(OUT, "anim.gif"), "-o", os.path.join(OUT, "anim.webp"))

    lossy = read("lossy.webp")
    write("truncated.webp", lossy[:len(lossy) // 2])
    # A lossless header claiming 16384 × 16384: 14 bits each of width - 1 and height - 1.
    lossless = bytearray(read("lossless_alpha.webp"))
    at = lossless.index(b"VP8L") + 8
    assert lossless[at] == 0x2F
    bits = struct.unpack("<I", lossless[at + 1:at + 5])[0]
    bits = (bits & ~0xFFFFFFF) | 0x3FFF | (0x3FFF << 14)
    lossless[at + 1:at + 5] = struct.pack("<I", bits)
    write("lying_16384.webp", bytes(lossless))


def main():
    os.makedirs(OUT, exist_ok=True)
    convert = convert_tool()
    make_png()
    make_gif()
    with tempfile.TemporaryDirectory() as tmp:
        make_jpeg(tmp, convert)
        make_webp(tmp)


if __name__ == "__main__":
    main()

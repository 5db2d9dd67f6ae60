#!/usr/bin/env python3
"""Draws the Vantrel logo and writes every picture made from it.

The picture: a blue rounded square, lighter towards the upper left, on white
corners; in its middle a white cloud with a soft shadow, holding a small blue
picture of two mountains and a sun. Every pixel is opaque.

It is drawn once at 1536 x 1536 from signed distance fields (each master pixel
already anti-aliased by its distance to the edge) and box-filtered down in
linear light to every size, so all sizes show the same picture.

Writes (paths relative to the repository root, or to the folder given as the
one argument):
  ui/logo.png                      256 x 256, the page's logo
  icons/32x32.png, icons/128x128.png, icons/128x128@2x.png, icons/icon.png (512)
  icons/icon.ico                   PNG images of 32, 16, 24, 48, 64, 256 pixels
  icons/icon.icns                  PNG-based entries
  icons/hicolor/<n>x<n>/apps/vantrel.png
  config/window_icon.inc           the 32 x 32 RGBA bytes, the first ico image

Python 3 standard library only. Output is deterministic.
"""

import math
import os
import struct
import sys
import zlib
from array import array

MASTER = 1536          # divisible by every size below except through 2 and 3
UNITS = 256.0          # the design is laid out on a 256-unit square

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


# ---------------------------------------------------------------- colour helpers

def hex_rgb(h):
    return (int(h[1:3], 16) / 255.0, int(h[3:5], 16) / 255.0, int(h[5:7], 16) / 255.0)


def mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


def clamp01(x):
    return 0.0 if x < 0.0 else (1.0 if x > 1.0 else x)


def smoothstep(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


def srgb_to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def linear_to_srgb(c):
    c = clamp01(c)
    return c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1.0 / 2.4) - 0.055


WHITE = (1.0, 1.0, 1.0)
SQUARE_LIGHT = hex_rgb("#6CB8FF")
SQUARE_DEEP = hex_rgb("#1747C9")
SHADOW = hex_rgb("#0B2A78")
CLOUD_TOP = hex_rgb("#FFFFFF")
CLOUD_BOTTOM = hex_rgb("#E4EEFF")
SKY = hex_rgb("#D3E5FF")
SUN = hex_rgb("#4C93F7")
HILL_BACK = hex_rgb("#79AEF8")
HILL_FRONT = hex_rgb("#1E5FDB")


# ---------------------------------------------------------------- shapes (signed distance, design units)

def sd_round_box(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    ox = qx if qx > 0.0 else 0.0
    oy = qy if qy > 0.0 else 0.0
    return math.sqrt(ox * ox + oy * oy) + min(max(qx, qy), 0.0) - r


def sd_circle(px, py, cx, cy, r):
    dx = px - cx
    dy = py - cy
    return math.sqrt(dx * dx + dy * dy) - r


def sd_triangle(px, py, a, b, c):
    # Exact distance to a triangle (negative inside).
    def seg(ax, ay, bx, by):
        ex, ey = bx - ax, by - ay
        wx, wy = px - ax, py - ay
        t = clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey))
        dx, dy = wx - ex * t, wy - ey * t
        return dx * dx + dy * dy, ex * wy - ey * wx

    d0, s0 = seg(a[0], a[1], b[0], b[1])
    d1, s1 = seg(b[0], b[1], c[0], c[1])
    d2, s2 = seg(c[0], c[1], a[0], a[1])
    d = math.sqrt(min(d0, d1, d2))
    inside = (s0 >= 0 and s1 >= 0 and s2 >= 0) or (s0 <= 0 and s1 <= 0 and s2 <= 0)
    return -d if inside else d


# The square: 8 units of white around it, generous corner radius.
SQ_C, SQ_H, SQ_R = 128.0, 120.0, 54.0

# The cloud: a flat-bottomed base with three bumps.
CLOUD_BASE = (128.0, 159.0, 76.0, 26.0, 26.0)   # cx, cy, half-w, half-h, radius
CLOUD_BUMPS = ((86.0, 141.0, 28.0), (121.0, 113.0, 39.0), (163.0, 126.0, 33.0))


def sd_cloud(px, py):
    cx, cy, hw, hh, r = CLOUD_BASE
    d = sd_round_box(px, py, cx, cy, hw, hh, r)
    for bx, by, br in CLOUD_BUMPS:
        dc = sd_circle(px, py, bx, by, br)
        if dc < d:
            d = dc
    return d


# The small picture inside the cloud.
PIC = (128.0, 141.0, 33.0, 24.0, 7.0)            # cx, cy, half-w, half-h, radius
SUN_C = (145.0, 129.0, 6.5)
HILL_B = ((119.0, 165.0 + 6.0), (145.0, 139.0), (175.0, 165.0 + 6.0))
HILL_F = ((84.0, 165.0 + 6.0), (113.0, 133.0), (146.0, 165.0 + 6.0))
HILL_ROUND = 1.6


def over(dst, src, a):
    if a <= 0.0:
        return dst
    if a >= 1.0:
        return src
    return mix(dst, src, a)


def shade(u, v, px):
    """Colour (sRGB, 0..1) at design point (u, v); px is one master pixel in units."""

    def cover(d):
        return clamp01(0.5 - d / px)

    col = WHITE
    d_sq = sd_round_box(u, v, SQ_C, SQ_C, SQ_H, SQ_H, SQ_R)
    a_sq = cover(d_sq)
    if a_sq <= 0.0:
        return col

    # Lighter towards the upper left, with a soft sheen in that corner.
    t = clamp01(((u - 8.0) + (v - 8.0)) / 480.0)
    t = t * t * (3.0 - 2.0 * t) * 0.85 + t * 0.15
    sq = mix(SQUARE_LIGHT, SQUARE_DEEP, t)
    hx, hy = u - 44.0, v - 36.0
    glow = clamp01(1.0 - math.sqrt(hx * hx + hy * hy) / 170.0)
    sq = mix(sq, WHITE, 0.16 * glow * glow)
    col = over(col, sq, a_sq)

    if not (40.0 < u < 216.0 and 56.0 < v < 214.0):
        return col

    # Soft shadow: the cloud shape moved down, faded over a wide band.
    d_sh = sd_cloud(u, v - 8.0)
    a_sh = 0.34 * (1.0 - smoothstep(-10.0, 18.0, d_sh))
    col = over(col, SHADOW, a_sh * a_sq)

    d_cl = sd_cloud(u, v)
    a_cl = cover(d_cl)
    if a_cl <= 0.0:
        return col
    cloud = mix(CLOUD_TOP, CLOUD_BOTTOM, smoothstep(80.0, 186.0, v))
    col = over(col, cloud, a_cl)

    pcx, pcy, phw, phh, pr = PIC
    d_pic = sd_round_box(u, v, pcx, pcy, phw, phh, pr)
    a_pic = cover(d_pic)
    if a_pic <= 0.0:
        return col
    pic = SKY
    pic = over(pic, SUN, cover(sd_circle(u, v, *SUN_C)))
    pic = over(pic, HILL_BACK, cover(sd_triangle(u, v, *HILL_B) - HILL_ROUND))
    pic = over(pic, HILL_FRONT, cover(sd_triangle(u, v, *HILL_F) - HILL_ROUND))
    return over(col, pic, a_pic)


# ---------------------------------------------------------------- rendering and resampling

def render_master():
    """Linear-light 16-bit RGB master image."""
    lin = [int(round(srgb_to_linear(i / 255.0) * 65535.0)) for i in range(256)]
    out = array("H", bytes(MASTER * MASTER * 3 * 2))
    px = UNITS / MASTER
    k = 0
    for y in range(MASTER):
        v = (y + 0.5) * px
        for x in range(MASTER):
            u = (x + 0.5) * px
            r, g, b = shade(u, v, px)
            out[k] = lin[int(round(r * 255.0))]
            out[k + 1] = lin[int(round(g * 255.0))]
            out[k + 2] = lin[int(round(b * 255.0))]
            k += 3
    return out


def box_down(img, size, f):
    """Averages f x f blocks of a size x size linear RGB image."""
    n = size // f
    out = array("H", bytes(n * n * 3 * 2))
    area = f * f
    row = size * 3
    for ty in range(n):
        for tx in range(n):
            sr = sg = sb = 0
            base = ty * f * row + tx * f * 3
            for yy in range(f):
                k = base + yy * row
                for _ in range(f):
                    sr += img[k]
                    sg += img[k + 1]
                    sb += img[k + 2]
                    k += 3
            o = (ty * n + tx) * 3
            out[o] = (sr + area // 2) // area
            out[o + 1] = (sg + area // 2) // area
            out[o + 2] = (sb + area // 2) // area
    return out


def to_rgba(img, n):
    lut = [int(round(linear_to_srgb(i / 65535.0) * 255.0)) for i in range(65536)]
    out = bytearray(n * n * 4)
    for i in range(n * n):
        out[i * 4] = lut[img[i * 3]]
        out[i * 4 + 1] = lut[img[i * 3 + 1]]
        out[i * 4 + 2] = lut[img[i * 3 + 2]]
        out[i * 4 + 3] = 255
    return bytes(out)


def all_sizes(master):
    imgs = {MASTER: master}
    # Two chains of halvings: 1536/3 = 512 down to 16, and 1536/2 = 768 down to 24.
    chain = box_down(master, MASTER, 3)
    n = 512
    imgs[n] = chain
    while n > 16:
        chain = box_down(chain, n, 2)
        n //= 2
        imgs[n] = chain
    chain = box_down(master, MASTER, 2)
    n = 768
    while n > 24:
        chain = box_down(chain, n, 2)
        n //= 2
        imgs[n] = chain
    return {k: to_rgba(v, k) for k, v in imgs.items() if k <= 512}


# ---------------------------------------------------------------- file formats

def png_bytes(rgba, n):
    """RGBA PNG: signature, IHDR, one IDAT, IEND."""
    stride = n * 4
    raw = bytearray()
    prev = bytes(stride)
    for y in range(n):
        line = rgba[y * stride:(y + 1) * stride]
        best = None
        for ftype in range(5):
            f = filter_line(ftype, line, prev)
            score = sum(b if b < 128 else 256 - b for b in f)
            if best is None or score < best[0]:
                best = (score, ftype, f)
        raw.append(best[1])
        raw += best[2]
        prev = line

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)
    comp = zlib.compressobj(9, zlib.DEFLATED, 15, 9, zlib.Z_DEFAULT_STRATEGY)
    idat = comp.compress(bytes(raw)) + comp.flush()
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def filter_line(ftype, line, prev):
    n = len(line)
    out = bytearray(n)
    for i in range(n):
        x = line[i]
        a = line[i - 4] if i >= 4 else 0
        b = prev[i]
        c = prev[i - 4] if i >= 4 else 0
        if ftype == 0:
            p = 0
        elif ftype == 1:
            p = a
        elif ftype == 2:
            p = b
        elif ftype == 3:
            p = (a + b) >> 1
        else:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            p = a if (pa <= pb and pa <= pc) else (b if pb <= pc else c)
        out[i] = (x - p) & 0xFF
    return out


ICO_ORDER = (32, 16, 24, 48, 64, 256)


def ico_bytes(pngs):
    header = struct.pack("<HHH", 0, 1, len(ICO_ORDER))
    offset = 6 + 16 * len(ICO_ORDER)
    entries = b""
    body = b""
    for n in ICO_ORDER:
        data = pngs[n]
        dim = 0 if n >= 256 else n
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return header + entries + body


ICNS_TYPES = ((b"icp4", 16), (b"icp5", 32), (b"icp6", 64), (b"ic07", 128), (b"ic08", 256),
              (b"ic09", 512), (b"ic11", 32), (b"ic12", 64), (b"ic13", 256), (b"ic14", 512))


def icns_bytes(pngs):
    body = b""
    for kind, n in ICNS_TYPES:
        body += kind + struct.pack(">I", 8 + len(pngs[n])) + pngs[n]
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def window_icon_inc(rgba32):
    lines = ["// 32 x 32 RGBA pixels of the window icon, rows top first. Written by scripts/draw_logo.py."]
    for y in range(32):
        row = rgba32[y * 128:(y + 1) * 128]
        for half in range(2):
            part = row[half * 64:(half + 1) * 64]
            lines.append(",".join("0x%02x" % b for b in part) + ",")
    return "\n".join(lines) + "\n"


def write(root, rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "w" if isinstance(data, str) else "wb"
    with open(path, mode) as f:
        f.write(data)
    print("wrote", rel, len(data), "bytes")


def main():
    # An optional argument names another output root, for trying changes out.
    root = sys.argv[1] if len(sys.argv) > 1 else ROOT
    master = render_master()
    rgba = all_sizes(master)
    pngs = {n: png_bytes(px, n) for n, px in rgba.items()}

    write(root, "ui/logo.png", pngs[256])
    write(root, "icons/32x32.png", pngs[32])
    write(root, "icons/128x128.png", pngs[128])
    write(root, "icons/128x128@2x.png", pngs[256])
    write(root, "icons/icon.png", pngs[512])
    write(root, "icons/icon.ico", ico_bytes(pngs))
    write(root, "icons/icon.icns", icns_bytes(pngs))
    for n in (16, 24, 32, 48, 64, 128, 256, 512):
        write(root, "icons/hicolor/%dx%d/apps/vantrel.png" % (n, n), pngs[n])
    write(root, "config/window_icon.inc", window_icon_inc(rgba[32]))


if __name__ == "__main__":
    sys.exit(main())

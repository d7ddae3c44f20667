#!/usr/bin/env python3
"""Compares what plughost printed and wrote for the Windows and the Linux module.

    compare.py json WINDOWS.json LINUX.json   same keys, texts and numbers
    compare.py wav  WINDOWS.wav  LINUX.wav    same format, frames and samples
    compare.py png  WINDOWS.png  LINUX.png    same size; tile by tile the same colours

Numbers and samples may differ by float rounding only (the two builds use
different maths libraries). Run times are not compared; loudness fields the
Windows build does not measure (null) are accepted when Linux has a number.
Pictures of the editor are compared in 16 x 16 tiles: each tile's median colour
may differ by PIXEL_ABS per channel (the two GL stacks antialias alike but not
bit for bit); a few tiles may differ more, for the meters move with the demo.
Exit status 0 when they agree, 1 with the differences on stderr.
"""
import json
import math
import struct
import sys
import zlib

SKIPPED = {"cpu_seconds", "realtime_factor"}
UNMEASURED_ON_WINDOWS = {"output_true_peak_dbtp", "input_lufs_integrated", "output_lufs_integrated"}
# The JSON has six significant digits; the samples are 32-bit floats.
NUMBER_REL, NUMBER_ABS = 2e-5, 2e-5
SAMPLE_ABS = 2e-6
PIXEL_ABS, TILE, MOVING_TILES = 8, 16, 0.03


def close(a, b, rel, ab):
    return abs(a - b) <= max(ab, rel * max(abs(a), abs(b)))


def diff_json(win, lin, path, out):
    if isinstance(lin, dict):
        if not isinstance(win, dict) or set(win) != set(lin):
            out.append(f"{path}: keys {sorted(win) if isinstance(win, dict) else win} vs {sorted(lin)}")
            return
        for k in lin:
            if k not in SKIPPED:
                diff_json(win[k], lin[k], f"{path}.{k}", out)
    elif isinstance(lin, list):
        if not isinstance(win, list) or len(win) != len(lin):
            out.append(f"{path}: lists of different length")
            return
        for i, (w, l) in enumerate(zip(win, lin)):
            diff_json(w, l, f"{path}[{i}]", out)
    elif win is None and path.rsplit(".", 1)[-1] in UNMEASURED_ON_WINDOWS and isinstance(lin, (int, float)):
        pass
    elif isinstance(lin, bool) or isinstance(lin, str) or lin is None:
        if win != lin:
            out.append(f"{path}: {win!r} vs {lin!r}")
    elif isinstance(lin, (int, float)):
        if not isinstance(win, (int, float)) or isinstance(win, bool) or not close(win, lin, NUMBER_REL, NUMBER_ABS):
            out.append(f"{path}: {win!r} vs {lin!r}")
    else:
        out.append(f"{path}: unexpected value {lin!r}")


def read_wav(path):
    with open(path, "rb") as f:
        b = f.read()
    if b[:4] != b"RIFF" or b[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    fmt = data = None
    at = 12
    while at + 8 <= len(b):
        tag, size = b[at:at + 4], struct.unpack_from("<I", b, at + 4)[0]
        body = b[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif tag == b"data":
            data = body
        at += 8 + size + (size & 1)
    if fmt is None or data is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag not in (3, 0xFFFE) or bits != 32:
        raise ValueError(f"{path}: not 32-bit float")
    n = len(data) // 4
    return channels, rate, struct.unpack(f"<{n}f", data[:4 * n])


def read_png(path):
    """8-bit RGB or RGBA, not interlaced: (width, height, rows of (r, g, b) tuples)."""
    with open(path, "rb") as f:
        b = f.read()
    if b[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    at, idat, head = 8, b"", None
    while at + 8 <= len(b):
        size, kind = struct.unpack_from(">I4s", b, at)
        body = b[at + 8:at + 8 + size]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + size
    if not head or head[2] != 8 or head[3] not in (2, 6) or head[6] != 0:
        raise ValueError(f"{path}: not an 8-bit RGB or RGBA PNG")
    width, height, n = head[0], head[1], 3 if head[3] == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), width * n, [], bytearray(width * n)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - n] if x >= n else 0
            up, ul = prev[x], prev[x - n] if x >= n else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + up) // 2) & 255
            elif kind == 4:
                p = a + up - ul
                pa, pb, pc = abs(p - a), abs(p - up), abs(p - ul)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else up if pb <= pc else ul)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, n)])
        prev = line
    return width, height, rows


def diff_png(win_path, lin_path, problems):
    ww, wh, wrows = read_png(win_path)
    lw, lh, lrows = read_png(lin_path)
    if (ww, wh) != (lw, lh):
        problems.append(f"size {ww}x{wh} vs {lw}x{lh}")
        return
    def median(rows, x0, y0):
        px = [rows[y][x] for y in range(y0, min(y0 + TILE, wh)) for x in range(x0, min(x0 + TILE, ww))]
        return tuple(sorted(p[c] for p in px)[len(px) // 2] for c in range(3))
    tiles, off = 0, []
    for y0 in range(0, wh, TILE):
        for x0 in range(0, ww, TILE):
            tiles += 1
            a, b = median(wrows, x0, y0), median(lrows, x0, y0)
            if max(abs(a[c] - b[c]) for c in range(3)) > PIXEL_ABS:
                off.append(f"tile at {x0},{y0}: {a} vs {b}")
    print(f"{win_path}: {ww}x{wh}, {len(off)} of {tiles} tiles differ")
    if len(off) > MOVING_TILES * tiles:
        problems.extend(off)


def main(argv):
    if len(argv) != 4 or argv[1] not in ("json", "wav", "png"):
        print(__doc__, file=sys.stderr)
        return 2
    kind, win_path, lin_path = argv[1:]
    problems = []
    if kind == "json":
        with open(win_path) as f:
            win = json.load(f)
        with open(lin_path) as f:
            lin = json.load(f)
        diff_json(win, lin, "$", problems)
    elif kind == "png":
        diff_png(win_path, lin_path, problems)
    else:
        wc, wr, ws = read_wav(win_path)
        lc, lr, ls = read_wav(lin_path)
        if (wc, wr, len(ws)) != (lc, lr, len(ls)):
            problems.append(f"format {wc} ch {wr} Hz {len(ws)} samples vs {lc} ch {lr} Hz {len(ls)} samples")
        else:
            worst, where = 0.0, -1
            for i, (a, b) in enumerate(zip(ws, ls)):
                if not (math.isfinite(a) and math.isfinite(b)):
                    if not (a == b or (math.isnan(a) and math.isnan(b))):
                        problems.append(f"sample {i}: {a} vs {b}")
                        break
                    continue
                d = abs(a - b)
                if d > worst:
                    worst, where = d, i
            if worst > SAMPLE_ABS:
                problems.append(f"largest sample difference {worst:.3g} at sample {where} (frame {where // lc})")
            print(f"{win_path}: {len(ws) // max(lc, 1)} frames, largest difference {worst:.3g}")
    for p in problems[:20]:
        print(f"{win_path} vs {lin_path}: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

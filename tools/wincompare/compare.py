#!/usr/bin/env python3
"""Compares what plughost printed and wrote for the Windows and the Linux module.

    compare.py json WINDOWS.json LINUX.json   same keys, texts and numbers
    compare.py wav  WINDOWS.wav  LINUX.wav    same format, frames and samples

Numbers and samples may differ by float rounding only (the two builds use
different maths libraries). Run times are not compared; loudness fields the
Windows build does not measure (null) are accepted when Linux has a number.
Exit status 0 when they agree, 1 with the differences on stderr.
"""
import json
import math
import struct
import sys

SKIPPED = {"cpu_seconds", "realtime_factor"}
UNMEASURED_ON_WINDOWS = {"output_true_peak_dbtp", "input_lufs_integrated", "output_lufs_integrated"}
# The JSON has six significant digits; the samples are 32-bit floats.
NUMBER_REL, NUMBER_ABS = 2e-5, 2e-5
SAMPLE_ABS = 2e-6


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


def main(argv):
    if len(argv) != 4 or argv[1] not in ("json", "wav"):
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

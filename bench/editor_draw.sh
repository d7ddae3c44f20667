#!/usr/bin/env bash
# CPU of the editor's drawing: `plughost editor` with the demo playing under a
# private Xvfb, as CPU seconds (user + system, the GL driver's threads included)
# per second of wall time. Usage: bench/editor_draw.sh [PLUGHOST] [BUNDLE] [SECONDS] [SCALE]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
plughost="${1:-$here/build/tools/plughost}"
bundle="${2:-$here/build/Ulvanto.vst3}"
seconds="${3:-30}"
scale="${4:-1}"
out="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$out"' EXIT
exec 3> "$out/display"
Xvfb -displayfd 3 -screen 0 2048x1536x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$out/display")"
DISPLAY="$display" /usr/bin/time -f '%U %S %e' -o "$out/time" \
  "$plughost" editor "$bundle" --screenshot "$out/shot.png" --scale "$scale" --seconds "$seconds" >/dev/null
read -r user sys wall < "$out/time"
awk -v u="$user" -v s="$sys" -v w="$wall" \
  'BEGIN { printf "cpu %.2f s in %.2f s: %.3f cores\n", u + s, w, (u + s) / w }'

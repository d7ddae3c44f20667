#!/usr/bin/env bash
# The Windows build, cross-compiled here and checked under wine (run as root, or
# with sudo, from anywhere; works on the repository it lives in):
#   bash tools/windows.sh
# 1. installs the packages it needs (tools/packages.sh: MinGW-w64, wine, the Linux
#    build's own);
# 2. builds GoogleTest for MinGW from Debian's sources, then build-win with
#    cmake/mingw-w64-x86_64.cmake: Ulvanto.vst3/Contents/x86_64-win/Ulvanto.vst3,
#    plughost.exe and the test executables of the Windows side;
# 3. checks that the module exports only the VST3 entry points and needs no DLL
#    beside Windows' own;
# 4. brings the Linux module and plughost of build (the Linux build tools/dev.sh test
#    has just made) up to date, and configures build first when it is missing;
# 5. in a fresh wine prefix (headless): plughost info and render on both
#    modules must agree (parameters, JSON numbers, WAV samples; see
#    tools/wincompare/compare.py), and ctest runs the Windows tests;
# 6. against a private Xvfb (a display only for that step): plughost.exe editor
#    opens the editor at 1x and at content scale 1.5, captured from the X side
#    (tools/wincompare/xcapture.py), and the pictures must match the Linux ones;
#    the editor's window tests (WinEditor.*) run there too, and the DPI test once
#    more with the prefix's DPI at 144.
# Exits non-zero when any step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
START=$SECONDS
JOBS=$(nproc)

source tools/packages.sh

say() { printf '== %s (%ds)\n' "$*" $((SECONDS - START)); }

TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
WIN=$ROOT/build-win
HOST=$ROOT/build
GTEST=$WIN/_googletest

build_googletest() {
  # Debian packages GoogleTest's sources, not MinGW libraries: build them once.
  if [ ! -f "$GTEST/install/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$GTEST/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_STANDARD=20 -DCMAKE_INSTALL_PREFIX="$GTEST/install" >/dev/null
    cmake --build "$GTEST/build" --parallel "$JOBS" >/dev/null
    cmake --install "$GTEST/build" >/dev/null
  fi
}

build_windows() {
  cmake -S . -B "$WIN" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DGTest_DIR="$GTEST/install/lib/cmake/GTest" \
    -DULVANTO_EDITOR=ON -DULVANTO_TESTS=ON -DULVANTO_BENCH=OFF >/dev/null
  # The module, the host tool and every test executable; nothing else.
  local tests
  mapfile -t tests < <(cmake --build "$WIN" --target help | sed -n 's/^\([A-Za-z0-9_]*_test_[A-Za-z0-9_]*\): .*/\1/p')
  cmake --build "$WIN" --parallel "$JOBS" --target Ulvanto plughost "${tests[@]}"
}

# Windows' own DLLs only: no MinGW runtime (libstdc++, libgcc, winpthread).
check_imports() {
  local file=$1 dlls bad=""
  dlls=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z')
  for d in $dlls; do
    case "$d" in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | \
        winhttp.dll | crypt32.dll | ws2_32.dll | msvcrt.dll | ucrtbase.dll | opengl32.dll | comdlg32.dll | \
        shlwapi.dll | api-ms-win-*.dll) ;;
      *) bad="$bad $d" ;;
    esac
  done
  if [ -n "$bad" ]; then
    echo "$(basename "$file") needs DLLs that are not Windows' own:$bad" >&2
    return 1
  fi
  echo "$(basename "$file") imports: $(tr '\n' ' ' <<<"$dlls")"
}

check_module() {
  local dll=$WIN/Ulvanto.vst3/Contents/x86_64-win/Ulvanto.vst3
  local exports
  exports=$(x86_64-w64-mingw32-objdump -p "$dll" |
    awk '/^\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^\t\[/{print $NF; next} {on=0}' | sort | tr '\n' ' ')
  if [ "$exports" != "ExitDll GetPluginFactory InitDll " ]; then
    echo "Ulvanto.vst3 exports '$exports', not exactly GetPluginFactory, InitDll and ExitDll" >&2
    return 1
  fi
  echo "Ulvanto.vst3 exports: $exports"
  check_imports "$dll"
  check_imports "$WIN/tools/plughost.exe"
}

build_linux_host() {
  [ -f "$HOST/CMakeCache.txt" ] || cmake -S . -B "$HOST" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$HOST" --parallel "$JOBS" --target Ulvanto plughost
}

PREFIX=""
OUT=""
XVFB_PID=""
cleanup() {
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
  if [ -n "$PREFIX" ]; then
    WINEPREFIX=$PREFIX wineserver -k 2>/dev/null || true
    rm -rf "$PREFIX"
  fi
  [ -z "$OUT" ] || rm -rf "$OUT"
}
trap cleanup EXIT

start_wine() {
  PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/ulvanto-wine-XXXXXX")
  export WINEPREFIX=$PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  # One server for every run below, instead of one per process.
  wineserver -p
  wineboot -i >/dev/null 2>&1
}

# The prefix's display DPI: wine reads LogPixels when its server starts. Windows
# open after a restart only when its first process had the display.
set_dpi() {
  local key
  for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
    wine reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  done
  wineserver -k || true
  wineserver -w
  wineserver -p >/dev/null 2>&1 </dev/null
  # The first process starts wine's own services, which would hold a caller's output open.
  wineboot >/dev/null 2>&1 </dev/null
}

# A wine process that fails to start on a loaded machine fails the step with nothing
# printed; what failed is shown and run once more, so a real failure still fails.
wine_twice() {
  local out=$1; shift
  local rc=0
  wine "$@" >"$out" 2>"$out.err" || rc=$?
  if [ $rc -ne 0 ]; then
    echo "wine $(basename "$1") ${2:-}: exit $rc, once more; it printed:" >&2
    cat "$out.err" >&2
    rc=0
    wine "$@" >"$out" || rc=$?
  fi
  return $rc
}

compare_outputs() {
  OUT=$(mktemp -d "${TMPDIR:-/tmp}/ulvanto-compare-XXXXXX")
  local cmp=(python3 "$ROOT/tools/wincompare/compare.py")
  local failed=0
  wine_twice "$OUT/win-info.json" "$WIN/tools/plughost.exe" info "$WIN/Ulvanto.vst3" || failed=1
  "$HOST/tools/plughost" info "$HOST/Ulvanto.vst3" >"$OUT/linux-info.json"
  "${cmp[@]}" json "$OUT/win-info.json" "$OUT/linux-info.json" || failed=1
  # name|render arguments separated by ";" (the built-in demo, a few settings)
  local cases=(
    "defaults|--demo;3"
    "truepeak|--demo;3;--set;Limiter True Peak=on;--set;Amount=160;--set;Gain=4"
    "mono-hq|--demo;2;--channels;1;--set;Limiter Hi-Quality=on;--set;EQ Low=5;--set;EQ High=-3;--set;Level Match=on"
    "float32|--demo;2;--float32;--rate;44100;--block;100;--set;Width Active=off;--set;Limiter Threshold=-9"
    "nolimiter|--demo;2;--block;1024;--set;Limiter Active=off;--set;Amount=200;--set;EQ Mid=6"
  )
  local c name args
  for c in "${cases[@]}"; do
    name=${c%%|*}
    IFS=';' read -ra args <<<"${c#*|}"
    if ! wine_twice "$OUT/win-$name.json" "$WIN/tools/plughost.exe" render "$WIN/Ulvanto.vst3" "${args[@]}" \
      --out "$OUT/win-$name.wav"; then
      echo "plughost.exe render $name failed" >&2
      failed=1
      continue
    fi
    "$HOST/tools/plughost" render "$HOST/Ulvanto.vst3" "${args[@]}" --out "$OUT/linux-$name.wav" \
      >"$OUT/linux-$name.json"
    "${cmp[@]}" json "$OUT/win-$name.json" "$OUT/linux-$name.json" || failed=1
    "${cmp[@]}" wav "$OUT/win-$name.wav" "$OUT/linux-$name.wav" || failed=1
  done
  return $failed
}

# The editor under wine, drawn with WGL into the host's window: wine keeps a child
# window's GL drawable in an X window its GDI does not read, so the picture is taken
# from the X side while plughost.exe runs (its own capture is for Windows proper).
compare_editor() {
  local fdfile="$OUT/xvfb-display" failed=0
  Xvfb -displayfd 3 -screen 0 2560x1440x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  XVFB_PID=$!
  local i
  for i in $(seq 50); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  local display=":$(cat "$fdfile")"
  # Wine's monitors (and so the work area the editor fits into) are those of the display
  # its server's first process had: restart it on this one, at the default 96 DPI.
  DISPLAY=$display set_dpi 96
  # name|width|height|scale
  local c name w h scale
  for c in "1x|880|382|1" "1.5x|1320|573|1.5"; do
    IFS='|' read -r name w h scale <<<"$c"
    DISPLAY=$display "$HOST/tools/plughost" editor "$HOST/Ulvanto.vst3" --scale "$scale" --seconds 1 \
      --screenshot "$OUT/linux-editor-$name.png" >/dev/null
    DISPLAY=$display wine "$WIN/tools/plughost.exe" editor "$WIN/Ulvanto.vst3" --scale "$scale" --seconds 6 \
      --screenshot "$OUT/win-editor-gdi-$name.png" >"$OUT/win-editor-$name.json" &
    local pid=$!
    DISPLAY=$display python3 "$ROOT/tools/wincompare/xcapture.py" "$w" "$h" "$OUT/win-editor-$name.png" 30 || failed=1
    if ! wait "$pid"; then
      echo "plughost.exe editor at $name failed" >&2
      failed=1
    fi
    [ "$failed" -ne 0 ] ||
      python3 "$ROOT/tools/wincompare/compare.py" png "$OUT/win-editor-$name.png" "$OUT/linux-editor-$name.png" ||
      failed=1
    if [ -n "${ULVANTO_KEEP_SHOTS:-}" ]; then
      mkdir -p "$ULVANTO_KEEP_SHOTS" && cp "$OUT"/*-editor-"$name".png "$ULVANTO_KEEP_SHOTS"/
    fi
  done
  # The editor's window tests need the display too.
  DISPLAY=$display ctest --test-dir "$WIN" --output-on-failure --timeout 120 -R '^WinEditor\.' || failed=1
  # At 144 DPI the screen scale is 1.5 where wine has GetDpiForWindow (the test
  # skips where it has not), and the host's content scale still wins.
  DISPLAY=$display set_dpi 144
  DISPLAY=$display ULVANTO_EXPECT_DPI=144 ctest --test-dir "$WIN" --output-on-failure --timeout 120 \
    -R '^WinEditor\.TheScreenScaleFollows' || failed=1
  set_dpi 96
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=""
  return $failed
}

run_tests() {
  # The test executables run through wine (the toolchain's emulator). On a loaded
  # machine wine now and then fails to start one (it fails at once, printing nothing):
  # a failed test runs once more, so only one that fails twice fails the step.
  ctest --test-dir "$WIN" --output-on-failure --parallel "$JOBS" --timeout 120 --repeat until-pass:2 \
    -E '^WinEditor\.'
}

say "packages"
install_packages "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
say "GoogleTest for MinGW"
build_googletest
say "Windows build (build-win)"
build_windows
say "module exports and imports"
check_module
say "Linux module and plughost (build)"
build_linux_host
say "wine prefix"
start_wine
say "plughost info and render: Windows against Linux"
compare_outputs
say "editor under wine against a private Xvfb: Windows against Linux"
compare_editor
say "tests under wine"
run_tests
say "Windows build checked"

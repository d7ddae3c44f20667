#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian machine (run as root, or with sudo).
#   bash tools/dev.sh demo   install, build, render the built-in demo through the bundle
#   bash tools/dev.sh test   install, build, run every test
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config python3 ca-certificates openssl
  juce-modules-source-data dpf-source python3-glad libstb-dev fonts-roboto-unhinted
  libcurl4-openssl-dev libsndfile1-dev libebur128-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxsimd-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libgl-dev libgl1-mesa-dri xvfb xauth
  libfontconfig-dev fonts-noto-core fonts-noto-cjk
  clang-22 libclang-rt-22-dev clang-format
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

configure() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

build() {
  local dir=$1; shift
  configure "$dir" "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}

run_ctest() {
  ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" --timeout 300 "${@:2}"
}

format_check() {
  # Our own sources only: the packages' headers and sources are never in the tree.
  git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}

sanitizer_tests() {
  # RealtimeSanitizer (clang): the audio entry point is marked non-blocking. Everything,
  # the editor included, is built here too, so clang's warnings are errors for all of it.
  CC=clang-22 CXX=clang++-22 configure build-rtsan -DULVANTO_SANITIZE=realtime -DULVANTO_BENCH=OFF
  cmake --build build-rtsan --parallel "$(nproc)"
  run_ctest build-rtsan -R 'RealtimeSanitizer'
  # AddressSanitizer and UndefinedBehaviorSanitizer over the whole suite.
  build build-asan -DULVANTO_SANITIZE=address,undefined -DULVANTO_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest build-asan
  # ThreadSanitizer over the tests that drive threads (with the editor: the state is
  # taken while it opens and closes).
  configure build-tsan -DULVANTO_SANITIZE=thread -DULVANTO_BENCH=OFF
  cmake --build build-tsan --parallel "$(nproc)" --target engine_test_threads
  TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -R 'Threads'
}

case "${1:-}" in
  demo)
    install_packages
    build build
    ./build/tools/plughost render build/Ulvanto.vst3 --demo 10 --out build/demo.wav
    ;;
  test)
    install_packages
    format_check
    build build
    run_ctest build
    sanitizer_tests
    # The Windows module, cross-built and checked under wine.
    bash tools/windows.sh
    ;;
  *)
    echo "usage: bash tools/dev.sh demo|test" >&2
    exit 2
    ;;
esac

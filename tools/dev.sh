#!/usr/bin/env bash
# Set-up, build and run for a fresh Debian machine (run as root, or with sudo).
#   bash tools/dev.sh demo   install, build, render the built-in demo through the bundle
#   bash tools/dev.sh test   install, build, run every test
set -euo pipefail
cd "$(dirname "$0")/.."

source tools/packages.sh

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
  # AddressSanitizer and UndefinedBehaviorSanitizer over the whole suite, with clang's
  # runtimes: GCC 12's leak checker walks the dynamic TLS of the GL driver's libraries
  # (LLVM, libelf) wrongly and dies at exit in some memory layouts, and its undefined-
  # behaviour set leaves out float-to-integer overflow.
  CC=clang-22 CXX=clang++-22 build build-asan -DULVANTO_SANITIZE=address,undefined -DULVANTO_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
    run_ctest build-asan
  # ThreadSanitizer over the tests that drive threads (with the editor: the state is
  # taken while it opens and closes).
  configure build-tsan -DULVANTO_SANITIZE=thread -DULVANTO_BENCH=OFF
  cmake --build build-tsan --parallel "$(nproc)" --target plugin_test_threads
  TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -R 'Threads'
}

case "${1:-}" in
  demo)
    install_packages "${PACKAGES[@]}"
    build build
    ./build/tools/plughost render build/Ulvanto.vst3 --demo 10 --out build/demo.wav
    ;;
  test)
    # The Windows step's too, so that the one apt-get run installs everything.
    install_packages "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    format_check
    build build
    run_ctest build
    # The plug-in without the editor, as ULVANTO_EDITOR=OFF builds it.
    build build-noeditor -DULVANTO_EDITOR=OFF -DULVANTO_BENCH=OFF
    run_ctest build-noeditor
    sanitizer_tests
    # The Windows module, cross-built and checked under wine against the Linux one of build.
    bash tools/windows.sh
    ;;
  *)
    echo "usage: bash tools/dev.sh demo|test" >&2
    exit 2
    ;;
esac

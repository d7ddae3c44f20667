# The Debian packages of the build and its checks, and their installer; sourced by
# tools/dev.sh and tools/windows.sh (run as root, or with sudo).

# The Linux build, its tests, benchmarks and sanitizer builds, and the format check.
PACKAGES=(
  build-essential cmake ninja-build pkg-config python3 ca-certificates openssl
  juce-modules-source-data dpf-source python3-glad libstb-dev fonts-roboto-unhinted
  libcurl4-openssl-dev libsndfile1-dev libebur128-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxsimd-dev
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libgl-dev libgl1-mesa-dri xvfb xauth
  libfontconfig-dev fonts-noto-core fonts-noto-cjk
  clang-22 libclang-rt-22-dev clang-format
)

# The Windows module's cross build (GoogleTest from its sources) and its checks under wine.
WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 wine wine64 googletest
)

# Installs those of the given packages that are missing, in one apt-get run.
install_packages() {
  local missing=()
  for p in "$@"; do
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

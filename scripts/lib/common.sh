# Shared by the scripts in scripts/: the packages we need and the build.
# Sourced, not run.

set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"

PACKAGES=(
  cmake ninja-build g++ googletest libbenchmark-dev python3 util-linux
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine64 xvfb xdotool socat imagemagick
)

# Installs what is missing, quietly; does nothing when all is there.
ensure_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  local log
  log=$(mktemp)
  if ! { "${sudo[@]}" apt-get update -qq &&
         DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
       >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "Package installation failed." >&2
    return 1
  fi
  rm -f "$log"
}

# Configures each preset once (by default native, win64 and win32), then
# builds incrementally.
build_all() {
  local presets=("$@") preset
  [ ${#presets[@]} -gt 0 ] || presets=(native win64 win32)
  for preset in "${presets[@]}"; do
    if [ ! -f "build/$preset/CMakeCache.txt" ]; then
      cmake --preset "$preset" >/dev/null
    fi
    local log status=0
    log=$(mktemp)
    cmake --build --preset "$preset" >"$log" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
      cat "$log" >&2
      rm -f "$log"
      echo "Build of preset $preset failed." >&2
      return 1
    fi
    rm -f "$log"
    echo "Built preset $preset."
  done
}

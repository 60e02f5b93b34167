# Shared by the scripts in scripts/: the packages we need and the build.
# Sourced, not run.

set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"

PACKAGES=(
  cmake ninja-build g++ googletest libbenchmark-dev python3 util-linux
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  wine64 xvfb xdotool socat imagemagick
  clang libclang-rt-dev
  nsis
  # The i686 smoke: Wine's 32-bit half, run through qemu (this kernel runs no
  # 32-bit code itself). Installing wine32 brings some amd64 libraries
  # (libc6...) up to the version of their i386 twins.
  qemu-user-static wine32:i386
)

# The programs' sources use fixed-width integer types only: `long` is 64
# bits where the tests and fuzzers run and 32 on Windows, so a value that
# fits in one may not fit in the other. Fails, naming the lines, when a
# source of either program or of the code they share uses it (comments
# aside).
check_no_long_in_products() {
  local f found=0
  while IFS= read -r f; do
    if sed 's://.*$::' "$f" | grep -nw long | sed "s|^|$f:|" >&2; then found=1; fi
  done < <(git ls-files -- paiement tallyport terminal-driver components common | grep -E '\.(cpp|h)$')
  if [ $found -ne 0 ]; then
    echo "The programs use fixed-width integer types only (std::int32_t, std::int64_t...), not long." >&2
    return 1
  fi
  echo "No long in the programs' sources."
}

# Runs each fuzz target over its seed corpus, then for a few seconds from it:
# a parser that breaks stops the tests. Findings go to build/fuzz/regression/.
fuzz_regression() {
  local seconds=${1:-7} source name status=0 out=build/fuzz/regression
  mkdir -p "$out"
  for source in tests/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    local target="build/native-fuzz/tests/fuzz/${name}_fuzz" scratch options=()
    scratch=$(mktemp -d)
    [ -f "tests/fuzz/$name.dict" ] && options+=(-dict="tests/fuzz/$name.dict")
    if "$target" -runs=0 "tests/fuzz/corpus/$name" >"$out/$name.seeds.log" 2>&1 &&
       "$target" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$out/$name-" \
         "$scratch" "tests/fuzz/corpus/$name" >"$out/$name.log" 2>&1; then
      echo "Fuzz regression $name: passed"
    else
      echo "Fuzz regression $name: FAILED (see $out/$name.seeds.log, $out/$name.log, $out/$name-*)" >&2
      status=1
    fi
    rm -rf "$scratch"
  done
  return $status
}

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
  if ! { { dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386; } &&
         "${sudo[@]}" apt-get update -qq &&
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

# Configures a preset once, then builds only the given targets of it.
build_targets() {
  local preset=$1 log status=0
  shift
  if [ ! -f "build/$preset/CMakeCache.txt" ]; then
    cmake --preset "$preset" >/dev/null
  fi
  log=$(mktemp)
  cmake --build "build/$preset" --target "$@" >"$log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    cat "$log" >&2
    rm -f "$log"
    echo "Build of $* ($preset) failed." >&2
    return 1
  fi
  rm -f "$log"
}

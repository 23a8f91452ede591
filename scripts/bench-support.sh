# What the mesh benchmark scripts share, sourced from the checkout's root.

# Installs the Debian packages named (the caller names only those missing), asking sudo when not
# root.
bench_install() {
  [ $# -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "$@"
}

# A Release build of dizerivuz-snapshot in the folder given.
bench_build_snapshot() {
  cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release -DDIZERIVUZ_BUILD_TESTS=OFF -DDIZERIVUZ_BUILD_BENCH=ON >/dev/null
  cmake --build "$1" --target dizerivuz-snapshot --parallel "$(nproc)" >/dev/null
}

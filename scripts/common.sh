# Shared by the scripts: paths and the compiler cache.
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$repo"
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
export CCACHE_COMPILERCHECK=content
jobs="$(nproc)"

configure_and_build() {
  # configure_and_build <build dir> [cmake options...]
  local dir="$1"; shift
  cmake -S "$repo" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

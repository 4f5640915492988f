# Sourced by every script: where the caches live and how builds share them.
# Interpreter builds, ccache and the fuzz corpus live outside the checkout,
# so a fresh clone (in any folder) reuses them.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE=${KESTRUNE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrune}
JOBS=$(nproc 2>/dev/null || echo 2)
export CCACHE_DIR=${CCACHE_DIR:-$CACHE/ccache}
# Paths inside the checkout hash relative to it, and the build folder is not
# hashed: the same source with the same flags is compiled once, whichever
# build folder or clone asks for it.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

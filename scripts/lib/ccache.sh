# Sourced by the scripts that build (with $here set to the clone): lets the compiler cache
# serve this clone wherever it lies. ccache keeps its cache outside the clone, where its
# own configuration puts it, so it survives between runs; paths inside the clone are
# hashed relative to the clone and the build folder is left out of the hash, so a fresh
# clone elsewhere, and each of its build trees, finds what an earlier one compiled.
# Settings already made in the environment win.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$here}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
fi
# Qt's resource compiler writes each file's modification time into the code it generates,
# and a fresh checkout gives every file a new one: a fixed time lets those objects come
# from the cache too. Nothing in the programs reads a resource's time.
export QT_RCC_SOURCE_DATE_OVERRIDE=${QT_RCC_SOURCE_DATE_OVERRIDE:-1}

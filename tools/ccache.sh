# Sourced by tools/setup, tools/fuzz and tools/check after they set $here to the checkout: fills the
# array `launcher` with the cmake option that compiles through ccache when ccache is installed, and
# leaves it empty otherwise. The option is kept in the build folder's CMakeCache.txt, so a build by
# hand there (cmake --build build) goes through ccache too.
#
# ccache keeps its default cache (~/.cache/ccache), shared by every checkout on the machine: with
# CCACHE_BASEDIR at the checkout, ccache hashes the paths under it as relative paths, and with
# CCACHE_NOHASHDIR it leaves the build folder out of the hash of a -g compile, so a fresh clone in
# another folder finds the objects of the last one. (Its debug information then names the build
# folder of the clone that compiled it first.)
#
# CCACHE_DEPEND has ccache read the compiler's dependency file (-MD, which every CMake build here
# writes) instead of running the preprocessor once more for each compile: a cold build takes some
# 6 % less time. A second clone still finds the objects, through the same manifests.
# shellcheck shell=bash
# shellcheck disable=SC2034 # used by the scripts that source this
launcher=()
if command -v ccache >/dev/null; then
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$here;CCACHE_NOHASHDIR=1;CCACHE_DEPEND=1;ccache")
fi

#!/usr/bin/env bash
# Whether the page's tests run is decided when ctest runs, not when the
# build directory was configured: the tests that the build directory's
# include file adds, listed by ctest with emcmake hidden from PATH (a folder
# of links to every other command), are the one skipped test that names
# emscripten, whatever was installed at the configure. ctest lists them in a
# folder of its own, so that the run it is part of keeps its logs.
#     decided_at_run_test.sh <ctest> <build>/tests/web/page_test_paths.cmake
set -euo pipefail
shopt -s nullglob
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin="$scratch/bin"
mkdir "$bin"
echo "include([==[$2]==])" >"$scratch/CTestTestfile.cmake"
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
    for tool in "$dir"/*; do
        name=${tool##*/}
        [ "$name" = emcmake ] || [ -e "$bin/$name" ] || ln -s "$tool" "$bin/$name"
    done
done
listing=$(PATH="$bin" "$1" --test-dir "$scratch" -N)
if ! grep -q ": Web (not run, needs: apt-get install emscripten" <<<"$listing"; then
    printf 'without emcmake on PATH, ctest lists:\n%s\n' "$listing"
    exit 1
fi

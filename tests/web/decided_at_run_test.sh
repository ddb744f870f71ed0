#!/usr/bin/env bash
# Whether the page's tests run is decided when ctest runs, not when the
# build directory was configured: its own listing, with emcmake hidden from
# PATH (a folder of links to every other command), holds the one skipped test
# that names emscripten, whatever was installed at the configure.
#     decided_at_run_test.sh <ctest> <build directory>
set -euo pipefail
shopt -s nullglob
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
    for tool in "$dir"/*; do
        name=${tool##*/}
        [ "$name" = emcmake ] || [ -e "$bin/$name" ] || ln -s "$tool" "$bin/$name"
    done
done
listing=$(PATH="$bin" "$1" --test-dir "$2" -N -R '^Web')
if ! grep -q ": Web (not run, needs: apt-get install emscripten" <<<"$listing"; then
    printf 'without emcmake on PATH, ctest lists:\n%s\n' "$listing"
    exit 1
fi

#!/usr/bin/env bash
# The build folder a copied or moved checkout brings along is removed and its
# options kept; one made here, reached through a symbolic link too, stays.
set -euo pipefail
. "$(dirname "$0")/../lib/build-folder.bash"
top="$(mktemp -d)"
trap 'rm -rf "$top"' EXIT
fail() { echo "$*"; exit 1; }
cache() {  # cache FOLDER-MADE-IN SOURCE-FOLDER
  mkdir -p "$top/a/build"
  printf '%s\n' "CMAKE_CACHEFILE_DIR:INTERNAL=$1" "CMAKE_HOME_DIRECTORY:INTERNAL=$2" \
    "WARNINGS_AS_ERRORS:BOOL=ON" "CMAKE_BUILD_TYPE:STRING=" "BUILD_TESTING:BOOL=OFF" >"$top/a/build/CMakeCache.txt"
}

cache "$top/a/build" "$top/a"
ln -s "$top/a" "$top/link"
for here in "$top/a" "$top/link"; do
  said="$(fresh_build_folder_if_moved "$here")"
  [ -z "$said" ] && [ -f "$top/a/build/CMakeCache.txt" ] || fail "a build folder made here was removed: $said"
done

for made in "$top/old/build $top/old" "$top/a/build $top/old" "$top/old/build $top/a"; do
  # shellcheck disable=SC2086
  cache $made
  said="$(fresh_build_folder_if_moved "$top/a")"
  [ ! -e "$top/a/build" ] || fail "a build folder made in ${made%% *} was kept"
  [[ "$said" == "== build/ was made for the checkout in ${made##* }: building afresh here"* ]] || fail "said: $said"
done

cache "$top/old/build" "$top/old"
fresh_build_folder_if_moved "$top/a" >/dev/null
[ "${build_options[*]}" = "-DWARNINGS_AS_ERRORS:BOOL=ON -DBUILD_TESTING:BOOL=OFF" ] ||
  fail "options kept: ${build_options[*]}"

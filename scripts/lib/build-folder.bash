# Sourced by scripts/build and scripts/run.
#
# CMake refuses a build folder configured in another place, which is what a
# copied or moved checkout brings along. Such a folder is removed and the
# build starts afresh (the compiler cache keeps that short), with the options
# the old one was configured with. Sets build_options to those options.

same_folder() {
  [ -n "$1" ] && [ -d "$1" ] && [ "$(cd "$1" && pwd -P)" = "$(cd "$2" && pwd -P)" ]
}

fresh_build_folder_if_moved() {
  local top="$1" cache="$1/build/CMakeCache.txt" made_in source_was
  build_options=()
  [ -f "$cache" ] || return 0
  made_in="$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")"
  source_was="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")"
  if same_folder "$made_in" "$top/build" && same_folder "$source_was" "$top"; then return 0; fi
  local line
  while IFS= read -r line; do
    [ -n "${line#*=}" ] && build_options+=("-D$line")
  done < <(grep -E '^(CMAKE_BUILD_TYPE|WARNINGS_AS_ERRORS|BUILD_TESTING|BUILD_BENCHMARKS):[A-Z]+=' "$cache" || true)
  printf '== build/ was made for the checkout in %s: building afresh here (the compiler cache keeps it short)\n' \
    "${source_was:-another folder}"
  rm -rf "$top/build"
}

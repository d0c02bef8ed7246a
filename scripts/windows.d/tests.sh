# The Windows tests, under Wine on the build machine: the Qt Test suite of
# the cross build (the tests that need no PostgreSQL server), then the real
# quillmere.exe of the zip under a virtual X server (smoke.sh). Sourced by
# scripts/windows after win_build all and win_pack.

win_tests() {
  local rc=0
  echo "windows: the Qt Test suite under Wine" >&2
  (cd "$WIN_BUILD" && ctest --output-on-failure -j "${QM_WIN_JOBS:-2}" -E '^layers') || rc=1
  echo "windows: the program of the zip under Wine" >&2
  "$HERE/smoke.sh" "$WIN_OUT/Quillmere-win64.zip" || rc=1
  return $rc
}

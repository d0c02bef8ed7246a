# The Windows programs, cross-built against the kit into build-win64/, and
# the zip an office unpacks. Sourced by scripts/windows (root, HERE, KIT).

WIN_OUT="$root/build-win64"
WIN_BUILD="$WIN_OUT/cmake"
WIN_PROGRAMS=(quillmere quillmere-initdb quillmere-data quillmere-bench)

# Builds the programs (and, with "all", the tests as well).
win_build() {
  local what=${1:-programs}
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
  fi
  mkdir -p "$WIN_OUT"
  local log="$WIN_OUT/build.log"
  local targets=(--target "${WIN_PROGRAMS[@]}")
  [ "$what" = all ] && targets=()
  if ! cmake -S "$root" -B "$WIN_BUILD" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$HERE/toolchain.cmake" \
         -DCMAKE_BUILD_TYPE=Release -DQM_WERROR=ON "${launcher[@]}" >"$log" 2>&1 ||
     ! nice cmake --build "$WIN_BUILD" -j "${QM_WIN_JOBS:-2}" "${targets[@]}" >>"$log" 2>&1; then
    grep -E 'error|Error|FAILED' "$log" | head -n 40 >&2 || tail -n 40 "$log" >&2
    echo "windows: the build failed; the whole log is in $log" >&2
    return 1
  fi
}

# The DLLs a program or DLL loads that are not Windows' own, found in the
# kit and in MinGW's runtime, and theirs in turn.
WIN_DLL_DIRS=()
win_dll_dirs() {
  WIN_DLL_DIRS=("$KIT/prefix/bin"
    "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
    "$(dirname "$(x86_64-w64-mingw32-gcc-posix -print-file-name=libwinpthread-1.dll)")")
}
win_copy_dlls() {
  local dest=$1; shift
  local queue=("$@") f name d
  while [ ${#queue[@]} -gt 0 ]; do
    f=${queue[0]}; queue=("${queue[@]:1}")
    for name in $(x86_64-w64-mingw32-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'); do
      [ -f "$dest/$name" ] && continue
      for d in "${WIN_DLL_DIRS[@]}"; do
        if [ -f "$d/$name" ]; then
          cp "$d/$name" "$dest/$name"
          queue+=("$dest/$name")
          break
        fi
      done
    done
  done
}

# build-win64/Quillmere-win64.zip: a folder "Quillmere" with the programs,
# their DLLs, Qt's plugins and Chinese translations, a Chinese face for a
# desktop without 宋体, a fresh DB_Files\ (the first account admin/admin)
# and BDE_Drivers\ with the engine settings.
win_pack() {
  local stage="$WIN_OUT/Quillmere" zip="$WIN_OUT/Quillmere-win64.zip" p
  rm -rf "$stage" "$zip"
  mkdir -p "$stage"/{plugins/platforms,plugins/styles,plugins/printsupport,plugins/imageformats,translations,fonts,BDE_Drivers}
  win_dll_dirs
  for p in "${WIN_PROGRAMS[@]}"; do
    cp "$WIN_BUILD/bin/$p.exe" "$stage/"
  done
  local plugins="$KIT/prefix/plugins" f
  cp "$plugins/platforms/qwindows.dll" "$stage/plugins/platforms/"
  # Qt 6 prints on Windows from Qt6PrintSupport.dll itself; a kit with a
  # print plugin ships it too.
  cp "$plugins"/printsupport/*.dll "$stage/plugins/printsupport/" 2>/dev/null || rmdir "$stage/plugins/printsupport"
  cp "$plugins"/styles/*.dll "$stage/plugins/styles/" 2>/dev/null || rmdir "$stage/plugins/styles"
  for f in qjpeg qico qgif; do
    [ -f "$plugins/imageformats/$f.dll" ] && cp "$plugins/imageformats/$f.dll" "$stage/plugins/imageformats/"
  done
  win_copy_dlls "$stage" "$stage"/*.exe "$stage"/plugins/*/*.dll
  x86_64-w64-mingw32-strip --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/plugins/*/*.dll
  cat >"$stage/qt.conf" <<'QTCONF'
[Paths]
Prefix = .
Plugins = plugins
Translations = translations
QTCONF
  cp /usr/share/qt6/translations/qt_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_CN.qm "$stage/translations/"
  cp /usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc "$stage/fonts/"
  cp "$root/assets/IDAPI32.CFG" "$stage/BDE_Drivers/"
  # A fresh data directory: the build machine's quillmere-initdb where the
  # Linux build has one, else the Windows one under Wine.
  if [ -x "$root/build/bin/quillmere-initdb" ]; then
    "$root/build/bin/quillmere-initdb" "$stage/DB_Files" >/dev/null
  else
    (cd "$stage" && "$HERE/wine-run" ./quillmere-initdb.exe DB_Files) >/dev/null
  fi
  (cd "$WIN_OUT" && zip -q -r -9 "$zip" Quillmere)
  echo "windows: $zip ($(du -h "$zip" | cut -f1))" >&2
}

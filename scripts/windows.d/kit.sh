# Makes the Windows kit: the libraries the program is built against, each
# cross-built from Debian's own source package with MinGW-w64 and installed
# into "$KIT/prefix". Sourced by scripts/windows, which sets KIT and HERE.
#
# A component is built once: its stamp (stamps/NAME) says it is installed,
# and only a missing one is built again. Sources and builds stay in the
# kit's scratch folders (src/, build/); logs/NAME.log keeps each build's
# output, logs/NAME.time its wall and CPU time.

TRIPLE=x86_64-w64-mingw32
PREFIX="$KIT/prefix"
JOBS=${QM_WIN_JOBS:-2}
TOOLCHAIN="$HERE/toolchain.cmake"
export CC=$TRIPLE-gcc-posix CXX=$TRIPLE-g++-posix AR=$TRIPLE-ar RANLIB=$TRIPLE-ranlib \
       STRIP=$TRIPLE-strip WINDRES=$TRIPLE-windres RC=$TRIPLE-windres DLLTOOL=$TRIPLE-dlltool
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig" PKG_CONFIG_PATH=

kit_say() { echo "windows: $*" >&2; }

# Fetches NAME's Debian source package into src/NAME (once) and unpacks it
# afresh into src/NAME/tree with Debian's patches applied. The security
# archive may list a version whose source it does not serve: then the other
# versions apt knows are tried, newest first.
kit_source() {
  local name=$1 dir="$KIT/src/$1"
  mkdir -p "$dir"
  if ! ls "$dir"/*.dsc >/dev/null 2>&1; then
    if ! (cd "$dir" && apt-get source -qq --download-only "$name") >/dev/null 2>&1; then
      local v
      for v in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -Vr -u); do
        (cd "$dir" && apt-get source -qq --download-only "$name=$v") >/dev/null 2>&1 && break
      done
    fi
  fi
  local dsc
  dsc=$(ls "$dir"/*.dsc 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$dsc" ]; then
    kit_say "could not fetch the source package $name (apt-get source $name)"
    return 1
  fi
  rm -rf "$dir/tree"
  dpkg-source -x "$dsc" "$dir/tree" >/dev/null
}

# Runs kit_build_NAME unless its stamp is there; its output goes to the log.
kit_component() {
  local name=$1
  [ -f "$KIT/stamps/$name" ] && return 0
  mkdir -p "$KIT/logs" "$KIT/stamps" "$KIT/build" "$PREFIX/bin" "$PREFIX/lib/pkgconfig" "$PREFIX/include"
  kit_say "building $name for Windows (log: $KIT/logs/$name.log)"
  local rc=0 TIMEFORMAT='wall %0Rs, cpu %0Us user + %0Ss system'
  # A bash of its own, so that the first failing step ends the build
  # whatever the caller's errexit state.
  { time KIT="$KIT" HERE="$HERE" bash -euo pipefail -c '. "$HERE/kit.sh"; "kit_build_$1"' _ "$name" \
      >"$KIT/logs/$name.log" 2>&1 || rc=$?; } 2>"$KIT/logs/$name.time"
  if [ $rc -ne 0 ]; then
    tail -n 30 "$KIT/logs/$name.log" >&2
    kit_say "building $name failed; the whole log is in $KIT/logs/$name.log"
    return 1
  fi
  kit_say "$name: $(cat "$KIT/logs/$name.time")"
  touch "$KIT/stamps/$name"
}

kit_build_zlib() {
  kit_source zlib
  local t="$KIT/src/zlib/tree" b="$KIT/build/zlib" f
  # Debian's zlib source has no Windows makefiles: the library's files are
  # compiled into zlib1.dll directly.
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    $CC -O2 -I"$t" -c "$t/$f.c" -o "$f.o"
  done
  $CC -shared -o zlib1.dll ./*.o -Wl,--export-all-symbols -Wl,--out-implib,libz.dll.a
  cp zlib1.dll "$PREFIX/bin/"
  cp libz.dll.a "$PREFIX/lib/"
  cp "$t/zlib.h" "$t/zconf.h" "$PREFIX/include/"
  # minizip, as Debian ships it (its headers under include/minizip).
  local b="$KIT/build/minizip"
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  local m="$t/contrib/minizip"
  $CC -O2 -I"$PREFIX/include" -c "$m/ioapi.c" "$m/zip.c" "$m/unzip.c" "$m/iowin32.c" "$m/mztools.c"
  $CC -shared -o libminizip-1.dll ioapi.o zip.o unzip.o iowin32.o mztools.o \
    -Wl,--out-implib,libminizip.dll.a -L"$PREFIX/lib" -lz
  cp libminizip-1.dll "$PREFIX/bin/"
  cp libminizip.dll.a "$PREFIX/lib/"
  mkdir -p "$PREFIX/include/minizip"
  cp "$m"/{ioapi.h,zip.h,unzip.h,iowin32.h,mztools.h,crypt.h} "$PREFIX/include/minizip/"
  cat >"$PREFIX/lib/pkgconfig/minizip.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: minizip
Description: Zip and unzip on zlib
Version: 1.2.13
Requires.private: zlib
Libs: -L\${libdir} -lminizip
Cflags: -I\${includedir}/minizip
EOF
  [ -f "$PREFIX/lib/pkgconfig/zlib.pc" ] || cat >"$PREFIX/lib/pkgconfig/zlib.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

kit_build_sqlite3() {
  kit_source sqlite3
  local b="$KIT/build/sqlite3"
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  # The amalgamation is made by the build machine's tools (tclsh), then
  # compiled with the options Debian's own library has.
  CC=gcc "$KIT/src/sqlite3/tree/configure" --disable-tcl >/dev/null
  make sqlite3.c
  $CC -O2 -fno-strict-aliasing -DSQLITE_API='__declspec(dllexport)' \
    -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3 \
    -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 \
    -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB \
    -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1 \
    -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5 -DSQLITE_THREADSAFE=1 -DSQLITE_MAX_SCHEMA_RETRY=25 \
    -DSQLITE_MAX_VARIABLE_NUMBER=250000 \
    -shared -o libsqlite3-0.dll sqlite3.c -Wl,--out-implib,libsqlite3.dll.a
  cp libsqlite3-0.dll "$PREFIX/bin/"
  cp libsqlite3.dll.a "$PREFIX/lib/"
  cp sqlite3.h sqlite3ext.h "$PREFIX/include/"
  cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: SQLite
Description: SQL database engine
Version: $(cat "$KIT/src/sqlite3/tree/VERSION")
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}

kit_build_libjpeg() {
  kit_source libjpeg-turbo
  local b="$KIT/build/libjpeg"
  rm -rf "$b"
  cmake -S "$KIT/src/libjpeg-turbo/tree" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF -DWITH_JPEG8=ON
  cmake --build "$b" -j"$JOBS"
  cmake --install "$b"
}

kit_build_freexl() {
  kit_source freexl
  local b="$KIT/build/freexl" t="$KIT/src/freexl/tree"
  rm -rf "$b" && mkdir -p "$b/iconv" && cd "$b"
  # MinGW has no iconv: libfreexl gets the few conversions it asks for from
  # Windows' code pages (windows.d/iconv), compiled into its DLL. Its one
  # source file is compiled directly, with the settings its Windows build
  # keeps (config-msvc.h), as its configure looks for GNU's libcharset.
  cp "$HERE/iconv/iconv.h" "$HERE/iconv/iconv.c" "$HERE/iconv/localcharset.h" iconv/
  cp "$t/config-msvc.h" config.h
  $CC -O2 -c iconv/iconv.c -o iconv/iconv.o
  $CC -O2 -DDLL_EXPORT -I. -I"$t/headers" -I"$b/iconv" -c "$t/src/freexl.c" -o freexl.o
  $CC -shared -o libfreexl-1.dll freexl.o iconv/iconv.o -Wl,--out-implib,libfreexl.dll.a
  cp libfreexl-1.dll "$PREFIX/bin/"
  cp libfreexl.dll.a "$PREFIX/lib/"
  cp "$t/headers/freexl.h" "$PREFIX/include/"
  cat >"$PREFIX/lib/pkgconfig/freexl.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: freexl
Description: Reading Excel .xls files
Version: 1.0.6
Libs: -L\${libdir} -lfreexl
Cflags: -I\${includedir}
EOF
}

kit_build_libxlsxwriter() {
  kit_source libxlsxwriter
  local b="$KIT/build/libxlsxwriter"
  rm -rf "$b"
  cmake -S "$KIT/src/libxlsxwriter/tree" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=ON \
    -DUSE_SYSTEM_MINIZIP=ON -DMINIZIP_INCLUDE_DIRS="$PREFIX/include/minizip" \
    -DMINIZIP_LIBRARIES="$PREFIX/lib/libminizip.dll.a" \
    -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.dll.a"
  cmake --build "$b" -j"$JOBS"
  cmake --install "$b"
  [ -f "$PREFIX/lib/pkgconfig/xlsxwriter.pc" ] || cat >"$PREFIX/lib/pkgconfig/xlsxwriter.pc" <<EOF
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: xlsxwriter
Description: Writing Excel .xlsx files
Version: 1.1.4
Requires.private: zlib minizip
Libs: -L\${libdir} -lxlsxwriter
Cflags: -I\${includedir}
EOF
}

# Only the client library: libpq without SSL (Debian has no OpenSSL for
# MinGW), GSSAPI or LDAP.
kit_build_libpq() {
  kit_source postgresql-15
  local b="$KIT/build/libpq"
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  "$KIT/src/postgresql-15/tree/configure" --host=$TRIPLE --prefix="$PREFIX" \
    --without-readline --without-zlib --without-icu --without-openssl --without-gssapi \
    --without-ldap --without-llvm --without-lz4 --without-zstd >/dev/null
  make -C src/include -j"$JOBS"
  make -C src/interfaces/libpq -j"$JOBS"
  make -C src/include install
  make -C src/interfaces/libpq install
}

# ICU: the tools that package its data run on the build machine, so a
# native build comes first; the data is cut to the converters the program
# uses (GBK and GB18030, and the GB2312 ones that name a subset of them)
# before it becomes icudt72.dll.
ICU_KEEP="cnvalias.icu windows-936-2000.cnv gb18030.cnv ibm-1383_P110-1999.cnv ibm-1386_P100-2001.cnv"
kit_build_icu() {
  kit_source icu
  local src="$KIT/src/icu/tree/source" nat="$KIT/build/icu-native" b="$KIT/build/icu"
  rm -rf "$nat" "$b"
  mkdir -p "$nat" "$b"
  (cd "$nat" && CC=gcc CXX=g++ CFLAGS=-O1 CXXFLAGS=-O1 "$src/configure" --disable-tests \
     --disable-samples --disable-extras --disable-icuio --disable-layoutex >/dev/null &&
   make -j"$JOBS")
  local dat
  dat=$(ls "$src"/data/in/icudt*l.dat)
  local all="$b/all.lst" drop="$b/drop.lst"
  LD_LIBRARY_PATH="$nat/lib" "$nat/bin/icupkg" -l "$dat" >"$all"
  grep -v -x -F "$(printf '%s\n' $ICU_KEEP)" "$all" >"$drop"
  # The package takes its name from the file's: the cut one is written under
  # the same name, in a folder of its own.
  mkdir -p "$b/cut"
  LD_LIBRARY_PATH="$nat/lib" "$nat/bin/icupkg" -r "$drop" "$dat" "$b/cut/$(basename "$dat")"
  cp "$b/cut/$(basename "$dat")" "$dat"
  cd "$b"
  "$src/configure" --host=$TRIPLE --prefix="$PREFIX" --with-cross-build="$nat" \
    --disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex \
    --disable-tools --with-data-packaging=library >/dev/null
  make -j"$JOBS"
  make install
  # Its DLLs go where the other libraries' are.
  local f
  for f in "$PREFIX"/lib/icu*.dll; do
    [ -e "$f" ] && mv "$f" "$PREFIX/bin/"
  done
  return 0
}

KIT_COMPONENTS=(icu qtbase zlib sqlite3 libjpeg freexl libxlsxwriter libpq)

kit_present() {
  local c
  for c in "${KIT_COMPONENTS[@]}"; do
    [ -f "$KIT/stamps/$c" ] || return 1
  done
}

kit_all() {
  kit_component icu
  kit_component qtbase
  kit_component zlib
  kit_component sqlite3
  kit_component libjpeg
  kit_component freexl
  kit_component libxlsxwriter
  kit_component libpq
}

# Qt's base modules for Windows, built with the build machine's Qt tools
# (moc, rcc, uic from qt6-base-dev-tools): Core, Gui, Widgets, PrintSupport
# and Test, the windows platform plugin, the bundled FreeType (the offscreen
# platform draws with it), ICU for the code page converters, no Direct2D.
# MinGW's headers pass the DirectWrite 3 check, but the font database that
# uses it is built only with Direct2D: without it, the platform plugin would
# name a class nobody built, so DirectWrite 3 goes too (GDI draws the text).
kit_build_qtbase() {
  kit_source qt6-base
  local t="$KIT/src/qt6-base/tree" b="$KIT/build/qtbase" p
  for p in "$HERE"/qtbase-*.patch; do
    [ -e "$p" ] && patch -d "$t" -p1 --forward <"$p"
  done
  rm -rf "$b" && mkdir -p "$b" && cd "$b"
  "$t/configure" -prefix "$PREFIX" -xplatform win32-g++ -qt-host-path /usr \
    -release -opensource -confirm-license -nomake examples -nomake tests \
    -no-opengl -no-dbus -no-direct2d -no-feature-directwrite3 -icu \
    -qt-freetype -qt-harfbuzz -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-doubleconversion \
    -no-feature-sql -no-feature-network -no-feature-concurrent -no-feature-vulkan \
    -- -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DICU_ROOT="$PREFIX"
  grep -E '^ *(ICU|FreeType|DirectWrite|Direct2D|Using system|PNG|JPEG)' config.summary || true
  nice cmake --build . --parallel "$JOBS"
  cmake --install .
}

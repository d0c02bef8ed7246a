# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread
# model, which std::thread and Qt need) against the kit that scripts/windows
# makes: the kit's prefix is searched for libraries, headers and CMake
# packages, and the build machine for programs (Qt's moc, rcc and uic).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QM_WIN_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QM_WIN_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QM_WIN_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QM_WIN_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${QM_WIN_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${QM_WIN_TRIPLE}-ranlib CACHE FILEPATH "")

# The kit: QM_WIN_KIT in the environment, else the default cache folder.
if(DEFINED ENV{QM_WIN_KIT} AND NOT "$ENV{QM_WIN_KIT}" STREQUAL "")
  set(QM_WIN_KIT "$ENV{QM_WIN_KIT}")
else()
  set(QM_WIN_KIT "$ENV{HOME}/.cache/quillmere-win64-kit")
endif()
set(QM_WIN_PREFIX "${QM_WIN_KIT}/prefix")

set(CMAKE_FIND_ROOT_PATH /usr/${QM_WIN_TRIPLE} "${QM_WIN_PREFIX}")
set(CMAKE_PREFIX_PATH "${QM_WIN_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The build machine's Qt (the same version) lends its tools: moc, rcc, uic.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config reads the kit's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${QM_WIN_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Tests and the programs run under Wine on the build machine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run")

# MinGW's GCC 12 takes QVariant's constructor, inlined where a vector of
# records grows, for a write past the vector's end (a false alarm of that
# compiler's inliner; the native GCC 12 build says nothing). Every other
# warning stays an error.
set(CMAKE_CXX_FLAGS_INIT "-Wno-stringop-overflow")

# The build machine's rcc packs resources with zstd where it can; the kit's
# QtCore has no zstd to unpack them.
set(CMAKE_AUTORCC_OPTIONS --no-zstd)

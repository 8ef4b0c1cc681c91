# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads), against the static
# prefix that scripts/windows-deps.sh builds. Pass that prefix as VRX_WINDOWS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VRX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VRX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VRX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VRX_MINGW_TRIPLE}-windres)

# The toolchain file is read again for every try_compile: keep the prefix in the environment.
if(VRX_WINDOWS_PREFIX)
    set(ENV{VRX_WINDOWS_PREFIX} "${VRX_WINDOWS_PREFIX}")
else()
    set(VRX_WINDOWS_PREFIX "$ENV{VRX_WINDOWS_PREFIX}")
endif()
if(NOT VRX_WINDOWS_PREFIX)
    message(FATAL_ERROR "Set VRX_WINDOWS_PREFIX to the prefix scripts/windows-deps.sh printed")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${VRX_MINGW_TRIPLE} ${VRX_WINDOWS_PREFIX})
set(CMAKE_PREFIX_PATH ${VRX_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see the prefix's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${VRX_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Qt's tools (moc, rcc, uic) run on the build machine: Debian's, the same release.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# ctest runs the cross-built tests through Wine, in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

# The Windows build: every program is one self-contained .exe that imports only DLLs that ship
# with Windows. The self-update replaces exactly one file, and a running program's DLLs cannot
# be replaced, so nothing of Qt, libcurl, libsodium, OpenSSL or the compiler's runtime may lie
# beside it.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
add_link_options(-static -static-libgcc -static-libstdc++)
# GNU ld takes half a minute for each program that links the static Qt; lld links the same
# objects in a second or two, and there are fifty such programs with the tests.
find_program(VRX_LLD NAMES ld.lld)
if(VRX_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# The prefix's libraries are static archives: their users need the static spelling of their
# headers and the system libraries they call.
target_compile_definitions(PkgConfig::SODIUM INTERFACE SODIUM_STATIC=1)
target_link_libraries(PkgConfig::SODIUM INTERFACE advapi32)
target_compile_definitions(PkgConfig::CURL INTERFACE CURL_STATICLIB)
target_link_libraries(PkgConfig::CURL INTERFACE ws2_32 bcrypt advapi32 crypt32)
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(OPENSSL_ROOT_DIR ${VRX_WINDOWS_PREFIX})

# A static Qt links the plugins an executable names. The windows platform plugin is the one
# players see; the offscreen one runs the launcher (and the tests) without a display.
function(vrx_static_plugins target)
    qt_import_plugins(${target}
        INCLUDE Qt6::QWindowsIntegrationPlugin Qt6::QOffscreenIntegrationPlugin)
    # Qt 6.4 built without Direct2D leaves the DirectWrite font database out of QtGui, while
    # the windows plugin still names it for "-platform windows:fontengine=directwrite", an
    # option the launcher never passes. That one path ends the program instead of linking
    # nothing at all.
    target_link_options(${target} PRIVATE
        -Wl,--defsym=_ZN31QWindowsDirectWriteFontDatabaseC1Ev=abort)
endfunction()

# A path of the build machine as a program under Wine spells it (drive Z: is the root).
function(vrx_wine_path out path)
    string(REPLACE "/" "\\\\" native "${path}")
    set(${out} "Z:${native}" PARENT_SCOPE)
endfunction()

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

# Each program carries the launcher's icon, its version (the project's) and an application
# manifest as resources, made here with Debian's tools: the icon from packaging/Launcher.svg at
# the sizes Explorer, the taskbar and their scaled views ask for, 256 as PNG.
enable_language(RC)
find_program(VRX_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VRX_ICOTOOL icotool REQUIRED)
set(VRX_RESOURCES ${CMAKE_BINARY_DIR}/resources)
set(VRX_ICON ${VRX_RESOURCES}/Launcher.ico)
set(VRX_ICON_SOURCE ${PROJECT_SOURCE_DIR}/packaging/Launcher.svg)
set(icon_commands)
set(icon_pictures)
foreach(size 16 20 24 32 40 48 64 256)
    set(picture ${VRX_RESOURCES}/icon-${size}.png)
    list(APPEND icon_commands
        COMMAND ${VRX_RSVG_CONVERT} -w ${size} -h ${size} -o ${picture} ${VRX_ICON_SOURCE})
    if(size EQUAL 256)
        list(APPEND icon_pictures --raw=${picture})
    else()
        list(APPEND icon_pictures ${picture})
    endif()
endforeach()
add_custom_command(OUTPUT ${VRX_ICON}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VRX_RESOURCES}
    ${icon_commands}
    COMMAND ${VRX_ICOTOOL} -c -o ${VRX_ICON} ${icon_pictures}
    DEPENDS ${VRX_ICON_SOURCE}
    COMMENT "Making Launcher.ico from Launcher.svg"
    VERBATIM)
add_custom_target(vrx_icon DEPENDS ${VRX_ICON})

function(vrx_windows_resources target description)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
        set(name ${target})
    endif()
    set(VRX_RC_NAME ${name})
    set(VRX_RC_FILE ${name}.exe)
    set(VRX_RC_DESCRIPTION "${description}")
    set(VRX_RC_IDENTITY "VRX.${name}")
    set(VRX_RC_ICON ${VRX_ICON})
    set(VRX_RC_MANIFEST ${VRX_RESOURCES}/${name}.manifest)
    set(version ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH})
    if(PROJECT_VERSION_TWEAK STREQUAL "")
        list(APPEND version 0)
    else()
        list(APPEND version ${PROJECT_VERSION_TWEAK})
    endif()
    list(JOIN version "," VRX_RC_VERSION_COMMAS)
    list(JOIN version "." VRX_RC_VERSION4)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in
        ${VRX_RC_MANIFEST} @ONLY)
    set(rc ${VRX_RESOURCES}/${name}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # windres reports nothing of what a script reads.
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target}
        PROPERTIES OBJECT_DEPENDS "${VRX_ICON};${VRX_RC_MANIFEST}")
    add_dependencies(${target} vrx_icon)
endfunction()

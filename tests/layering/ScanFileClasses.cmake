# Holds the sources above the platform layer to the one rule for names as bytes: Qt's file
# classes turn a name into bytes by a rule of their own, which gives U+FFFD for a byte that is
# not UTF-8, so above platform/ a file is reached only through the platform layer. QDir stays
# allowed for its text helpers (cleanPath, toNativeSeparators), which reach no file.
#
# Expects SOURCE_ROOT and ALLOWED, a list of sources (relative to SOURCE_ROOT) that may, each for
# a reason given where the list is made.

cmake_minimum_required(VERSION 3.25)

set(classes QFile QFileInfo QDirIterator QSaveFile QTemporaryFile QTemporaryDir QLockFile
            QStorageInfo)
list(JOIN classes "|" pattern)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/*.h" "${SOURCE_ROOT}/*.cpp")
set(failures "")
set(checked 0)
foreach(source IN LISTS sources)
    if(source MATCHES "^platform/" OR source IN_LIST ALLOWED)
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${SOURCE_ROOT}/${source}" lines
         REGEX "^[ \t]*#[ \t]*include[ \t]*<(${pattern})>")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        list(APPEND failures "${source}: ${line}")
    endforeach()
endforeach()

if(failures)
    string(REPLACE ";" "\n" failures "${failures}")
    message(FATAL_ERROR "Files reached past the platform layer's rule for names:\n${failures}")
endif()
message(STATUS "${checked} sources above the platform layer reach files only through it")

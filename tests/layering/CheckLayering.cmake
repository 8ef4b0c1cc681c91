# Builds the probes of the layering check in one go and holds each outcome against the direction
# of the layers: a probe that includes a header of a layer above its own must fail to compile,
# because that header is not on its include path; a probe that includes one below must compile,
# and proves it by the object file it leaves (removed before the build, so none is stale).
# With CLANG, every probe is compiled once more by clang, from the build's compile commands.
#
# Expects BUILD_DIR, GENERATOR, CLANG (may be empty), and PROBES as a list of
# "target|header|expect|object" with expect "fail" or "pass".

cmake_minimum_required(VERSION 3.25)

set(targets "")
foreach(probe IN LISTS PROBES)
    string(REPLACE "|" ";" fields "${probe}")
    list(GET fields 0 target)
    list(GET fields 3 object)
    list(APPEND targets "${target}")
    file(REMOVE "${object}")
endforeach()
# Keep going past the probes that fail, so every one of them is tried.
if(GENERATOR MATCHES "Ninja")
    set(keepGoing -k 0)
else()
    set(keepGoing -k)
endif()
execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --parallel 2 --target ${targets} --
            ${keepGoing}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

# The error a compiler gives for a header it cannot find, in GCC's words or clang's.
function(missing_header_error output target header result)
    string(REGEX MATCH "${target}\\.cpp:[0-9]+:[0-9]+: fatal error: [^\n]*" failure "${output}")
    set(${result} "${failure}" PARENT_SCOPE)
    set(${result}_MISSING FALSE PARENT_SCOPE)
    if(failure MATCHES "${header}: No such file or directory"
       OR failure MATCHES "'${header}' file not found")
        set(${result}_MISSING TRUE PARENT_SCOPE)
    endif()
endfunction()

# One probe's outcome under one compiler: compiled (and how that shows) or the error.
function(judge compiler target header expect compiled failure missing)
    if(expect STREQUAL "fail")
        if(compiled)
            set(verdict "${compiler}: ${target}: including ${header} compiled, against the layers")
        elseif(NOT missing)
            set(verdict "${compiler}: ${target}: failed, but not for want of ${header}: ${failure}")
        else()
            message(STATUS "${compiler}: ${target}: ${header} is out of reach, as it should be")
            return()
        endif()
    elseif(NOT compiled)
        set(verdict "${compiler}: ${target}: including ${header} should compile: ${failure}")
    else()
        message(STATUS "${compiler}: ${target}: ${header} is within reach, as it should be")
        return()
    endif()
    set_property(GLOBAL APPEND PROPERTY layering_failures "${verdict}")
endfunction()

foreach(probe IN LISTS PROBES)
    string(REPLACE "|" ";" fields "${probe}")
    list(GET fields 0 target)
    list(GET fields 1 header)
    list(GET fields 2 expect)
    list(GET fields 3 object)
    missing_header_error("${output}" "${target}" "${header}" failure)
    set(compiled FALSE)
    if(EXISTS "${object}" AND NOT failure)
        set(compiled TRUE)
    endif()
    judge("build compiler" "${target}" "${header}" "${expect}" "${compiled}" "${failure}"
          "${failure_MISSING}")
endforeach()

if(CLANG)
    file(READ "${BUILD_DIR}/compile_commands.json" commands)
    string(JSON count LENGTH "${commands}")
    math(EXPR last "${count} - 1")
    foreach(probe IN LISTS PROBES)
        string(REPLACE "|" ";" fields "${probe}")
        list(GET fields 0 target)
        list(GET fields 1 header)
        list(GET fields 2 expect)
        set(command "")
        foreach(index RANGE ${last})
            string(JSON file GET "${commands}" ${index} file)
            if(file MATCHES "/${target}\\.cpp$")
                string(JSON command GET "${commands}" ${index} command)
                break()
            endif()
        endforeach()
        if(command STREQUAL "")
            set_property(GLOBAL APPEND PROPERTY layering_failures
                         "clang: ${target}: no compile command for it")
            continue()
        endif()
        separate_arguments(words UNIX_COMMAND "${command}")
        list(POP_FRONT words)
        # Checked, not built: no object, no dependency file.
        set(arguments "")
        set(skip FALSE)
        foreach(word IN LISTS words)
            if(skip)
                set(skip FALSE)
            elseif(word MATCHES "^-(o|MF|MT|MQ)$")
                set(skip TRUE)
            elseif(NOT word MATCHES "^-(MD|MMD|c)$")
                list(APPEND arguments "${word}")
            endif()
        endforeach()
        execute_process(COMMAND "${CLANG}" -fsyntax-only ${arguments}
                        RESULT_VARIABLE result OUTPUT_VARIABLE clangOutput
                        ERROR_VARIABLE clangOutput)
        missing_header_error("${clangOutput}" "${target}" "${header}" failure)
        set(compiled FALSE)
        if(result EQUAL 0)
            set(compiled TRUE)
        elseif(NOT failure)
            set(failure "${clangOutput}")
        endif()
        judge("clang" "${target}" "${header}" "${expect}" "${compiled}" "${failure}"
              "${failure_MISSING}")
    endforeach()
endif()

get_property(failures GLOBAL PROPERTY layering_failures)
if(failures)
    string(REPLACE ";" "\n" failures "${failures}")
    message(FATAL_ERROR "${failures}\n${output}")
endif()

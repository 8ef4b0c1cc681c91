# Builds the probes of the layering check in one go and holds each outcome against the direction
# of the layers: a probe that includes a header of a layer above its own must fail to compile,
# because that header is not on its include path; a probe that includes one below must compile.
#
# Expects BUILD_DIR, GENERATOR, and PROBES as a list of "target|header|expect" with expect
# "fail" or "pass".

set(targets "")
foreach(probe IN LISTS PROBES)
    string(REPLACE "|" ";" fields "${probe}")
    list(GET fields 0 target)
    list(APPEND targets "${target}")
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

set(failures "")
foreach(probe IN LISTS PROBES)
    string(REPLACE "|" ";" fields "${probe}")
    list(GET fields 0 target)
    list(GET fields 1 header)
    list(GET fields 2 expect)
    string(REGEX MATCH "${target}\\.cpp:[0-9]+:[0-9]+: fatal error: [^\n]*" failure "${output}")
    if(expect STREQUAL "fail")
        if(NOT failure)
            list(APPEND failures "${target}: including ${header} compiled, against the layers")
        elseif(NOT failure MATCHES "${header}: No such file or directory")
            list(APPEND failures "${target}: failed, but not for want of ${header}: ${failure}")
        else()
            message(STATUS "${target}: ${header} is out of reach, as it should be")
        endif()
    elseif(failure)
        list(APPEND failures "${target}: including ${header} should compile: ${failure}")
    else()
        message(STATUS "${target}: ${header} is within reach, as it should be")
    endif()
endforeach()

if(failures)
    string(REPLACE ";" "\n" failures "${failures}")
    message(FATAL_ERROR "${failures}\n${output}")
endif()

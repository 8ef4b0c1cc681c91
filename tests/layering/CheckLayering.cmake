# Builds each probe of the layering check and holds the outcome against the direction of the
# layers: a probe that includes a header of a layer above its own must fail to compile, because
# that header is not on its include path; a probe that includes one below must compile.
#
# Expects BUILD_DIR, and PROBES as a list of "target|header|expect" with expect "fail" or "pass".

set(failures "")
foreach(probe IN LISTS PROBES)
    string(REPLACE "|" ";" fields "${probe}")
    list(GET fields 0 target)
    list(GET fields 1 header)
    list(GET fields 2 expect)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${target}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(expect STREQUAL "fail")
        if(result EQUAL 0)
            list(APPEND failures "${target}: including ${header} compiled, against the layers")
        elseif(NOT output MATCHES "${header}: No such file or directory")
            list(APPEND failures "${target}: failed, but not for want of ${header}:\n${output}")
        else()
            message(STATUS "${target}: ${header} is out of reach, as it should be")
        endif()
    elseif(NOT result EQUAL 0)
        list(APPEND failures "${target}: including ${header} should compile:\n${output}")
    else()
        message(STATUS "${target}: ${header} is within reach, as it should be")
    endif()
endforeach()

if(failures)
    string(REPLACE ";" "\n" failures "${failures}")
    message(FATAL_ERROR "${failures}")
endif()

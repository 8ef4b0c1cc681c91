# Reads every #include "..." of the sources below SOURCE_ROOT (one folder per layer) and holds it
# against the direction of the layers, whatever the include path would make of it: a path
# relative to the including file ("../app/Launcher.h", "Launcher.h") is resolved against that
# file's folder, any other one is read as "<layer>/<header>". The compiler finds a relative
# include beside the file whatever its include path says, so only reading the text catches it.
#
# Expects SOURCE_ROOT and ALLOWED, a list of "layer:lower1,lower2,..." naming for each layer
# every layer it may include (its own is always allowed).

cmake_minimum_required(VERSION 3.25)

foreach(entry IN LISTS ALLOWED)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 layer)
    list(LENGTH parts count)
    set(reach_${layer} "${layer}")
    if(count GREATER 1)
        list(GET parts 1 lower)
        string(REPLACE "," ";" lower "${lower}")
        list(APPEND reach_${layer} ${lower})
    endif()
    list(APPEND layers "${layer}")
endforeach()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/*.h" "${SOURCE_ROOT}/*.cpp")
set(failures "")
set(checked 0)
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" layer "${source}")
    if(NOT layer IN_LIST layers)
        continue() # the entry point above every layer
    endif()
    get_filename_component(folder "${SOURCE_ROOT}/${source}" DIRECTORY)
    file(STRINGS "${SOURCE_ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        math(EXPR checked "${checked} + 1")
        string(REGEX MATCH "^[^/]+" first "${header}")
        if(header MATCHES "^\\.\\.?/" OR NOT header MATCHES "/" OR NOT first IN_LIST layers)
            # Relative to the including file: where does it really lead?
            get_filename_component(resolved "${folder}/${header}" ABSOLUTE)
            file(RELATIVE_PATH inside "${SOURCE_ROOT}" "${resolved}")
            if(inside MATCHES "^\\.\\./")
                list(APPEND failures "${source}: \"${header}\" leads out of the sources")
                continue()
            endif()
            string(REGEX MATCH "^[^/]+" target "${inside}")
            if(NOT inside MATCHES "/")
                set(target "")
            endif()
        else()
            set(target "${first}")
        endif()
        if(target STREQUAL "" OR NOT target IN_LIST layers)
            list(APPEND failures "${source}: \"${header}\" is in no layer")
        elseif(NOT target IN_LIST reach_${layer})
            list(APPEND failures "${source}: \"${header}\" reaches ${target}, above ${layer}")
        endif()
    endforeach()
endforeach()

if(failures)
    string(REPLACE ";" "\n" failures "${failures}")
    message(FATAL_ERROR "Includes against the layers:\n${failures}")
endif()
message(STATUS "${checked} includes of ${SOURCE_ROOT} follow the layers")

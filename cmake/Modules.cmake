# kelvane_module(NAME SOURCES... DEPENDS targets...) builds one folder of src/ as a static
# library. Headers are included by their path below src/ ("engine/core/Log.h"), and each
# module sees only the folders cmake/layers.txt lets it use: its include folder holds links
# to those folders alone, so a forbidden include does not compile. Every compile of a
# module's file also checks what the file really included (cmake/check-includes), which
# catches relative paths such as "../game/Game.h" and the engine's own inner layers.
set(KELVANE_LAYERS "${PROJECT_SOURCE_DIR}/cmake/layers.txt")
set(KELVANE_LAYER_STAGE "${CMAKE_BINARY_DIR}/layers")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KELVANE_LAYERS}")
file(STRINGS "${KELVANE_LAYERS}" kelvane_layer_rules REGEX "^[a-z/]+:")

# The top folders of src/ that code of `folder` may include.
function(kelvane_allowed_folders folder out)
    set(allowed "")
    foreach(rule IN LISTS kelvane_layer_rules)
        string(REGEX REPLACE ":.*" "" key "${rule}")
        string(REGEX REPLACE "/.*" "" keyTop "${key}")
        if(key STREQUAL folder OR keyTop STREQUAL folder)
            string(REGEX REPLACE "^[^:]*: *" "" names "${rule}")
            string(REPLACE " " ";" names "${names}")
            foreach(name IN LISTS names)
                string(REGEX REPLACE "/.*" "" top "${name}")
                if(NOT top STREQUAL "sdl")
                    list(APPEND allowed "${top}")
                endif()
            endforeach()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    set(${out} "${allowed}" PARENT_SCOPE)
endfunction()

function(kelvane_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${CMAKE_CURRENT_SOURCE_DIR}")
    kelvane_allowed_folders("${folder}" allowed)
    if(NOT allowed)
        message(FATAL_ERROR "cmake/layers.txt has no rule for src/${folder}")
    endif()
    set(stage "${KELVANE_LAYER_STAGE}/${folder}")
    file(REMOVE_RECURSE "${stage}")
    file(MAKE_DIRECTORY "${stage}")
    foreach(top IN LISTS allowed)
        file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${top}" "${stage}/${top}" SYMBOLIC)
    endforeach()
    target_include_directories(${name} PUBLIC "${stage}")
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
        "sh;${PROJECT_SOURCE_DIR}/cmake/check-includes;${KELVANE_LAYERS};${PROJECT_SOURCE_DIR};${KELVANE_LAYER_STAGE};--")
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE kelvane_warnings)
endfunction()

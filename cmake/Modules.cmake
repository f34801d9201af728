# kelvane_module(NAME SOURCES... DEPENDS targets...) builds one folder of src/ as a static
# library. Headers are included by their path below src/ ("engine/core/Log.h"), and each
# module sees only the folders cmake/layers.txt lets it use: its include folder holds links
# to those folders alone, so a forbidden include does not compile. Every compile of every
# target's file also checks what the file really included (cmake/check-includes), which
# catches relative paths such as "../game/Game.h", the engine's own inner layers, and
# headers that reach a target through a library it links.
#
# The modules it depends on are linked PUBLIC (their headers are part of this one's); other
# libraries PRIVATE, so that their include folders (SDL's above all) reach only the module
# that uses them.
set(KELVANE_LAYERS "${PROJECT_SOURCE_DIR}/cmake/layers.txt")
set(KELVANE_LAYER_STAGE "${CMAKE_BINARY_DIR}/layers")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KELVANE_LAYERS}")
file(STRINGS "${KELVANE_LAYERS}" kelvane_layer_rules REGEX "^[a-z/]+:")
set(KELVANE_CHECK_INCLUDES "sh;${PROJECT_SOURCE_DIR}/cmake/check-includes;${KELVANE_LAYERS};${PROJECT_SOURCE_DIR};${KELVANE_LAYER_STAGE};--")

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
                if(NOT top STREQUAL "sdl" AND NOT top STREQUAL "ffmpeg")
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
    set(modules "")
    set(libraries "")
    foreach(dependency IN LISTS ARG_DEPENDS)
        if(dependency MATCHES "^kelvane_")
            list(APPEND modules ${dependency})
        else()
            list(APPEND libraries ${dependency})
        endif()
    endforeach()
    target_link_libraries(${name} PUBLIC ${modules} PRIVATE ${libraries} kelvane_warnings)
endfunction()

# Every target made after this point checks its includes (the launcher is each target's
# default); kelvane_check_every_target() at the end of the configuration refuses one that
# does not.
set(CMAKE_CXX_COMPILER_LAUNCHER "${KELVANE_CHECK_INCLUDES}")

function(kelvane_targets_below directory out)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        kelvane_targets_below("${child}" more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(kelvane_check_every_target)
    kelvane_targets_below("${PROJECT_SOURCE_DIR}" targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
            if(NOT launcher STREQUAL "${KELVANE_CHECK_INCLUDES}")
                message(FATAL_ERROR "${target} is built without the include check of cmake/layers.txt")
            endif()
        endif()
    endforeach()
endfunction()

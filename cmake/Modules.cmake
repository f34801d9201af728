# kelvane_module(NAME SOURCES... DEPENDS targets...) builds one folder of src/ as a static
# library. Every module includes headers by their path below src/ ("engine/core/Log.h").
# Which module may include which is checked by the layering test (cmake/CheckLayering.cmake).
function(kelvane_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE kelvane_warnings)
endfunction()

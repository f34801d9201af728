# format-check fails when a source file differs from what .clang-format makes of it;
# format applies the formatting in place.
find_program(CLANG_FORMAT NAMES clang-format-14 clang-format)
if(CLANG_FORMAT)
    file(GLOB_RECURSE KELVANE_FORMATTED_SOURCES CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp
         ${PROJECT_SOURCE_DIR}/tests/*.h ${PROJECT_SOURCE_DIR}/tests/*.cpp
         ${PROJECT_SOURCE_DIR}/bench/*.h ${PROJECT_SOURCE_DIR}/bench/*.cpp
         ${PROJECT_SOURCE_DIR}/tools/*.h ${PROJECT_SOURCE_DIR}/tools/*.cpp)
    add_custom_target(format-check
        COMMAND ${CLANG_FORMAT} --dry-run --Werror ${KELVANE_FORMATTED_SOURCES}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
    add_custom_target(format
        COMMAND ${CLANG_FORMAT} -i ${KELVANE_FORMATTED_SOURCES}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} VERBATIM)
    if(KELVANE_BUILD_TESTS)
        add_test(NAME format-check
                 COMMAND ${CLANG_FORMAT} --dry-run --Werror ${KELVANE_FORMATTED_SOURCES}
                 WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    endif()
endif()

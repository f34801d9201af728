# tidy runs the static checks of .clang-tidy over the game's and the tools' own files, with
# this build's compile commands; any finding fails it. Meant for the clang preset, whose
# flags clang-tidy reads as its own (cmake --build --preset clang --target tidy); CI runs it.
# TIDY_JOBS (default: every core) is how many files are checked at once.
find_program(KELVANE_RUN_CLANG_TIDY NAMES run-clang-tidy-14 run-clang-tidy)
find_program(KELVANE_CLANG_TIDY NAMES clang-tidy-14 clang-tidy)
if(KELVANE_RUN_CLANG_TIDY AND KELVANE_CLANG_TIDY)
    add_custom_target(tidy
        COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/tidy ${KELVANE_RUN_CLANG_TIDY} ${KELVANE_CLANG_TIDY}
                ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        USES_TERMINAL VERBATIM)
endif()

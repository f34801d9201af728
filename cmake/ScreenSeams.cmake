# The screens reach the director only through its seams.
if(KELVANE_BUILD_TESTS)
    add_test(NAME screens-use-seams
             COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/check-screen-seams ${PROJECT_SOURCE_DIR})
endif()

# NOTICE and the credits' list of libraries, both made from packaging/third-party.txt at
# every configuration (and again when the list changes). The generated NOTICE is the one
# installed; the repository's copy must match it (test packaging.notice_is_current), and
# `cmake --build --preset dev --target notice` writes it there.
set(KELVANE_GENERATED "${CMAKE_BINARY_DIR}/generated")
set(third_party_list "${PROJECT_SOURCE_DIR}/packaging/third-party.txt")
set(third_party_script "${PROJECT_SOURCE_DIR}/cmake/third-party")
set(notice_template "${PROJECT_SOURCE_DIR}/packaging/NOTICE.in")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${third_party_list}" "${third_party_script}" "${notice_template}")
file(MAKE_DIRECTORY "${KELVANE_GENERATED}/fx")
execute_process(
    COMMAND sh "${third_party_script}" credits "${third_party_list}"
            "${KELVANE_GENERATED}/fx/CreditsLibraries.inc"
    RESULT_VARIABLE failed)
if(NOT failed)
    execute_process(
        COMMAND sh "${third_party_script}" notice "${third_party_list}" "${notice_template}"
                "${CMAKE_BINARY_DIR}/NOTICE"
        RESULT_VARIABLE failed)
endif()
if(failed)
    message(FATAL_ERROR "packaging/third-party.txt could not be read (see above)")
endif()
add_custom_target(notice
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_BINARY_DIR}/NOTICE" "${PROJECT_SOURCE_DIR}/NOTICE"
    COMMENT "Writing NOTICE from packaging/third-party.txt")

# Sanitizer flags for the asan and tsan presets; they apply to every target of the build.
if(KELVANE_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(KELVANE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT KELVANE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KELVANE_SANITIZE must be address, thread or empty")
endif()

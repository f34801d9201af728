# Sanitizer flags for the asan and tsan presets; they apply to every target of the build.
# UBSan's default set leaves out float-to-integer overflow and float division by zero: both
# are asked for, since numbers from saves and scripts reach such conversions.
if(KELVANE_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero
                        -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero)
elseif(KELVANE_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT KELVANE_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KELVANE_SANITIZE must be address, thread or empty")
endif()

# The warnings every target of ours is built with, as errors, in every preset.
add_library(kelvane_warnings INTERFACE)
target_compile_options(kelvane_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough -Werror)
# GCC 12 reports overlaps that cannot happen inside std::string's operator+ once it is inlined
# at -O3 (the bench preset), in the standard library's own code: its -Wrestrict is left out.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(kelvane_warnings INTERFACE -Wno-restrict)
endif()

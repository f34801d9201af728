# The warnings every target of ours is built with, as errors, in every preset.
add_library(kelvane_warnings INTERFACE)
target_compile_options(kelvane_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wimplicit-fallthrough -Werror)
# GCC 12's -Wrestrict misfires at -O3 on a literal joined before a temporary string (its bug
# 105329, fixed in 13): optimised builds of that compiler leave that one check out.
target_compile_options(kelvane_warnings INTERFACE
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<NOT:$<CONFIG:Debug>>>:-Wno-restrict>)

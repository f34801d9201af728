# Imported targets for the Debian packages we build on. Packages that ship CMake configs are
# found with find_package, the others (libsndfile, kissfft, utf8proc, soxr, espeak-ng, libzip, HarfBuzz,
# FreeType, FriBidi, fontconfig, FFmpeg's) through pkg-config. A package is required only once code links it.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(pugixml REQUIRED)
find_package(SDL2 REQUIRED)
find_package(SDL2_image REQUIRED)
find_package(CLI11 REQUIRED)
# The story language server's JSON-RPC messages.
find_package(nlohmann_json REQUIRED)
# Line diffs of an edited script (live reload): dtl is header-only.
find_path(DTL_INCLUDE_DIR dtl/dtl.hpp REQUIRED)
# The story tool's script reader runs as a fiber of the frame thread: stacks and switches.
find_package(Boost 1.74 REQUIRED COMPONENTS context)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(KISSFFT REQUIRED IMPORTED_TARGET kissfft-float)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
# The self-voicing's speech (GPL-3: see NOTICE for how the game that links it is distributed).
pkg_check_modules(ESPEAK REQUIRED IMPORTED_TARGET espeak-ng)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# Text: shaping over the font files, the bidirectional algorithm, the system's fonts.
pkg_check_modules(TEXT REQUIRED IMPORTED_TARGET harfbuzz freetype2 fribidi fontconfig)
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)

if(KELVANE_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(KELVANE_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()

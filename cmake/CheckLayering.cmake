cmake_minimum_required(VERSION 3.25)
# Checks the dependency order of the modules: every #include "x/..." in a module names a
# module it may depend on. Run as: cmake -DSOURCE_DIR=... -P CheckLayering.cmake
#
# engine knows nothing of the game or of SDL; only host/ includes SDL; game folders
# depend downward only: script -> game -> save -> audio -> chat, fx, ui -> menus,
# minigames, platform.
set(allowed_engine "engine")
set(allowed_host "engine;host")
set(allowed_script "engine;script")
set(allowed_game "engine;script;game")
set(allowed_save "engine;script;game;save")
set(allowed_audio "engine;script;game;save;audio")
set(allowed_chat "engine;script;game;save;audio;chat")
set(allowed_fx "engine;script;game;save;audio;fx")
set(allowed_ui "engine;script;game;save;audio;ui")
set(allowed_menus "engine;script;game;save;audio;chat;fx;ui;menus")
set(allowed_minigames "engine;script;game;save;audio;chat;fx;ui;minigames")
set(allowed_platform "engine;script;game;save;audio;chat;fx;ui;platform")
set(allowed_app "engine;host;script;game;save;audio;chat;fx;ui;menus;minigames;platform;app")

set(modules engine host script game save audio chat fx ui menus minigames platform app)
set(sdl_headers "SDL.h;SDL_ttf.h;SDL_image.h;SDL2/")
set(failures "")

foreach(module IN LISTS modules)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/src/${module}/*.h" "${SOURCE_DIR}/src/${module}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1"
                   header "${line}")
            string(REGEX MATCH "^[a-z]+/" first "${header}")
            string(REGEX REPLACE "/$" "" first "${first}")
            if(first AND first IN_LIST modules)
                if(NOT first IN_LIST allowed_${module})
                    list(APPEND failures "${source}: module '${module}' may not include ${header}")
                endif()
            endif()
            foreach(sdl IN LISTS sdl_headers)
                string(FIND "${header}" "${sdl}" at)
                if(at EQUAL 0 AND NOT module STREQUAL "host")
                    list(APPEND failures "${source}: only host/ may include ${header}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "Layering violations:\n${text}")
endif()
message(STATUS "Layering holds")

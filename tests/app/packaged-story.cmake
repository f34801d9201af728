# The demo story packed into a data archive plays from it: the game and the story tool unpack
# it into the cache at the first start and use the unpacked folder again at the second.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${CMAKE_COMMAND}" -DDATA=${DATA} -DOUT=${WORK}/data.zip -P ${PACK}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the archive was not made")
endif()

function(run what expect)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${what} ended with ${result}:\n${out}\n${err}")
    endif()
    if(expect STREQUAL "unpacks" AND NOT err MATCHES "Unpacked [0-9]+ file")
        message(FATAL_ERROR "${what} did not unpack the archive:\n${err}")
    endif()
    if(expect STREQUAL "reuses" AND err MATCHES "Unpacked")
        message(FATAL_ERROR "${what} unpacked an unchanged archive again:\n${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

# The story tool plays it to its ending, twice.
foreach(expect unpacks reuses)
    run("kelvane-story (${expect})" ${expect} "${CMAKE_COMMAND}" -E env XDG_CACHE_HOME=${WORK}/cache
        "${STORY}" play --data ${WORK}/data.zip)
    if(NOT out MATCHES "ENDING DEMO_END")
        message(FATAL_ERROR "the packaged story did not reach its ending:\n${out}")
    endif()
endforeach()
if(NOT EXISTS "${WORK}/cache/ProjectKelvane/data/CommandScripts/MAIN/MainScript01.cMsg")
    message(FATAL_ERROR "the story was not unpacked into the cache")
endif()

# The game unpacks it below --user-dir and starts on it.
foreach(expect unpacks reuses)
    run("kelvane (${expect})" ${expect} "${KELVANE}" --headless --play --virtual-time --frames 240
        --data ${WORK}/data.zip --user-dir ${WORK}/user)
endforeach()
if(NOT EXISTS "${WORK}/user/Cache/data/CommandScripts/MAIN/MainScript01.cMsg")
    message(FATAL_ERROR "the game did not unpack the story below --user-dir")
endif()

# Runs the game for a few frames with --screenshot and checks that a PNG was written.
file(REMOVE "${SHOT}")
execute_process(COMMAND "${KELVANE}" ${FLAG} --frames 3 --screenshot "${SHOT}" --user-dir "${USER}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "kelvane ended with ${result}")
endif()
file(READ "${SHOT}" signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${SHOT} is not a PNG (${signature})")
endif()

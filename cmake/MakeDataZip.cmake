# Packs a story folder into a data archive the game unpacks at start: every file of DATA
# under "assets/" in the zip archive OUT.
#   cmake -DDATA=data -DOUT=build/data.zip -P cmake/MakeDataZip.cmake
if(NOT DATA OR NOT OUT)
    message(FATAL_ERROR "MakeDataZip: DATA (the story folder) and OUT (the archive) are needed")
endif()
get_filename_component(out "${OUT}" ABSOLUTE)
get_filename_component(outDir "${out}" DIRECTORY)
set(stage "${outDir}/data-zip-stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
file(COPY "${DATA}/" DESTINATION "${stage}/assets")
file(REMOVE "${out}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${out}" --format=zip assets
                WORKING_DIRECTORY "${stage}" RESULT_VARIABLE result)
file(REMOVE_RECURSE "${stage}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "MakeDataZip: ${out} was not written")
endif()
message(STATUS "Wrote ${out}")

# cmutils_compressed_file(TARGET SOURCE OUTPUT): OUTPUT is SOURCE compressed
# the way Debian wants documentation (gzip, best, no name or time stamp),
# made by the target TARGET as part of every build.
function(cmutils_compressed_file target source output)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# A copy of the install in another place, away from the build and the source
# tree: a first run makes its store from the sample device of that copy, or
# from CMUTILS_SAMPLE_DEVICE when it is set.
include(${CMAKE_CURRENT_LIST_DIR}/install_support.cmake)
set(moved ${WORK_DIR}/moved)
file(REMOVE_RECURSE ${moved})
file(MAKE_DIRECTORY ${moved})
file(COPY ${PREFIX}/ DESTINATION ${moved})

# Each sample names its first entry differently, so the listing tells which
# one seeded the store.
set(sample ${moved}/share/connmgrutils/sample-device.xml)
file(READ ${sample} device)
string(REPLACE "Example Internet" "Moved Install Internet" moved_device "${device}")
file(WRITE ${sample} "${moved_device}")
string(REPLACE "Example Internet" "Chosen Sample Internet" chosen_device "${device}")
file(WRITE ${WORK_DIR}/chosen-sample.xml "${chosen_device}")

set(cases
  "installed|Moved Install Internet"
  "chosen|Chosen Sample Internet|CMUTILS_SAMPLE_DEVICE=${WORK_DIR}/chosen-sample.xml")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(POP_FRONT case name expected)
  run_installed(STORE moved-${name} ENV ${case} COMMAND ${moved}/bin/cmquery list gprs)
  if(NOT run_output MATCHES "${expected}\n" OR NOT EXISTS ${run_store})
    message(FATAL_ERROR "${name} sample: expected \"${expected}\" in a new store, got:\n${run_output}")
  endif()
endforeach()
message(STATUS "the moved install makes its store from its own sample device")

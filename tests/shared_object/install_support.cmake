# Helpers of the scripts that try the installed package.
#
# Expects PREFIX (the install), LIBDIR (its library folder, relative),
# WORK_DIR (scratch), CALLER_FLAGS (the build's compiler flags) and VALGRIND.

# run(COMMAND...): fails the test with the command's output unless it succeeds;
# its standard output is left in run_output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# Programs that use the installed library end with a leak check: the
# sanitizer's own at exit in a sanitizer build, valgrind's otherwise.
if(CALLER_FLAGS MATCHES "-fsanitize=")
  set(leak_check)
elseif(VALGRIND)
  set(leak_check ${VALGRIND} --quiet --error-exitcode=1 --leak-check=full
      --errors-for-leak-kinds=definite,indirect,possible)
else()
  message(FATAL_ERROR "valgrind is needed for the leak check of the installed programs")
endif()

# run_installed(STORE name ENV var=value... COMMAND program args...): runs an
# installed program on a fresh store of its own (its path left in run_store),
# with no sample device chosen.
function(run_installed)
  cmake_parse_arguments(RUN "" "STORE" "ENV;COMMAND" ${ARGN})
  set(store ${WORK_DIR}/stores/${RUN_STORE}.xml)
  file(REMOVE ${store})
  run(${CMAKE_COMMAND} -E env --unset=CMUTILS_SAMPLE_DEVICE --unset=LD_LIBRARY_PATH
      CMUTILS_STORE=${store} ${RUN_ENV} ${leak_check} ${RUN_COMMAND})
  set(run_output "${run_output}" PARENT_SCOPE)
  set(run_store ${store} PARENT_SCOPE)
endfunction()

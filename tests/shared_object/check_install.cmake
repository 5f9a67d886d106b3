# Installs the build into a scratch prefix, then builds and runs a caller
# found through find_package and through pkg-config.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component Unspecified)
# The caller is built the way the library was (sanitizers included).
run(${CMAKE_COMMAND} -S ${CALLER_DIR} -B ${WORK_DIR}/caller -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CALLER_CXX} "-DCMAKE_CXX_FLAGS=${CALLER_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${CALLER_LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/caller)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/lib ${WORK_DIR}/caller/caller)
if(NOT run_output MATCHES "caught No document name given")
  message(FATAL_ERROR "unexpected output: ${run_output}")
endif()

run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig pkg-config --cflags --libs connmgrutils)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags} ${CALLER_FLAGS} ${CALLER_LINK_FLAGS}")
run(${CALLER_CXX} -std=c++17 ${CALLER_DIR}/caller.cpp ${flags} -o ${WORK_DIR}/caller-pc)
run(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/lib ${WORK_DIR}/caller-pc)
message(STATUS "installed package builds a caller")

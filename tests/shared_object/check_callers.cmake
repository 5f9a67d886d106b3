# Builds callers against the installed package, with find_package and with
# pkg-config, and runs them: the README's C++ example, taken from the README
# as printed, and a caller that catches the library's exception.
include(${CMAKE_CURRENT_LIST_DIR}/install_support.cmake)
set(build ${WORK_DIR}/callers)
file(REMOVE_RECURSE ${build})

# The example is statements: its includes go on top, the rest into a function.
file(READ ${SOURCE_DIR}/README.md readme)
string(FIND "${readme}" "## Using CMQuery from C++" at)
if(at GREATER_EQUAL 0)
  string(SUBSTRING "${readme}" ${at} -1 readme)
endif()
if(at LESS 0 OR NOT readme MATCHES "```cpp\n(.*)")
  message(FATAL_ERROR "README.md has no C++ example under \"Using CMQuery from C++\"")
endif()
string(FIND "${CMAKE_MATCH_1}" "```" end)
string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${end} example)
string(REGEX MATCHALL "#include[^\n]*\n" includes "${example}")
string(REGEX REPLACE "#include[^\n]*\n" "" statements "${example}")
string(JOIN "" includes ${includes})
set(example_source ${build}/readme_example.cpp)
file(WRITE ${example_source} "${includes}\nvoid RunReadmeExample() {\n${statements}}\n")

# Warnings are errors: a caller must build cleanly as documented. The callers
# link with --as-needed, the way toolchains that default to it do, so the
# library must find the stand-in beside it by itself.
set(caller_flags "-Wall -Wextra -Werror ${CALLER_FLAGS}")
set(link_flags "-Wl,--as-needed ${CALLER_LINK_FLAGS}")
run(${CMAKE_COMMAND} -S ${CALLER_DIR} -B ${build}/cmake -DCMAKE_PREFIX_PATH=${PREFIX}
    -DCMAKE_CXX_COMPILER=${CALLER_CXX} "-DCMAKE_CXX_FLAGS=${caller_flags}"
    "-DCMAKE_EXE_LINKER_FLAGS=${link_flags}" -DREADME_EXAMPLE=${example_source})
run(${CMAKE_COMMAND} --build ${build}/cmake)

# The device toolchain is C++11: the pkg-config build uses it.
run(${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${PREFIX}/${LIBDIR}/pkgconfig
    pkg-config --cflags --libs connmgrutils)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND
  "${pc_flags} -Wl,-rpath,${PREFIX}/${LIBDIR} ${caller_flags} ${link_flags}")
run(${CALLER_CXX} -std=c++11 ${CALLER_DIR}/caller.cpp ${pc_flags} -o ${build}/pc-caller)
run(${CALLER_CXX} -std=c++11 ${CALLER_DIR}/readme_example_main.cpp ${example_source} ${pc_flags}
    -o ${build}/pc-readme_example)

foreach(program cmake/caller pc-caller cmake/readme_example pc-readme_example)
  string(MAKE_C_IDENTIFIER ${program} store)
  run_installed(STORE ${store} COMMAND ${build}/${program})
  if(program MATCHES "caller$" AND NOT run_output MATCHES "caught No document name given")
    message(FATAL_ERROR "${program}: unexpected output: ${run_output}")
  endif()
endforeach()
message(STATUS "the README example and the caller build and run, with find_package and pkg-config")

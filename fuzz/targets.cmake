# The fuzz targets, one source each; fuzz/CMakeLists.txt builds them for
# libFuzzer, tests/faults replays their corpora in the ordinary build.
set(CMUTILS_FUZZ_TARGETS template loadxml emulator query submission store_text readers)
set(CMUTILS_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# cmutils_fuzz_library(name): the shared pieces, as an object library.
function(cmutils_fuzz_library name)
  add_library(${name} OBJECT ${CMUTILS_FUZZ_DIR}/fuzz_platform.cpp)
  target_include_directories(${name} PUBLIC ${CMUTILS_FUZZ_DIR} ${PROJECT_SOURCE_DIR}/platform/src)
  target_link_libraries(${name} PUBLIC connmgrutils_static cmplatform PkgConfig::LIBXML2)
endfunction()

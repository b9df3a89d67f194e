# Helpers shared by every folder's CMakeLists.txt.

set(SEALCAD_WARNINGS -Wall -Wextra)
if(SEALCAD_WERROR)
  list(APPEND SEALCAD_WARNINGS -Werror)
endif()
# GCC 12's flow-based bounds warnings misfire inside inlined standard-library code
# (std::vector::insert of a few bytes, std::string append) once optimisation is on.
# Real out-of-bounds accesses are caught by the AddressSanitizer build instead.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND SEALCAD_WARNINGS -Wno-array-bounds -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread)
endif()
if(SEALCAD_SANITIZE)
  set(SEALCAD_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${SEALCAD_SAN_FLAGS})
  # With the sanitizers' instrumentation GCC reports members of standard-library objects
  # (std::regex's std::function states) as maybe uninitialised where they are not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND SEALCAD_WARNINGS -Wno-maybe-uninitialized)
  endif()
  add_link_options(${SEALCAD_SAN_FLAGS})
endif()

# seal_target_defaults(target): warnings and the project root as include root,
# so every header is included by its path from the root ("support/xml_doc.h").
function(seal_target_defaults target)
  target_compile_options(${target} PRIVATE ${SEALCAD_WARNINGS})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# seal_library(name SOURCES a.cpp b.cpp DEPS x y [SHARED])
# A static library (position independent, so it can go into the module) of one folder.
function(seal_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  seal_target_defaults(${name})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# seal_tests(name SOURCES a_test.cpp ... DEPS lib ... [ENV VAR=value ...])
# One GoogleTest executable, registered with ctest under its name.
function(seal_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  seal_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SEALCAD_TEST_BIN_DIR}
    BUILD_RPATH "${CMAKE_BINARY_DIR}/lib;${SEALCAD_MODULE_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set(env "SEALCAD_BUILD_DIR=${CMAKE_BINARY_DIR}" "SEALCAD_SOURCE_DIR=${CMAKE_SOURCE_DIR}" ${ARG_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 900)
endfunction()

# seal_benchmark(name SOURCES ... DEPS ...): a Google Benchmark executable (never run by ctest).
function(seal_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  seal_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench-bin)
endfunction()

# seal_sources(out_sources out_tests DIRS dir ...): the production sources and the test
# sources of folders. A file is test-only when its name ends in "_test.cpp" or when it
# lies in a "testing/" subfolder (shared fixtures and fakes).
function(seal_sources out_sources out_tests)
  cmake_parse_arguments(ARG "" "" "DIRS" ${ARGN})
  set(sources)
  set(tests)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    foreach(f IN LISTS found)
      if(f MATCHES "_test\\.cpp$" OR f MATCHES "/testing/")
        list(APPEND tests ${f})
      elseif(NOT f MATCHES "/fuzz/")
        list(APPEND sources ${f})
      endif()
    endforeach()
  endforeach()
  set(${out_sources} ${sources} PARENT_SCOPE)
  set(${out_tests} ${tests} PARENT_SCOPE)
endfunction()

# seal_folder(name DEPS lib ... [TEST_DEPS lib ...]): the usual folder of the system's code:
# a static library seal_<name> from the folder's sources and, when the folder has tests,
# a test executable <name>_tests linking it.
function(seal_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  seal_sources(sources tests DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT sources)
    return()
  endif()
  seal_library(seal_${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  if(tests)
    seal_tests(${name}_tests SOURCES ${tests} DEPS seal_${name} ${ARG_TEST_DEPS})
  endif()
endfunction()

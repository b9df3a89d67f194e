# Helpers shared by every folder's CMakeLists.txt.

set(SEALCAD_WARNINGS -Wall -Wextra)
if(SEALCAD_WERROR)
  list(APPEND SEALCAD_WARNINGS -Werror)
endif()
if(SEALCAD_SANITIZE)
  set(SEALCAD_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${SEALCAD_SAN_FLAGS})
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

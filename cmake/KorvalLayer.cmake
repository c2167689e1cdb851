# One static library per layer. Sources are picked up from the layer's folder,
# so adding a file needs no edit here.
#
#   korval_layer(<name> [DEPENDS <layer>...] [LIBS <lib>...])
#
# creates the target korval_<name> from src/<name>/*.cpp. A layer that has only
# headers so far becomes an interface library.
function(korval_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(deps)
  foreach(dep IN LISTS ARG_DEPENDS)
    list(APPEND deps korval_${dep})
  endforeach()
  if(sources)
    add_library(korval_${name} STATIC ${sources})
    target_include_directories(korval_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(korval_${name} PUBLIC ${deps} ${ARG_LIBS})
    # The standard headers nearly every source file includes, parsed once per
    # layer instead of once per file.
    target_precompile_headers(korval_${name} PRIVATE <vector> <string> <memory> <cstdint> <algorithm>
                              <functional> <map> <set> <sstream> <stdexcept>)
  else()
    add_library(korval_${name} INTERFACE)
    target_include_directories(korval_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(korval_${name} INTERFACE ${deps} ${ARG_LIBS})
  endif()
endfunction()

# One GoogleTest executable per layer: tests/<layer>/*.cpp -> test_<layer>.
function(korval_test_layer name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE korval_${name} ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # A test file spends most of its compile time on the headers and templates
  # it shares with the layer's other test files; compiled eight to a unit, it
  # parses and instantiates them once per unit. Helpers at file scope therefore
  # need names that are distinct within their layer's tests.
  set_target_properties(test_${name} PROPERTIES UNITY_BUILD ${KORVAL_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A fixture in an anonymous namespace, used by the tests of its own file,
    # is what this warns about once the file is part of a larger unit.
    target_compile_options(test_${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # Every test file parses the test framework's header again otherwise: a
  # good part of the test build's compile time.
  target_precompile_headers(test_${name} PRIVATE <gtest/gtest.h> <vector> <string> <sstream>
                            <functional> <memory>)
  gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS ${name})
endfunction()

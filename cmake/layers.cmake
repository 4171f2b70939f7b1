# The layers of src/, read from src/layers.txt: TALVENOR_LAYERS lists them
# lowest first, and TALVENOR_LAYER_BELOW_<layer> the layers each may use.
file(STRINGS "${PROJECT_SOURCE_DIR}/src/layers.txt" talvenor_layer_lines REGEX "^[a-z]+:")
set(TALVENOR_LAYERS "")
foreach(line IN LISTS talvenor_layer_lines)
  string(REGEX MATCH "^([a-z]+):(.*)$" matched "${line}")
  set(layer "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" below)
  string(REGEX REPLACE "[ \t]+" ";" below "${below}")
  list(APPEND TALVENOR_LAYERS ${layer})
  set(TALVENOR_LAYER_BELOW_${layer} ${below})
endforeach()

# Every directory of src/ is a layer of the table, and the guide tells what
# each layer holds.
file(GLOB talvenor_source_dirs LIST_DIRECTORIES true RELATIVE "${PROJECT_SOURCE_DIR}/src"
     "${PROJECT_SOURCE_DIR}/src/*")
file(READ "${PROJECT_SOURCE_DIR}/docs/DEVELOPING.md" talvenor_guide)
foreach(dir IN LISTS talvenor_source_dirs)
  if(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/src/${dir}" AND NOT dir IN_LIST TALVENOR_LAYERS)
    message(FATAL_ERROR "src/${dir} is not a layer: add it to src/layers.txt")
  endif()
endforeach()
foreach(layer IN LISTS TALVENOR_LAYERS)
  string(FIND "${talvenor_guide}" "`src/${layer}/`" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "docs/DEVELOPING.md does not tell what src/${layer}/ holds")
  endif()
endforeach()

# talvenor_layer(SOURCES file... [TESTS file...]) in src/LAYER/CMakeLists.txt:
# the layer's library talvenor_LAYER, linked to the layers below it that the
# table names and to nothing else, and its test program LAYER_tests. A
# layer's headers are found as LAYER/NAME.h under a directory of the build's
# own that holds that layer alone, so an include that points up or sideways
# does not compile.
function(talvenor_layer)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "SOURCES;TESTS")
  get_filename_component(layer "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  if(NOT layer IN_LIST TALVENOR_LAYERS)
    message(FATAL_ERROR "src/${layer} is not a layer of src/layers.txt")
  endif()
  set(root "${PROJECT_BINARY_DIR}/layers/${layer}")
  if(NOT EXISTS "${root}/${layer}")
    file(MAKE_DIRECTORY "${root}")
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${layer}" SYMBOLIC RESULT linked)
    if(NOT linked STREQUAL "0")
      message(FATAL_ERROR "cannot link ${root}/${layer} to the ${layer} layer's sources: ${linked}")
    endif()
  endif()
  add_library(talvenor_${layer} STATIC ${arg_SOURCES})
  target_include_directories(talvenor_${layer} PUBLIC "${root}")
  target_link_libraries(talvenor_${layer} PRIVATE talvenor_warnings)
  foreach(below IN LISTS TALVENOR_LAYER_BELOW_${layer})
    target_link_libraries(talvenor_${layer} PUBLIC talvenor_${below})
  endforeach()

  if(TALVENOR_TESTS AND arg_TESTS)
    add_executable(${layer}_tests ${arg_TESTS})
    # With the fault plan, which a layer's tests may set in their own process.
    target_link_libraries(${layer}_tests PRIVATE talvenor_${layer} talvenor_fault_plan
                                                 talvenor_test_support talvenor_warnings
                                                 GTest::gtest_main)
    add_dependencies(${layer}_tests talvenor talvenor_fixed_clock talvenor_faulty)
    gtest_discover_tests(${layer}_tests DISCOVERY_TIMEOUT 120
                         DISCOVERY_MODE ${TALVENOR_DISCOVERY_MODE})
  endif()
endfunction()

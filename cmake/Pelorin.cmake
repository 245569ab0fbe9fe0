# Build helpers shared by every folder.
#
# pelorin_add_subdirectories(dir...)
#   Adds each listed folder that has a CMakeLists.txt; a folder without one is
#   passed over, so parts of the tree can grow one at a time.
# pelorin_add_child_directories()
#   Adds every direct child folder of the current one that has a CMakeLists.txt,
#   in name order.
# pelorin_add_test(NAME name LABEL label SOURCES src... [LIBS lib...])
#   A GoogleTest program; each of its tests is a CTest test carrying LABEL, so
#   `ctest -L LABEL` runs one deliverable or layer. Every test program gets a
#   scratch folder of its own for per-user state (PELORIN_HOME) and the build's
#   program folder (PELORIN_BIN).
# pelorin_embed_resources(...) and pelorin_embed_images(...)
#   Embed resource scripts and image files in a library; see Resources.cmake
#   and Images.cmake beside this file.

set(PELORIN_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${PELORIN_CMAKE_DIR}/Resources.cmake)
include(${PELORIN_CMAKE_DIR}/Images.cmake)

function(pelorin_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

function(pelorin_add_child_directories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

function(pelorin_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT PELORIN_TESTS)
    return()
  endif()
  if(NOT T_NAME OR NOT T_LABEL OR NOT T_SOURCES)
    message(FATAL_ERROR "pelorin_add_test needs NAME, LABEL and SOURCES")
  endif()
  include(GoogleTest)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  # The test program's own main gives it its scratch home and the build's
  # program folder unless the environment already names them.
  target_sources(${T_NAME} PRIVATE ${PELORIN_CMAKE_DIR}/test_main.cpp)
  target_compile_definitions(${T_NAME} PRIVATE
    PELORIN_TEST_HOME="${CMAKE_BINARY_DIR}/test-home/${T_NAME}"
    PELORIN_TEST_BIN="${CMAKE_BINARY_DIR}/bin")
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL})
endfunction()

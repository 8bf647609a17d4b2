# Helpers shared by the test, benchmark and fuzz folders.

# Adds every sub-folder of the current folder that has a CMakeLists.txt.
function(kesmo_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kesmo_add_gtest(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable, its tests registered with CTest. Tests find their
# fixtures through KESMO_FIXTURES (tests/fixtures) and the built programs
# through KESMO_BIN_DIR (the build folder).
function(kesmo_add_gtest name)
  # SERIAL: its tests run alone, for time limits that a machine busy with
  # other tests would break.
  cmake_parse_arguments(arg "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KESMO_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    KESMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KESMO_BIN_DIR="${CMAKE_BINARY_DIR}")
  if(arg_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

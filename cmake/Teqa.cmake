# Shared settings for every target of the project.

# msgpack-cxx is used without Boost.
add_library(teqa_msgpack INTERFACE)
target_link_libraries(teqa_msgpack INTERFACE msgpackc-cxx)
target_compile_definitions(teqa_msgpack INTERFACE MSGPACK_NO_BOOST)

# Three shared precompiled headers (libraries, window libraries, test binaries): a
# header image per target would cost about 300 MB each on disk.
# CONFIGURE writes only when the text changes, so a reconfigure does not rebuild every target.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/teqa_pch_stub.cpp CONTENT "int teqa_pch_stub() { return 0; }\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/teqa_pch_test_stub.cpp CONTENT "int main() { return 0; }\n")
add_library(teqa_pch_lib STATIC ${CMAKE_BINARY_DIR}/teqa_pch_stub.cpp)
target_link_libraries(teqa_pch_lib PRIVATE Qt6::Core)
target_precompile_headers(teqa_pch_lib PRIVATE <QtCore> <string> <vector> <memory> <functional> <map>)
add_library(teqa_pch_gui STATIC ${CMAKE_BINARY_DIR}/teqa_pch_stub.cpp)
target_link_libraries(teqa_pch_gui PRIVATE Qt6::Widgets)
target_precompile_headers(teqa_pch_gui PRIVATE <QtCore> <QWidget> <QDialog> <QLabel> <QLineEdit>
  <QTableView> <QMessageBox> <string> <vector> <memory> <functional> <map>)
add_executable(teqa_pch_test ${CMAKE_BINARY_DIR}/teqa_pch_test_stub.cpp)
target_link_libraries(teqa_pch_test PRIVATE Qt6::Core GTest::gtest)
target_precompile_headers(teqa_pch_test PRIVATE <QtCore> <gtest/gtest.h> <string> <vector>)
# Test code is compiled without optimisation and its files in batches (unity builds): at -O2 and
# one file at a time its compilation was over a third of a cold build, most of it reading the same
# headers again per file. Test code runs once per case; the code under test keeps the build's
# optimisation. The test header image must be made with the same level as the tests that reuse it.
# A batch is one file to the compiler: a fixture of a file's own namespace in a TEST_F is then
# reported as if it came from a header (-Wsubobject-linkage), which it does not.
set(TEQA_TEST_CODE_OPTIONS -O0 -Wno-subobject-linkage)
target_compile_options(teqa_pch_test PRIVATE ${TEQA_TEST_CODE_OPTIONS})

# -Werror for a developer's own tree; off by default, since changing the flags of a build tree
# recompiles all of it past the compiler cache. CI reads the build's output for warnings instead
# (scripts/test.sh).
option(TEQA_WERROR "Fail the build on a compiler warning" OFF)
function(teqa_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(TEQA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# teqa_library(NAME [GUI] [NO_UNITY] SOURCES... LIBS ...) : a static library of one folder; includes
# are root-relative ("shell/ManBaseNormalFrm.h"); GUI marks a library of windows.
function(teqa_library name)
  cmake_parse_arguments(A "GUI;NO_UNITY" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
  teqa_warnings(${name})
  if(A_NO_UNITY)
    # One file per compiler run: loading the shared header image (over 200 MB) costs a single
    # file more than parsing its headers saves.
    return()
  endif()
  # Eight files to a compiler run (unity build): one file alone spent most of its time loading
  # the same header image and Qt headers again; batched, a library's cold build takes about a
  # quarter of the CPU. Helpers in a file's unnamed namespace must not share a name with another
  # file's of the same library (NO_UNITY for a library whose files do).
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(A_GUI)
    target_precompile_headers(${name} REUSE_FROM teqa_pch_gui)
  else()
    target_precompile_headers(${name} REUSE_FROM teqa_pch_lib)
  endif()
endfunction()

# How ctest runs the GoogleTest cases: 0 gives every case a ctest entry and a process of its own
# (in isolation, spread over all cores); N > 0 splits each binary into N shard processes.
set(TEQA_TEST_SHARDS 0 CACHE STRING "0: one ctest entry per test case; N: N shards per test binary")
include(GoogleTest)

# teqa_test(NAME SOURCES... LIBS ...) : one test binary per folder, GoogleTest with a Qt application
# object. The shared main sets the platform, locale and source folder the tests expect.
function(teqa_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/test_main.cpp)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest Qt6::Widgets Qt6::Test)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/test_main.cpp PROPERTIES
    COMPILE_DEFINITIONS "TEQA_SOURCE_DIR_DEFAULT=\"${PROJECT_SOURCE_DIR}\"")
  teqa_warnings(${name})
  target_compile_options(${name} PRIVATE ${TEQA_TEST_CODE_OPTIONS})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/test_main.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_precompile_headers(${name} REUSE_FROM teqa_pch_test)
  if(A_LIBS MATCHES "teqa_server_")
    # Its tests copy the build's prepared demo counties: building the binary brings them up to date.
    add_dependencies(${name} teqa_demo_databases)
  endif()
  if(TEQA_TEST_SHARDS GREATER 0)
    math(EXPR last "${TEQA_TEST_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}.shard${i} COMMAND ${name})
      set_tests_properties(${name}.shard${i} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${TEQA_TEST_SHARDS};GTEST_SHARD_INDEX=${i}" TIMEOUT 900)
    endforeach()
  else()
    gtest_discover_tests(${name} TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# teqa_area(NAME [TEST_LIBS ...]) : a feature area (roll, statuschange, exchange, courses,
# termrecords, graduation, evaluation, exam, admin): the library teqa_NAME from the folder's *.cpp
# over the shell, and the test binary NAME_tests from its tests/*.cpp. The area exports its
# registerXxxPages(PageRegistry&), which app/Areas.cpp calls; app/ links every area.
function(teqa_area name)
  cmake_parse_arguments(A "" "" "TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  teqa_library(teqa_${name} GUI SOURCES ${sources} PUBLIC_LIBS teqa_shell)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(tests)
    teqa_test(${name}_tests SOURCES ${tests} LIBS teqa_${name} ${A_TEST_LIBS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TEQA_AREA_LIBRARIES teqa_${name})
endfunction()

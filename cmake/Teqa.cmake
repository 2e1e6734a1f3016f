# Shared settings for every target of the project.

# msgpack-cxx is used without Boost.
add_library(teqa_msgpack INTERFACE)
target_link_libraries(teqa_msgpack INTERFACE msgpackc-cxx)
target_compile_definitions(teqa_msgpack INTERFACE MSGPACK_NO_BOOST)

function(teqa_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# teqa_library(NAME SOURCES... LIBS ...) : a static library of one folder, its folder on the include path.
function(teqa_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
  teqa_warnings(${name})
  target_precompile_headers(${name} PRIVATE <QtCore> <string> <vector> <memory> <functional> <map>)
endfunction()

# teqa_test(NAME SOURCES... LIBS ...) : one test binary per folder, GoogleTest with a Qt application object.
function(teqa_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/test_main.cpp)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest Qt6::Widgets Qt6::Test)
  teqa_warnings(${name})
  target_precompile_headers(${name} PRIVATE <QtCore> <gtest/gtest.h> <string> <vector>)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;TEQA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 900)
endfunction()

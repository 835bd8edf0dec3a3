# Shared compile settings and the two helpers every directory uses:
#   engine_library(NAME [LIBS ...])  - a static library of every .cpp below the current directory
#                                      except *_test.cpp and main.cpp, plus one GoogleTest binary NAME_test of
#                                      the *_test.cpp files, registered with CTest.
#   engine_test_support(NAME ...)    - extra link libraries for NAME_test only.

add_library(engine_options INTERFACE)
target_compile_features(engine_options INTERFACE cxx_std_20)
target_include_directories(engine_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(engine_options INTERFACE -Wall -Wextra -Wno-unused-parameter -Woverloaded-virtual)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The data and the engine's own texts are Shift-JIS; sources are UTF-8 and the literals become Shift-JIS.
  # clang knows only UTF-8 execution text, so a clang build (the fuzz targets) keeps UTF-8 literals.
  target_compile_options(engine_options INTERFACE
    $<$<COMPILE_LANGUAGE:CXX>:-finput-charset=UTF-8 -fexec-charset=CP932>)
endif()
if(ENGINE_WERROR)
  target_compile_options(engine_options INTERFACE -Werror)
endif()
if(ENGINE_SANITIZE)
  target_compile_options(engine_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(engine_options INTERFACE -fsanitize=address,undefined)
endif()
if(ENGINE_TSAN)
  target_compile_options(engine_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(engine_options INTERFACE -fsanitize=thread)
endif()
if(ENGINE_FUZZ)
  target_compile_options(engine_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(engine_options INTERFACE -fsanitize=address,undefined)
endif()

function(engine_library name)
  cmake_parse_arguments(ARG "SERIAL_TESTS" "" "LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(tests ${srcs})
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "/testdata/")
  # A program's entry point never goes into a library (it would replace the test binary's own main).
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE engine_options ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC engine_options ${ARG_LIBS})
  if(ENGINE_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    # SERIAL_TESTS: the binary's tests share process-wide names (the single-instance mutex is named after
    # the program's path), so they must not run beside each other.
    set(lock)
    if(ARG_SERIAL_TESTS)
      set(lock RESOURCE_LOCK ${name}_test)
    endif()
    gtest_discover_tests(${name}_test
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "ENGINE_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}" ${lock}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

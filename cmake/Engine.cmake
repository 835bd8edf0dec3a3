# Shared compile settings and the declarations every component makes.
#
# A component is a folder with a CMakeLists.txt that declares it; its sources are every .cpp of that folder
# and of the subfolders that have no CMakeLists.txt of their own (those are components themselves).
#
#   engine_library(NAME [USES component...] [LIBS library...] [TEST_USES component...] [TEST_LIBS library...]
#                  [TEST_ONLY] [PROCESS_PER_TEST] [WHOLE_GAME_TESTS pattern...])
#       A static library of the component's sources except *_test.cpp and main.cpp (an INTERFACE target when
#       it has none), plus one GoogleTest binary NAME_test of its *_test.cpp files, registered with CTest.
#       USES names the engine components (or groups) its code may include and links them; LIBS are outside
#       libraries. The test binary may also include and link TEST_USES (test-only components, or a higher
#       component a test builds its fixture with) and TEST_LIBS. TEST_ONLY: test support (doubles, fixtures, helper processes) that only test
#       binaries may include and link, never a library the program links. WHOLE_GAME_TESTS: GoogleTest name
#       patterns (Suite.Name, * allowed) of the binary's long tests of the whole game (play-throughs, kill
#       loops), labelled `whole_game`: the sanitizer run leaves them to the normal run (ctest -LE whole_game).
#       Each test is a CTest test of its own, run in a process of its own; with ENGINE_TESTS_BATCHED a few
#       processes share the binary's tests (a CTest test each, and one more for the whole-game tests), but
#       for a binary declared PROCESS_PER_TEST, whose tests start the program and helper processes that
#       expect a process of their own.
#   engine_group(NAME component...)
#       A convenience target linking several components (`base`, `graphics`); USES may name a group.
#   engine_link_only(NAME component...)
#       NAME links the components without using them: its code includes nothing of theirs (a seam whose
#       other side is chosen at link time). The layering check lists these edges and reports an include
#       across one.
#
# The layering check (cmake/check_layering.cmake, the CTest test `layering`) reads these declarations: every
# #include of a project file must stay inside its component or reach a component its USES allow, directly
# or through theirs; the graph must have no cycle; only tests include test-only components.

if(ENGINE_UNITY_BUILD)
  # Every target made from here on batches its sources (the headers of the standard library and of
  # GoogleTest are read once a batch instead of once a file), but for the sources listed in unity_skip.cmake.
  set(CMAKE_UNITY_BUILD ON)
  include(${CMAKE_CURRENT_LIST_DIR}/unity_skip.cmake)
endif()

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
if(ENGINE_LINE_TABLES)
  # After the build type's -g, so it is the level that holds.
  target_compile_options(engine_options INTERFACE -g1)
endif()
if(ENGINE_SANITIZE)
  target_compile_options(engine_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(engine_options INTERFACE -fsanitize=address,undefined)
  # Every check the sanitizers add keeps a record with pointers in it, and in a position-independent program each
  # such pointer is a relocation: a test program carries tens of megabytes of them. Packed, they take a few
  # hundred kilobytes, and the sanitizer build needs half the disk.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" ENGINE_LINKER_PACKS_RELOCS)
  if(ENGINE_LINKER_PACKS_RELOCS)
    target_link_options(engine_options INTERFACE -Wl,-z,pack-relative-relocs)
  endif()
endif()
if(ENGINE_TSAN)
  target_compile_options(engine_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(engine_options INTERFACE -fsanitize=thread)
endif()
if(ENGINE_FUZZ)
  target_compile_options(engine_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage_ignorelist.txt)
  target_link_options(engine_options INTERFACE -fsanitize=address,undefined)
endif()

set_property(GLOBAL PROPERTY ENGINE_COMPONENTS "")
set_property(GLOBAL PROPERTY ENGINE_GROUPS "")

# The sources of the current component: its folder without the subfolders that declare their own.
function(_engine_component_sources out)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE nested LIST_DIRECTORIES false ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${nested})
    get_filename_component(sub ${list_file} DIRECTORY)
    string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" sub "${sub}")
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

function(engine_library name)
  cmake_parse_arguments(ARG "TEST_ONLY;PROCESS_PER_TEST" "" "USES;LIBS;TEST_USES;TEST_LIBS;WHOLE_GAME_TESTS" ${ARGN})
  _engine_component_sources(srcs)
  set(tests ${srcs})
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER srcs EXCLUDE REGEX "/testdata/")
  # A program's entry point never goes into a library (it would replace the test binary's own main).
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  if(ENGINE_UNITY_BUILD)
    foreach(src ${srcs} ${tests})
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
      if(rel IN_LIST ENGINE_UNITY_SKIP)
        set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()

  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY ENGINE_COMPONENTS ${name})
  set_property(GLOBAL PROPERTY ENGINE_COMPONENT_${name}_DIR ${dir})
  set_property(GLOBAL PROPERTY ENGINE_COMPONENT_${name}_USES ${ARG_USES})
  set_property(GLOBAL PROPERTY ENGINE_COMPONENT_${name}_TEST_USES ${ARG_TEST_USES})
  set_property(GLOBAL PROPERTY ENGINE_COMPONENT_${name}_TEST_ONLY ${ARG_TEST_ONLY})

  if(ARG_TEST_ONLY AND NOT ENGINE_TESTS)
    return()
  endif()
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE engine_options ${ARG_USES} ${ARG_LIBS})
  else()
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC engine_options ${ARG_USES} ${ARG_LIBS})
  endif()
  if(ENGINE_TESTS AND tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_USES} ${ARG_TEST_LIBS}
                          GTest::gtest GTest::gmock GTest::gtest_main)
    set(discover WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60)
    set(properties ENVIRONMENT "ENGINE_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}")
    string(JOIN ":" whole_game ${ARG_WHOLE_GAME_TESTS})
    if(ENGINE_TESTS_BATCHED AND NOT ARG_PROCESS_PER_TEST)
      # A few processes run every test of the program (the whole-game ones apart), each a share of them
      # (GoogleTest's sharding), a share for about three test files; the larger programs start first.
      list(LENGTH tests files)
      math(EXPR shards "(${files} + 2) / 3")
      math(EXPR last "${shards} - 1")
      set(run ${name}_test)
      if(ARG_WHOLE_GAME_TESTS)
        set(run ${name}_test --gtest_filter=-${whole_game})
        add_test(NAME ${name}_test_whole_game COMMAND ${name}_test --gtest_filter=${whole_game})
        set_tests_properties(${name}_test_whole_game PROPERTIES ENVIRONMENT "ENGINE_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}"
                             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TIMEOUT 1800 LABELS whole_game COST 1000)
      endif()
      foreach(shard RANGE ${last})
        add_test(NAME ${name}_test_${shard} COMMAND ${run})
        set_tests_properties(${name}_test_${shard} PROPERTIES
          ENVIRONMENT "ENGINE_TEST_SOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
          WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} TIMEOUT 1800 COST ${files})
      endforeach()
    elseif(ARG_WHOLE_GAME_TESTS)
      gtest_discover_tests(${name}_test ${discover} TEST_FILTER "-${whole_game}" PROPERTIES ${properties})
      # The long ones start first, so that the short ones fill the other processors around them. They play
      # the whole game (or tour it in a window, with its own time limits), which on a small, busy machine
      # takes longer than the suite's default limit of a test.
      gtest_discover_tests(${name}_test ${discover} TEST_FILTER "${whole_game}"
                           PROPERTIES ${properties} LABELS whole_game COST 1000 TIMEOUT 1800)
    else()
      gtest_discover_tests(${name}_test ${discover} PROPERTIES ${properties})
    endif()
  endif()
endfunction()

function(engine_group name)
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ENGINE_GROUPS ${name})
  set_property(GLOBAL PROPERTY ENGINE_GROUP_${name} ${ARGN})
endfunction()

function(engine_link_only name)
  target_link_libraries(${name} PUBLIC ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ENGINE_COMPONENT_${name}_LINKS ${ARGN})
endfunction()

# Writes the declared graph for the layering check and registers the check with CTest. Called once, at
# the end of the top-level CMakeLists.txt, when every component is declared.
function(engine_layering_check)
  get_property(components GLOBAL PROPERTY ENGINE_COMPONENTS)
  get_property(groups GLOBAL PROPERTY ENGINE_GROUPS)
  set(text "# Written by engine_layering_check(); read by cmake/check_layering.cmake.\n")
  string(APPEND text "set(ENGINE_COMPONENTS \"${components}\")\nset(ENGINE_GROUPS \"${groups}\")\n")
  foreach(name ${components})
    foreach(key DIR USES TEST_USES TEST_ONLY LINKS)
      get_property(value GLOBAL PROPERTY ENGINE_COMPONENT_${name}_${key})
      string(APPEND text "set(ENGINE_COMPONENT_${name}_${key} \"${value}\")\n")
    endforeach()
  endforeach()
  foreach(name ${groups})
    get_property(value GLOBAL PROPERTY ENGINE_GROUP_${name})
    string(APPEND text "set(ENGINE_GROUP_${name} \"${value}\")\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layering_graph.cmake CONTENT "${text}")
  if(ENGINE_TESTS)
    add_test(NAME layering
      COMMAND ${CMAKE_COMMAND} -DGRAPH=${CMAKE_BINARY_DIR}/layering_graph.cmake -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
              -P ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake)
    # The check itself, on a small tree that breaks each rule once.
    add_test(NAME layering_check_finds_each_offence
      COMMAND ${CMAKE_COMMAND} -DCHECK=${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake
              -DFIXTURE=${PROJECT_SOURCE_DIR}/cmake/layering_fixture -P ${PROJECT_SOURCE_DIR}/cmake/check_layering_test.cmake)
  endif()
endfunction()

# A guarded SDL call gives SDL's failure when the display is lost: a null pointer, or -1 for an int that is
# negative on failure. A function whose result has no such value (a truth value, flags, an id) would read a
# lost display as success, so adding one to the table of guarded calls must not compile. sdl_api.cpp is
# compiled as it is, then with SDL_GetWindowGrab (SDL_bool) and with SDL_GetWindowPixelFormat (Uint32) added
# to the table in a copy of sdl_api.h found before the real one.
# cmake -DCXX=<compiler> -DSOURCE_DIR=<project> "-DINCLUDES=<SDL's include folders>" "-DFLAGS=<SDL's flags>"
#       -DWORK=<folder> -P lost_result_check.cmake
file(READ ${SOURCE_DIR}/platform/sdl/sdl_api.h header)
set(first "  X(SDL_CreateWindow) \\")
string(FIND "${header}" "${first}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the table of guarded calls does not begin with SDL_CreateWindow")
endif()
set(include_flags)
foreach(folder ${INCLUDES})
  list(APPEND include_flags -I${folder})
endforeach()
foreach(added NONE SDL_GetWindowGrab SDL_GetWindowPixelFormat)
  set(copy ${WORK}/${added})
  if(added STREQUAL "NONE")
    file(REMOVE_RECURSE ${copy})
  else()
    string(REPLACE "${first}" "${first}\n  X(${added}) \\" changed "${header}")
    file(WRITE ${copy}/platform/sdl/sdl_api.h "${changed}")
  endif()
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${copy} -I${SOURCE_DIR} ${include_flags} ${FLAGS}
                          ${SOURCE_DIR}/platform/sdl/sdl_api.cpp
                  RESULT_VARIABLE result ERROR_VARIABLE err)
  if(added STREQUAL "NONE" AND NOT result EQUAL 0)
    message(FATAL_ERROR "sdl_api.cpp does not compile as it is:\n${err}")
  elseif(NOT added STREQUAL "NONE" AND result EQUAL 0)
    message(FATAL_ERROR "the table takes ${added}, whose result has no failure value")
  elseif(NOT added STREQUAL "NONE" AND NOT err MATCHES "returns nothing, a pointer or an int that is negative on failure")
    message(FATAL_ERROR "${added} is refused for another reason:\n${err}")
  endif()
endforeach()

# Fails unless the GL call recorder wraps every GL and GLU function the library
# calls: the gl* and glu* symbols the objects of the static library leave
# undefined must all be listed in gl_functions.inc. A function the library
# calls but the list lacks would reach Mesa unrecorded, and tests that expect
# no such call would pass without seeing it.
#
# EGL (egl*) is the context layer, not GL: its calls are not recorded and not
# matched here. Symbols the library defines itself are left out.
#
#   cmake -DNM=<nm> -DLIBRARY=<liborvane.a> -DLIST=<gl_functions.inc> -P check_gl_functions.cmake
foreach(v NM LIBRARY LIST)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "check_gl_functions: expected -D${v}=..., found none")
  endif()
endforeach()

# The GL and GLU symbols nm prints in the given mode (--undefined-only or --defined-only).
function(gl_symbols mode out)
  execute_process(COMMAND ${NM} ${mode} ${LIBRARY}
                  OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_gl_functions: expected ${NM} ${mode} ${LIBRARY} to succeed, found ${rc}: ${err}")
  endif()
  string(REGEX MATCHALL "[ \t][A-Za-z][ \t]+glu?[A-Z][A-Za-z0-9_]*" hits "${text}")
  set(names "")
  foreach(h ${hits})
    string(REGEX REPLACE ".*[ \t](glu?[A-Z][A-Za-z0-9_]*)$" "\\1" name "${h}")
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

gl_symbols(--undefined-only needed)
gl_symbols(--defined-only defined)
if(defined)
  list(REMOVE_ITEM needed ${defined})
endif()
list(LENGTH needed count)
if(count EQUAL 0)
  message(FATAL_ERROR "check_gl_functions: expected GL symbols undefined in ${LIBRARY}, found none")
endif()

file(STRINGS ${LIST} lines REGEX "^GLFN")
set(listed "")
foreach(line ${lines})
  string(REGEX REPLACE "^GLFN[0-9]*\\([^,]+, *([A-Za-z0-9_]+).*" "\\1" fn "${line}")
  list(APPEND listed ${fn})
endforeach()

set(missing ${needed})
list(REMOVE_ITEM missing ${listed})
if(missing)
  list(SORT missing)
  list(JOIN missing ", " text)
  message(FATAL_ERROR "check_gl_functions: expected every GL function the library calls in ${LIST}, "
                      "found these missing: ${text}")
endif()
message(STATUS "all ${count} GL and GLU functions the library calls are wrapped")

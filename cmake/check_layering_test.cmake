# The test of the layering check itself: runs it over cmake/layering_fixture/ (a declared graph and a few
# files, each offending include marked) and wants exactly the offences it holds reported, and a failure.
#   cmake -DCHECK=<check_layering.cmake> -DFIXTURE=<layering_fixture> -P check_layering_test.cmake

execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${FIXTURE}/graph.cmake -DSOURCE_DIR=${FIXTURE} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the graph:\n${report}")
endif()

set(expected
    "cycle in the declared graph: loop_a -> loop_b -> loop_a"
    "low/low.h: includes \"high/high.h\", but low may not use high"
    "low/low_test.cpp: includes \"high/high.h\", but low may not use high"
    "high/high.cpp: includes \"low/testing/fake.h\" of the test-only component low_testing"
    "high/high.h: includes \"stray/stray.h\", which belongs to no component"
    "low/angled.h: includes \"high/high.h\", but low may not use high"
    "low/low.cpp: includes \"loop_a/loop_a.h\", but low only links loop_a"
    "high/testing/helper.h: belongs to a testing/ folder of high, which is not a test-only component")
foreach(line IN LISTS expected)
  string(FIND "${report}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not report: ${line}\n${report}")
  endif()
endforeach()

# Allowed includes are not reported: a test using test support and a folder outside the components, a
# library using what it declares, test support using its component, a file in a plain subfolder.
string(REGEX MATCHALL "[^\n]*: (includes|belongs)[^\n]*" reported "${report}")
list(LENGTH reported count)
if(NOT count EQUAL 7)
  message(FATAL_ERROR "the check reported other lines than the offences:\n${report}")
endif()

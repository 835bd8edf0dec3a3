# The test fuzz_seeds.<target>: runs TARGET on its seed corpus CORPUS, its shared-memory names in a set of
# their own (ENGINE_SHM_NAMESPACE), and fails when the run fails or leaves any shared-memory object of that
# set behind: a test leaves nothing on the system.
string(RANDOM LENGTH 16 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" tag)
get_filename_component(target_name "${TARGET}" NAME)
set(space "seeds_${target_name}_${tag}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ENGINE_SHM_NAMESPACE=${space} ${TARGET} ${CORPUS}
                RESULT_VARIABLE result)
file(GLOB left "/dev/shm/*~${space}~*")
foreach(object ${left})
  file(REMOVE "${object}")
endforeach()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${target_name} on its seed corpus: ${result}")
endif()
if(left)
  message(FATAL_ERROR "${target_name} left shared memory behind: ${left}")
endif()

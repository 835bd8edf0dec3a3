# The test fuzz_seeds.<target>: runs TARGET on its seed corpus CORPUS, its shared-memory names in a set of
# their own (ENGINE_SHM_NAMESPACE), and fails when the run fails or leaves anything behind: a shared-memory
# object of that set, or a file of the process's own ("<target>.<process id>...", fuzz_file.h) in /dev/shm
# or /tmp. A test leaves nothing on the system.
string(RANDOM LENGTH 16 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" tag)
get_filename_component(target_name "${TARGET}" NAME)
set(space "seeds_${target_name}_${tag}")
get_filename_component(pid_file "${CORPUS}.${tag}.pid" ABSOLUTE)
# The shell hands its own process to the target, so the id it writes is the target's.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ENGINE_SHM_NAMESPACE=${space}
                        sh -c "echo $$ > \"$2\"; exec \"$0\" \"$1\"" ${TARGET} ${CORPUS} ${pid_file}
                RESULT_VARIABLE result)
file(STRINGS "${pid_file}" pid LIMIT_COUNT 1)
file(REMOVE "${pid_file}")
file(GLOB left "/dev/shm/*~${space}~*")
if(pid)
  file(GLOB own "/dev/shm/${target_name}.${pid}*" "/tmp/${target_name}.${pid}*")
  list(APPEND left ${own})
endif()
foreach(thing ${left})
  file(REMOVE_RECURSE "${thing}")
endforeach()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${target_name} on its seed corpus: ${result}")
endif()
if(NOT pid)
  message(FATAL_ERROR "${target_name}: no process id came back from the run")
endif()
if(left)
  message(FATAL_ERROR "${target_name} left behind: ${left}")
endif()

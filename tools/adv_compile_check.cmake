# Runs adv_compile on a script with errors on two lines, a `0:` line among them: the tool must name both
# lines on standard error, exit with a failure and write nothing.
# cmake -DTOOL=<adv_compile> -DWORK=<folder> -P adv_compile_check.cmake
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/bad.adv "wait\n0: showmsg text=\"cut here?\"\nwait ms=x\nwait\n")
file(REMOVE ${WORK}/bad.txt)
execute_process(COMMAND ${TOOL} ${WORK}/bad.adv ${WORK}/bad.txt RESULT_VARIABLE result ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "adv_compile exited 0 on a script with errors")
endif()
foreach(line 2 3)
  if(NOT err MATCHES "bad.adv:${line}: ")
    message(FATAL_ERROR "adv_compile did not report line ${line}: ${err}")
  endif()
endforeach()
if(EXISTS ${WORK}/bad.txt)
  message(FATAL_ERROR "adv_compile wrote a script with errors")
endif()

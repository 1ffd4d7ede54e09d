# Runs the failing registry and checks its report and exit status.
execute_process(COMMAND ${RUNNER} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(status EQUAL 0)
  message(FATAL_ERROR "a run with failed checks exited with success")
endif()
foreach(expected
    "[       OK ] tovra_input.test.Harness: passes before"
    "[  FAILED  ] tovra_input.test.Harness: fails a truth assertion"
    "[  FAILED  ] tovra_input.test.Harness: fails a tolerance assertion"
    "dir and 1.0 are out of tolerance"
    "[       OK ] tovra_input.test.Harness: passes after"
    "2 FAILED TESTS")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the report lacks: ${expected}")
  endif()
endforeach()
string(FIND "${out}" "unreachable" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "a check went on after its first failed assertion")
endif()
string(FIND "${out}" "passes before" first)
string(FIND "${out}" "passes after" last)
if(NOT first LESS last)
  message(FATAL_ERROR "the checks did not run in registry order")
endif()

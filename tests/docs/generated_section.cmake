# Compares the part of PAGE between the lines BEGIN and END with what
# GENERATOR prints, and fails naming the page when they differ. With
# -DUPDATE=ON it writes the generator's output there instead.
#   cmake -DGENERATOR=exe -DPAGE=docs/x.md -DBEGIN=... -DEND=... [-DUPDATE=ON] -P generated_section.cmake
execute_process(COMMAND ${GENERATOR} OUTPUT_VARIABLE generated RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed (${status})")
endif()
file(READ ${PAGE} page)
string(FIND "${page}" "${BEGIN}\n" begin_at)
string(FIND "${page}" "\n${END}" end_at)
if(begin_at EQUAL -1 OR end_at EQUAL -1 OR end_at LESS begin_at)
  message(FATAL_ERROR "${PAGE}: no lines '${BEGIN}' and '${END}' around the generated part")
endif()
string(LENGTH "${BEGIN}\n" begin_length)
math(EXPR content_at "${begin_at} + ${begin_length}")
math(EXPR content_length "${end_at} + 1 - ${content_at}")
string(SUBSTRING "${page}" ${content_at} ${content_length} written)
if("${written}" STREQUAL "${generated}")
  return()
endif()
if(UPDATE)
  string(SUBSTRING "${page}" 0 ${content_at} head)
  math(EXPR tail_at "${end_at} + 1")
  string(SUBSTRING "${page}" ${tail_at} -1 tail)
  file(WRITE ${PAGE} "${head}${generated}${tail}")
  message(STATUS "${PAGE}: the generated part rewritten")
  return()
endif()
get_filename_component(generator_name ${GENERATOR} NAME)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${generator_name}.md "${generated}")
message(FATAL_ERROR "${PAGE}: the part between '${BEGIN}' and '${END}' is not what ${generator_name} prints "
                    "now (${CMAKE_CURRENT_BINARY_DIR}/${generator_name}.md); the build target "
                    "tovra_input_docs_update writes it there")

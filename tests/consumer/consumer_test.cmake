# Installs the build into a fresh prefix, then builds and runs the consumer
# project against it: through find_package, requiring as components the
# companions that were built; again with every companion's library hidden,
# where the core and the recorder (which needs none) are found; and through
# pkg-config. Required with its library hidden, the camera fails the
# configuration, naming glm.
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(JOIN ARGV " " command)
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

set(hide_libraries -DTOVRA_INPUT_HIDDEN=ON -DCMAKE_DISABLE_FIND_PACKAGE_glm=ON -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON
                   -DCMAKE_DISABLE_FIND_PACKAGE_tomlplusplus=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON)
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
              "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
run(${configure} -B ${WORK_DIR}/build -DTOVRA_INPUT_EXPECT_SDL2=${EXPECT_SDL2}
    -DTOVRA_INPUT_EXPECT_FLY_CAMERA=${EXPECT_FLY_CAMERA} -DTOVRA_INPUT_EXPECT_BINDINGS_FILE=${EXPECT_BINDINGS_FILE}
    -DTOVRA_INPUT_EXPECT_RECORDING=ON)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
foreach(companion IN ITEMS sdl2 fly_camera bindings_file)
  string(TOUPPER ${companion} name)
  if(EXPECT_${name})
    run(${WORK_DIR}/build/consumer_${companion})
  endif()
endforeach()
# The recorder needs no library: it is always built and installed.
run(${WORK_DIR}/build/consumer_recording ${WORK_DIR})

run(${configure} -B ${WORK_DIR}/core ${hide_libraries})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/core)
run(${WORK_DIR}/core/consumer)
run(${WORK_DIR}/core/consumer_recording ${WORK_DIR})

if(EXPECT_FLY_CAMERA)
  execute_process(COMMAND ${configure} -B ${WORK_DIR}/unfound ${hide_libraries} -DTOVRA_INPUT_EXPECT_FLY_CAMERA=ON
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0 OR NOT output MATCHES "tovra::fly_camera needs glm, which was not found")
    message(FATAL_ERROR "COMPONENTS fly_camera without glm: status ${status}, and no message naming glm:\n${output}")
  endif()
endif()

find_program(PKG_CONFIG pkg-config)
if(NOT PKG_CONFIG)
  message(STATUS "pkg-config not installed: the pkg-config half is skipped")
  return()
endif()
file(GLOB_RECURSE pc_file ${prefix}/tovra_input.pc)
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs tovra_input OUTPUT_VARIABLE flags RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know tovra_input")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(extra UNIX_COMMAND "${CXX_FLAGS} ${LINKER_FLAGS}")
run(${CXX} -std=c++20 ${extra} ${SOURCE_DIR}/main.cpp ${flags} -o ${WORK_DIR}/consumer_pkg_config)
run(${WORK_DIR}/consumer_pkg_config)

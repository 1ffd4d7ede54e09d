# Installs the build into a fresh prefix, then builds and runs the consumer
# project against it: through find_package, requiring as components the
# companions that were built; again with every companion's library hidden,
# where only the core is found; and through pkg-config. Required with their
# library hidden, the camera and the recorder fail the configuration, naming
# glm and libdeflate.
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
                   -DCMAKE_DISABLE_FIND_PACKAGE_tomlplusplus=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON
                   -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON)
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
              "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# The recorder is built wherever libdeflate is found.
file(GLOB_RECURSE recording_targets ${prefix}/tovra_input_recordingTargets.cmake)
if(recording_targets)
  set(EXPECT_RECORDING ON)
else()
  set(EXPECT_RECORDING OFF)
endif()
run(${configure} -B ${WORK_DIR}/build -DTOVRA_INPUT_EXPECT_SDL2=${EXPECT_SDL2}
    -DTOVRA_INPUT_EXPECT_FLY_CAMERA=${EXPECT_FLY_CAMERA} -DTOVRA_INPUT_EXPECT_BINDINGS_FILE=${EXPECT_BINDINGS_FILE}
    -DTOVRA_INPUT_EXPECT_RECORDING=${EXPECT_RECORDING})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
foreach(companion IN ITEMS sdl2 fly_camera bindings_file)
  string(TOUPPER ${companion} name)
  if(EXPECT_${name})
    run(${WORK_DIR}/build/consumer_${companion})
  endif()
endforeach()
if(EXPECT_RECORDING)
  run(${WORK_DIR}/build/consumer_recording ${WORK_DIR})
endif()

run(${configure} -B ${WORK_DIR}/core ${hide_libraries})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/core)
run(${WORK_DIR}/core/consumer)

# A required companion whose library is hidden fails, naming it.
function(expect_unfound component option library)
  execute_process(COMMAND ${configure} -B ${WORK_DIR}/unfound_${component} ${hide_libraries} -D${option}=ON
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(status EQUAL 0 OR NOT output MATCHES "tovra::${component} needs ${library}, which was not found")
    message(FATAL_ERROR "COMPONENTS ${component} without ${library}: status ${status}, and no message naming "
                        "${library}:\n${output}")
  endif()
endfunction()
if(EXPECT_FLY_CAMERA)
  expect_unfound(fly_camera TOVRA_INPUT_EXPECT_FLY_CAMERA glm)
endif()
if(EXPECT_RECORDING)
  expect_unfound(recording TOVRA_INPUT_EXPECT_RECORDING libdeflate)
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

include("${CMAKE_CURRENT_LIST_DIR}/tovra_inputTargets.cmake")

# The camera companion, where it was installed.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/tovra_input_fly_cameraTargets.cmake")
  include(CMakeFindDependencyMacro)
  find_dependency(glm CONFIG)
  include("${CMAKE_CURRENT_LIST_DIR}/tovra_input_fly_cameraTargets.cmake")
endif()

# The SDL2 glue, where it was built and installed.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/tovra_input_sdl2Targets.cmake")
  include(CMakeFindDependencyMacro)
  find_dependency(SDL2 CONFIG)
  include("${CMAKE_CURRENT_LIST_DIR}/tovra_input_sdl2Targets.cmake")
endif()

# The bindings file companion, where it was installed.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/tovra_input_bindings_fileTargets.cmake")
  include(CMakeFindDependencyMacro)
  find_dependency(tomlplusplus CONFIG)
  include("${CMAKE_CURRENT_LIST_DIR}/tovra_input_bindings_fileTargets.cmake")
endif()

# The recording companion, where it was installed.
if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/tovra_input_recordingTargets.cmake")
  include(CMakeFindDependencyMacro)
  find_dependency(ZLIB)
  include("${CMAKE_CURRENT_LIST_DIR}/tovra_input_recordingTargets.cmake")
endif()

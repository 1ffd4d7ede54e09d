include("${CMAKE_CURRENT_LIST_DIR}/tovra_inputTargets.cmake")

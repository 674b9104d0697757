# Without a build type, single-configuration generators compile without
# optimisation: the acquisition and conversion paths then run several times
# slower than the figures the project is measured by. Default to an optimised
# build that keeps its debug information; an explicit -DCMAKE_BUILD_TYPE wins,
# and multi-configuration generators choose per build.
get_property(_gx_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT _gx_multi_config AND NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Debug, Release, RelWithDebInfo or MinSizeRel" FORCE)
  message(STATUS "No build type given: RelWithDebInfo")
endif()
unset(_gx_multi_config)

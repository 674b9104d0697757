# Every first-party header is included by its path ("platform/widgets/Chart.h", "base/Clock.h"). A bare
# file name still compiles in a unit that lies beside the header, so the build alone lets it
# through; this check names every such line.
#   cmake -DROOT=<source tree> -P QualifiedIncludes.cmake
set(bare "")
# Every folder the build adds; build folders have no CMakeLists.txt of their own.
file(GLOB folders ${ROOT}/*/CMakeLists.txt)
list(TRANSFORM folders REPLACE "/CMakeLists.txt$" "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources ${folder}/*.c ${folder}/*.cpp ${folder}/*.h)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+\"")
    foreach(line IN LISTS lines)
      # The instrument's C interface and moc's output are the only bare names.
      if(NOT line MATCHES "\"(qv7\\.h|[^\"]*\\.moc)\"")
        list(APPEND bare "${source}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(bare)
  list(JOIN bare "\n" text)
  message(FATAL_ERROR "Include these by their path from the top of the tree:\n${text}")
endif()

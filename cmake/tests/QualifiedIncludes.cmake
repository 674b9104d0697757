# Every first-party header is included by its path ("platform/widgets/Chart.h",
# "instrument/src/base/Clock.h"). A bare file name still compiles in a unit that lies beside the
# header, so the build alone lets it through; this check names every such line. So it does for
# the instrument library's folder-relative names ("base/Clock.h") outside instrument/src: a target
# that links qv7internals would compile them, but the path would no longer name the library.
#   cmake -DROOT=<source tree> -P QualifiedIncludes.cmake
set(bare "")
set(internal_folders "base|usb|device|eeprom|firmware|exports")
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
        list(APPEND bare "  ${source}: ${line}")
      endif()
    endforeach()
    if(NOT source MATCHES "^${ROOT}/instrument/src/")
      file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${internal_folders})/")
      foreach(line IN LISTS lines)
        list(APPEND bare "  ${source}: ${line}")
      endforeach()
    endif()
  endforeach()
endforeach()
if(bare)
  # Indented lines are printed as they are, not wrapped.
  list(JOIN bare "\n" text)
  message(FATAL_ERROR "Include these by their path from the top of the tree:\n${text}")
endif()

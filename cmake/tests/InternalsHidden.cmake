# Whether a unit compiled with a target's include directories (INCLUDES, "|"-separated) reaches
# the instrument library's internals folder-relative: EXPECT "hidden" for the program and the
# application library, which see only qv7.h, "visible" for a target linking qv7internals.
#   cmake -DCOMPILER=<c++> -DINCLUDES=<dirs> -DEXPECT=hidden|visible -DWORK=<dir> -P InternalsHidden.cmake
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp "#include \"base/Clock.h\"\n")
string(REPLACE "|" ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND "-I")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${includes} ${WORK}/probe.cpp
                RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(EXPECT STREQUAL "hidden")
  if(NOT failed)
    message(FATAL_ERROR "#include \"base/Clock.h\" compiles with ${INCLUDES}")
  # GCC: "base/Clock.h: No such file or directory"; Clang: "'base/Clock.h' file not found".
  elseif(NOT errors MATCHES "base/Clock\\.h(: No such file|' file not found)")
    message(FATAL_ERROR "The probe failed for another reason:\n${errors}")
  endif()
elseif(failed)
  message(FATAL_ERROR "#include \"base/Clock.h\" does not compile with ${INCLUDES}:\n${errors}")
endif()

# Writes the man page of one program from its own --help and --version (help2man).
#   cmake -DHELP2MAN=path -DPROGRAM=path -DNAME=velmora-rar -DSUMMARY="..." -DOUTPUT=page.1 [-DOPTIONAL=ON] -P MakeManPage.cmake
# The program runs without a display or sound device, and is stopped after ten seconds. An
# OPTIONAL program that does not answer --version with "NAME VERSION" gets no page (and a
# warning) instead of failing the build.
set(quiet env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy)
execute_process(COMMAND ${quiet} "${PROGRAM}" --version
  OUTPUT_VARIABLE version RESULT_VARIABLE rc ERROR_QUIET TIMEOUT 10)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^${NAME} [0-9]")
  file(REMOVE "${OUTPUT}")
  if(OPTIONAL)
    message(WARNING "${NAME} does not answer --version yet: no man page for it")
    return()
  endif()
  message(FATAL_ERROR "${NAME} --version gave \"${version}\" (exit ${rc}), not \"${NAME} VERSION\"")
endif()
execute_process(COMMAND ${quiet} "${HELP2MAN}" --no-info --section=1 "--name=${SUMMARY}" "--output=${OUTPUT}.tmp" "${PROGRAM}"
  RESULT_VARIABLE rc TIMEOUT 30)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "help2man failed for ${NAME} (${rc})")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

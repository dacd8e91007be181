# Puts the generated show into build/show/: rizoda.ra (every asset but the sync file, stored and
# encrypted with the RAR 2.0 cipher under the archive password setting) and data/ holding only
# the sync file, built from the choreography text by velmora-sync. Included by CMakeLists.txt
# (configure time) and run as a script (cmake -P) at build time.

set(VELMORA_SYNC_FILE_NAME "OYHYHRBWDELMQZCGV_KFW_CSLI")

if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DGEN_DIR=... -DSHOW_DIR=... -DRAR_TOOL=... -DSYNC_TOOL=... -P AssembleShow.cmake
  file(STRINGS "${GEN_DIR}/assets.list" names)
  file(MAKE_DIRECTORY "${SHOW_DIR}/data")
  # Start from an empty data folder, so no stale loose file can stand in for an archive member.
  file(GLOB old "${SHOW_DIR}/data/*")
  if(old)
    file(REMOVE_RECURSE ${old})
  endif()
  execute_process(
    COMMAND "${SYNC_TOOL}" build "${GEN_DIR}/choreography.sync" "${SHOW_DIR}/data/${VELMORA_SYNC_FILE_NAME}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building the sync file failed (${rc})")
  endif()
  execute_process(
    COMMAND "${RAR_TOOL}" create --encrypt 2.0 -C "${GEN_DIR}/assets" "${SHOW_DIR}/rizoda.ra" ${names}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "packing the show's archive failed (${rc})")
  endif()
  return()
endif()

function(velmora_assemble_show)
  get_property(gen_dir GLOBAL PROPERTY VELMORA_SHOWGEN_DIR)
  get_property(src_dir GLOBAL PROPERTY VELMORA_SHOWGEN_SOURCE)
  set(show_dir "${PROJECT_BINARY_DIR}/show")
  foreach(tool velmora-rar velmora-sync)
    if(NOT TARGET ${tool})
      message(FATAL_ERROR "the show folder needs the ${tool} tool")
    endif()
  endforeach()
  add_custom_command(
    OUTPUT "${show_dir}/stamp"
    COMMAND ${CMAKE_COMMAND} "-DGEN_DIR=${gen_dir}" "-DSHOW_DIR=${show_dir}"
            "-DRAR_TOOL=$<TARGET_FILE:velmora-rar>" "-DSYNC_TOOL=$<TARGET_FILE:velmora-sync>"
            -P "${src_dir}/AssembleShow.cmake"
    COMMAND ${CMAKE_COMMAND} -E touch "${show_dir}/stamp"
    DEPENDS "${gen_dir}/stamp" "${src_dir}/AssembleShow.cmake" velmora-rar velmora-sync
    COMMENT "Assembling the show folder build/show (archive and sync file)"
    VERBATIM)
  add_custom_target(show-data ALL DEPENDS "${show_dir}/stamp")
  add_dependencies(show-data showgen-files)
endfunction()

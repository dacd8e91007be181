# Puts the generated show into build/show/: rizoda.ra (every asset but the sync file) when the
# archive tool exists, else the assets as loose files under data/; the sync file always under
# data/. Included by CMakeLists.txt (configure time) and run as a script (cmake -P) to pack.

set(VELMORA_SYNC_FILE_NAME "OYHYHRBWDELMQZCGV_KFW_CSLI")

if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DGEN_DIR=... -DSHOW_DIR=... [-DRAR_TOOL=...] -P AssembleShow.cmake
  file(STRINGS "${GEN_DIR}/assets.list" names)
  file(MAKE_DIRECTORY "${SHOW_DIR}/data")
  # Start from an empty data folder so nothing stale can stand in for a missing asset.
  file(GLOB old "${SHOW_DIR}/data/*")
  if(old)
    file(REMOVE_RECURSE ${old})
  endif()
  file(COPY_FILE "${GEN_DIR}/data/${VELMORA_SYNC_FILE_NAME}" "${SHOW_DIR}/data/${VELMORA_SYNC_FILE_NAME}")
  file(REMOVE "${SHOW_DIR}/rizoda.ra")
  if(RAR_TOOL)
    execute_process(
      COMMAND "${RAR_TOOL}" create "${SHOW_DIR}/rizoda.ra" ${names}
      WORKING_DIRECTORY "${GEN_DIR}/assets"
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      file(REMOVE "${SHOW_DIR}/rizoda.ra")
      message(FATAL_ERROR "packing the show's archive failed (${rc})")
    endif()
  else()
    foreach(n IN LISTS names)
      file(COPY_FILE "${GEN_DIR}/assets/${n}" "${SHOW_DIR}/data/${n}")
    endforeach()
  endif()
  return()
endif()

function(velmora_assemble_show)
  get_property(gen_dir GLOBAL PROPERTY VELMORA_SHOWGEN_DIR)
  get_property(src_dir GLOBAL PROPERTY VELMORA_SHOWGEN_SOURCE)
  set(show_dir "${PROJECT_BINARY_DIR}/show")
  set(rar_args "")
  set(rar_dep "")
  if(TARGET velmora-rar)
    set(rar_args "-DRAR_TOOL=$<TARGET_FILE:velmora-rar>")
    set(rar_dep velmora-rar)
  endif()
  add_custom_command(
    OUTPUT "${show_dir}/stamp"
    COMMAND ${CMAKE_COMMAND} "-DGEN_DIR=${gen_dir}" "-DSHOW_DIR=${show_dir}" ${rar_args} -P "${src_dir}/AssembleShow.cmake"
    COMMAND ${CMAKE_COMMAND} -E touch "${show_dir}/stamp"
    DEPENDS "${gen_dir}/stamp" "${src_dir}/AssembleShow.cmake" ${rar_dep}
    COMMENT "Assembling the show folder build/show"
    VERBATIM)
  add_custom_target(show-data ALL DEPENDS "${show_dir}/stamp")
  add_dependencies(show-data showgen-files)
endfunction()

# Helpers every folder uses to declare its targets the same way.

include_guard(GLOBAL)

# velmora_add_library(NAME SOURCES ... [DEPS ...])
# A library of one src/ folder; its include root is src/, so headers are included as
# "core/Vec3.h", "platform/gfx/d3d9.h" and so on.
function(velmora_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# velmora_add_test(NAME LABEL tag SOURCES ... [LIBS ...] [ENV ...] [TIMEOUT s] [SERIAL])
# A GoogleTest suite registered with CTest, each test case on its own, labelled with the
# issue tag. Every test runs with SDL's off-screen video and dummy audio drivers unless ENV
# says otherwise, so no suite ever needs a display or a sound card, and with a private window
# folder (XDG_RUNTIME_DIR), so a show or another test run of the same user is never found.
# SERIAL suites (those that start programs on the shared X display, or time real audio) never
# run beside other tests.
function(velmora_add_test name)
  cmake_parse_arguments(ARG "SERIAL" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(serial FALSE)
  if(ARG_SERIAL)
    set(serial TRUE)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # A misspelt library, or one whose folder is not added, would otherwise become a plain `-l`
  # flag and fail late, at compile or link time, with a missing header or library.
  set_property(TARGET ${name} PROPERTY LINK_LIBRARIES_ONLY_TARGETS ON)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SHARED_DIR="${VELMORA_SHARED_DIR}"
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The variables go through the tests' launcher (as `env` takes them): a list-valued
  # ENVIRONMENT given to gtest_discover_tests is split into separate properties and only its
  # first variable reaches the test. The launcher also makes the private window folder.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
    "${PROJECT_SOURCE_DIR}/cmake/private-runtime-dir.sh"
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1 ${ARG_ENV})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      LABELS "${ARG_LABEL}"
      TIMEOUT ${ARG_TIMEOUT}
      RUN_SERIAL ${serial})
endfunction()

# velmora_add_fuzzer(NAME SOURCES ... [LIBS ...] [SECONDS s])
# A libFuzzer harness (clang, sanitizer build). CTest runs it for a short bounded time under
# the label "fuzz"; run the binary by hand for longer (see docs/testing.md).
function(velmora_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 15)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048)
  set_tests_properties(${name} PROPERTIES LABELS "fuzz" TIMEOUT 300)
endfunction()

# velmora_add_benchmark(NAME TAG SOURCES ... [LIBS ...])
# A Google Benchmark suite; the target bench-<tag> builds every suite of that issue tag.
function(velmora_add_benchmark name tag)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SHARED_DIR="${VELMORA_SHARED_DIR}"
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT TARGET bench-${tag})
    add_custom_target(bench-${tag})
  endif()
  add_dependencies(bench-${tag} ${name})
endfunction()

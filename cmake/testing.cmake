# Tests, fuzz targets and benchmarks. README.md beside this file describes the functions.

enable_testing()
include(GoogleTest)

add_custom_target(threaded_tests)
add_custom_target(fuzzers)
add_custom_target(benchmarks)

# What a test that hangs may cost. Under a sanitizer every program runs several times slower, and a script that runs
# forty whole scans took more than three minutes under the thread sanitizer on a busy machine.
set(OLVEX_TEST_TIMEOUT 180)
if(OLVEX_SANITIZE)
  set(OLVEX_TEST_TIMEOUT 540)
endif()

function(_olvex_test_labels result threads)
  file(RELATIVE_PATH labels "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(threads)
    list(APPEND labels threads)
  endif()
  set(${result} "${labels}" PARENT_SCOPE)
endfunction()

# RESOURCE_LOCK names a lock that every case takes, for cases that share one file outside their own home.
function(olvex_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "THREADS" "RESOURCE_LOCK" "SOURCES;LINK;NEEDS")
  olvex_program(${target} UNSTAGED SOURCES ${arg_SOURCES} LINK ${arg_LINK} test_main NEEDS ${arg_NEEDS})
  # Optimising assertion macros costs far more time than it saves.
  target_compile_options(${target} PRIVATE -O0)
  if(arg_THREADS)
    add_dependencies(threaded_tests ${target})
  elseif(OLVEX_SANITIZE STREQUAL "thread")
    return()
  endif()

  _olvex_test_labels(labels ${arg_THREADS})
  _olvex_discover_cases(${target} "${target}" "${labels}" "${arg_RESOURCE_LOCK}")
endfunction()

# Registers the GoogleTest cases of a program that is already built, as each case's own test. Discovery cannot pass on
# a list of labels, so a second script sets them (and a lock, if any) on what it found.
function(_olvex_discover_cases target prefix labels lock)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       TEST_PREFIX "${prefix}." TEST_LIST ${target}_cases)
  set(properties "LABELS \"${labels}\" TIMEOUT ${OLVEX_TEST_TIMEOUT}")
  if(lock)
    # Cases that share a lock run one after another. Started early, as long as no earlier run has timed them, their
    # turns pass while the other tests fill the cores, not in a tail after them.
    string(APPEND properties " RESOURCE_LOCK ${lock} COST 50")
  endif()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${script}" "if(${target}_cases)\n  set_tests_properties(\${${target}_cases} PROPERTIES ${properties})\n"
                         "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# The GoogleTest cases of an application bundle made with olvex_bundle(... TEST_ONLY EXTENSION app), for tests that
# must run from inside a bundle (its resources, its plug-ins). They run under tsan too.
function(olvex_bundle_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX;RESOURCE_LOCK" "")
  _olvex_default(arg_PREFIX ${target})
  add_dependencies(threaded_tests ${target})
  _olvex_test_labels(labels TRUE)
  _olvex_discover_cases(${target} "${arg_PREFIX}" "${labels}" "${arg_RESOURCE_LOCK}")
endfunction()

# COPIES_INSTALLATION marks a script that copies the whole installation into its home: a gigabyte under the address
# checker. Such scripts take a slot of cmake/test_resources.json each, so that only a few copies lie on the disk that
# every test shares at once, however many of these scripts the cores would otherwise run side by side.
# SANITIZED_TIMEOUT gives a script that runs many whole scans more time under a sanitizer than OLVEX_TEST_TIMEOUT.
function(olvex_script_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "THREADS;COPIES_INSTALLATION" "SANITIZED_TIMEOUT" "COMMAND;NEEDS")
  set(timeout ${OLVEX_TEST_TIMEOUT})
  if(OLVEX_SANITIZE AND arg_SANITIZED_TIMEOUT)
    set(timeout ${arg_SANITIZED_TIMEOUT})
  endif()
  add_custom_target(${name})
  if(arg_NEEDS)
    add_dependencies(${name} ${arg_NEEDS})
  endif()
  if(arg_THREADS)
    add_dependencies(threaded_tests ${name})
  endif()
  add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/tests/support/in_fresh_home" ${arg_COMMAND})
  _olvex_test_labels(labels ${arg_THREADS})
  # A script runs whole programs and takes far longer than a case of a test program. Started first, as long as no
  # earlier run has timed them, they end while the many short cases fill the other cores, not after them.
  # The script learns its time, so that it can say what it still waits for before the test runner ends it unheard.
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${timeout} COST 100
    ENVIRONMENT "OLVEX_STAGE=${OLVEX_STAGE};OLVEX_SANITIZE=${OLVEX_SANITIZE};OLVEX_TEST_TIMEOUT=${timeout}")
  if(arg_COPIES_INSTALLATION)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "installation_copies:1")
  endif()
endfunction()

# The leak suppressions that the tests name in LSAN_OPTIONS, as string literals for the fuzz targets' own copy.
file(STRINGS "${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.txt" _olvex_lsan_rules REGEX "^[a-z_]+:")
set(_olvex_lsan_literals "")
foreach(rule IN LISTS _olvex_lsan_rules)
  string(APPEND _olvex_lsan_literals "\"${rule}\\n\"\n")
endforeach()
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/generated/fuzz/support/lsan_suppressions.inc"
  CONTENT "${_olvex_lsan_literals}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/lsan_suppressions.txt")

function(olvex_fuzz target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "RUNS" "SOURCES;LINK;NEEDS;SEEDS")
  _olvex_default(arg_RUNS 2000)
  list(TRANSFORM arg_SEEDS PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" REGEX "^[^/$]")
  olvex_program(${target} UNSTAGED SOURCES ${arg_SOURCES} "${PROJECT_SOURCE_DIR}/fuzz/support/leak_suppressions.cpp"
    LINK ${arg_LINK} test_support NEEDS ${arg_NEEDS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzzers")
  add_dependencies(fuzzers ${target})
  if(OLVEX_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/fuzzers/${target}.seeds" CONTENT "$<JOIN:${arg_SEEDS},\n>")
  else()
    target_link_libraries(${target} PRIVATE fuzz_replay)
    olvex_script_test(${target}_replay COMMAND $<TARGET_FILE:${target}> ${arg_RUNS} ${arg_SEEDS} NEEDS ${target})
  endif()
endfunction()

function(olvex_bench target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK;NEEDS")
  olvex_program(${target} UNSTAGED SOURCES ${arg_SOURCES} NEEDS ${arg_NEEDS}
                LINK ${arg_LINK} test_support benchmark::benchmark_main)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/benchmarks")
  add_dependencies(benchmarks ${target})
endfunction()

# A certificate authority for HTTPS tests, made by the build (no key is kept in the tree): authority.pem, which
# OLVEX_CA_FILE names in tests, and localhost.pem/.key and elsewhere.pem/.key (a certificate for another name).
set(OLVEX_TEST_AUTHORITY "${PROJECT_BINARY_DIR}/test_authority")
add_custom_command(OUTPUT "${OLVEX_TEST_AUTHORITY}/authority.pem"
  COMMAND "${PROJECT_SOURCE_DIR}/tests/support/make_test_authority" "${OLVEX_TEST_AUTHORITY}"
  DEPENDS "${PROJECT_SOURCE_DIR}/tests/support/make_test_authority" VERBATIM)
add_custom_target(test_authority DEPENDS "${OLVEX_TEST_AUTHORITY}/authority.pem")

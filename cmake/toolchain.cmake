# Compiler and linker settings that hold for the whole tree.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)

find_program(CCACHE ccache)
if(CCACHE)
  # Relative paths let several checkouts share one cache. The compiler's own list of headers (ninja asks for it anyway)
  # spares a build that finds nothing in the cache a second run of the preprocessor for each file.
  set(CMAKE_CXX_COMPILER_LAUNCHER env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
      "${CCACHE}")
endif()

include_directories("${PROJECT_SOURCE_DIR}")
add_compile_options(-g1 -Wall -Wextra -Wno-multichar -Wno-missing-field-initializers)
add_link_options(-fuse-ld=mold LINKER:--as-needed)

# Pictures must come out the same on every processor.
add_compile_options(-ffp-contract=off)

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A "unique" symbol would pin its bundle in memory, with its old state, across an unload.
  add_compile_options(-fno-gnu-unique)
  # GCC 12 reports overlapping copies inside std::string's operator+ that are not there.
  add_compile_options(-Werror -Wno-restrict)
endif()

if(OLVEX_SANITIZE)
  add_compile_options(-O1 -fno-omit-frame-pointer -fsanitize=${OLVEX_SANITIZE} -fno-sanitize-recover=all)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${OLVEX_SANITIZE})
  # Type information is private to each bundle, so the vptr check rejects sound calls between them.
  add_compile_options(-fno-sanitize=vptr)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Instrumentation misleads these flow-based warnings; the release build still has them.
    add_compile_options(-Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
else()
  add_compile_options(-O2)
  add_link_options(LINKER:-z,defs)
endif()

if(OLVEX_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize=function)
endif()

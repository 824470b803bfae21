# Helpers shared by every folder.

# Every program and module finds the platform libraries in bin/platform/
# through a RUNPATH relative to its own place, so bin/ can move.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

# parvane_platform_library(TARGET)
# A platform/ folder's shared library, in bin/platform/, exporting its whole
# interface.
function(parvane_platform_library target)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PARVANE_BIN}/platform
    CXX_VISIBILITY_PRESET default
    C_VISIBILITY_PRESET default)
  # Like a system library it stays loaded once in, even when the last module
  # that brought it in unloads: its process-wide state lives on.
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-z,nodelete)
endfunction()

# parvane_resources(TARGET MANIFEST)
# Embeds the resources listed in MANIFEST (one per line: TYPE ID FILE, where
# TYPE is a number or a name such as RCDATA, ID a number or a name, FILE
# relative to the manifest) into TARGET, found at run time by FindResource.
function(parvane_resources target manifest)
  get_filename_component(manifest_abs ${manifest} ABSOLUTE)
  get_filename_component(manifest_dir ${manifest_abs} DIRECTORY)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  file(STRINGS ${manifest_abs} lines)
  set(deps ${manifest_abs})
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" parts "${line}")
    list(GET parts 2 f)
    list(APPEND deps ${manifest_dir}/${f})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest_abs} -DOUT=${out}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${deps} ${CMAKE_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding resources of ${target}")
  target_sources(${target} PRIVATE ${out})
endfunction()

# parvane_module(NAME [SUBDIR dir] [SOURCES ...] [CORE lib] [LIBS ...] [RESOURCES manifest])
# A deliverable shared module: exact file name, no lib prefix, hidden
# symbols, bound to its own definitions so that each plug-in keeps its globals.
# CORE names the static <name>_core library that holds the module's code
# (tests link it too); it goes in whole, so that every export it defines
# stays an export of the module.
function(parvane_module name)
  cmake_parse_arguments(M "" "SUBDIR;RESOURCES;CORE" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  if(M_CORE)
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${M_CORE}>")
  endif()
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  if(M_SUBDIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PARVANE_BIN}/${M_SUBDIR})
  endif()
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  target_link_libraries(${name} PRIVATE ${M_LIBS} parvane_base)
  if(M_RESOURCES)
    parvane_resources(${name} ${M_RESOURCES})
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/platform/base/no_resources.cpp)
  endif()
endfunction()

# Under the sanitizers, leave SIGSEGV, SIGBUS and SIGFPE to the fault guard.
set(PARVANE_ASAN_OPTIONS "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:allow_user_segv_handler=1"
  CACHE STRING "ASAN_OPTIONS for tests run with PARVANE_SANITIZE")

# parvane_test(NAME LABEL SOURCES ... [LIBS ...])
function(parvane_test name label)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} parvane_base GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE PARVANE_BIN_DIR="${PARVANE_BIN}"
    PARVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set(env)
  if(PARVANE_SANITIZE)
    set(env ENVIRONMENT "ASAN_OPTIONS=${PARVANE_ASAN_OPTIONS}")
  endif()
  # Test names are the cases' own names, without the printed parameter bytes.
  gtest_discover_tests(${name} NO_PRETTY_VALUES PROPERTIES LABELS ${label} ${env} DISCOVERY_TIMEOUT 60)
endfunction()

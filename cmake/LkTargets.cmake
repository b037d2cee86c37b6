# Target helpers. Every deliverable, test, peer, fuzzer and benchmark is declared through these.
#
#   lk_core_library(name SOURCES ... [LIBS ...] [INCLUDES ...])
#       Windows-free logic, built for Windows and for Linux alike.
#   lk_module(name KIND DLL|GUI|CONSOLE [OUTPUT_NAME file] [DEF file.def] DESCRIPTION "..."
#             SOURCES ... [LIBS ...] [RESOURCES ...])
#       A file that ships: put in bin/, with a version resource and precompiled Windows headers.
#   lk_test(name SOURCES ... [LIBS ...] [TIMEOUT seconds] [DEPENDS targets])
#       A GoogleTest program; each test case becomes one CTest test.
#   lk_peer(name [OUTPUT_NAME file] [KIND GUI|CONSOLE|DLL] SOURCES ... [LIBS ...])
#       A scripted counterpart for the tests, put in peers/. Never ships.
#   lk_fuzzer(name SOURCES ... [LIBS ...])      libFuzzer target, Linux only.
#   lk_benchmark(name SOURCES ... [LIBS ...])   Google Benchmark program, Linux only.

set(LK_VERSION_RC_IN ${CMAKE_CURRENT_LIST_DIR}/version.rc.in)

function(lk_core_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC ${A_LIBS} PRIVATE lk_warnings)
  target_include_directories(${name} PUBLIC ${A_INCLUDES})
endfunction()

function(lk_version_resource target output_name kind description)
  if(kind STREQUAL "DLL")
    set(LK_FILE_TYPE 2)
  else()
    set(LK_FILE_TYPE 1)
  endif()
  set(LK_FILE_DESCRIPTION "${description}")
  set(LK_ORIGINAL_FILENAME "${output_name}")
  set(LK_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
  set(LK_VERSION_MINOR ${PROJECT_VERSION_MINOR})
  set(LK_VERSION_PATCH ${PROJECT_VERSION_PATCH})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${LK_VERSION_RC_IN} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# A DLL named NAME.dll, or a program (GUI: without a console).
function(lk_add_binary name kind)
  if(kind STREQUAL "DLL")
    add_library(${name} SHARED ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dll")
  else()
    add_executable(${name} ${ARGN})
    if(kind STREQUAL "GUI")
      target_link_options(${name} PRIVATE -mwindows)
    endif()
  endif()
endfunction()

function(lk_module name)
  cmake_parse_arguments(A "" "KIND;OUTPUT_NAME;DEF;DESCRIPTION" "SOURCES;LIBS;RESOURCES" ${ARGN})
  if(NOT LK_WINDOWS)
    return()
  endif()
  if(NOT A_OUTPUT_NAME)
    set(A_OUTPUT_NAME ${name})
  endif()
  lk_add_binary(${name} ${A_KIND} ${A_SOURCES} ${A_RESOURCES})
  if(A_KIND STREQUAL "DLL")
    set_target_properties(${name} PROPERTIES IMPORT_PREFIX "lib" IMPORT_SUFFIX ".a")
    set(file ${A_OUTPUT_NAME}.dll)
  else()
    set(file ${A_OUTPUT_NAME}.exe)
  endif()
  if(A_DEF)
    target_sources(${name} PRIVATE ${A_DEF})
    if(A_KIND STREQUAL "DLL" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
      add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_SOURCE_DIR}/cmake/decorated-implib.sh ${CMAKE_NM} ${CMAKE_DLLTOOL}
                ${CMAKE_CURRENT_SOURCE_DIR}/${A_DEF} $<TARGET_FILE:${name}> $<TARGET_LINKER_FILE:${name}>
        VERBATIM)
    endif()
  endif()
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME}
                                           RUNTIME_OUTPUT_DIRECTORY ${LK_BIN_DIR}
                                           ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  target_link_libraries(${name} PRIVATE lk_warnings ${A_LIBS})
  target_precompile_headers(${name} PRIVATE <windows.h>)
  lk_version_resource(${name} ${file} ${A_KIND} "${A_DESCRIPTION}")
  set_property(GLOBAL APPEND PROPERTY LK_DELIVERABLES ${name})
endfunction()

function(lk_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 60)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE lk_warnings GTest::gmock GTest::gtest_main ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  if(LK_WINDOWS)
    # No precompiled header here: one per test program would cost about 90 MB each, more than
    # parsing <windows.h> in the few sources a test has.
    target_compile_definitions(${name} PRIVATE LK_BIN_DIR="${LK_BIN_DIR}" LK_PEER_DIR="${LK_PEER_DIR}")
  endif()
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS ${name})
endfunction()

function(lk_peer name)
  cmake_parse_arguments(A "" "KIND;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT LK_WINDOWS)
    return()
  endif()
  if(NOT A_OUTPUT_NAME)
    set(A_OUTPUT_NAME ${name})
  endif()
  lk_add_binary(${name} "${A_KIND}" ${A_SOURCES})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME}
                                           RUNTIME_OUTPUT_DIRECTORY ${LK_PEER_DIR})
  target_link_libraries(${name} PRIVATE lk_warnings ${A_LIBS})
endfunction()

function(lk_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE lk_warnings ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()

function(lk_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE lk_warnings benchmark::benchmark ${A_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

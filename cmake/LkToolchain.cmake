# Compiler settings shared by every target of the project.

find_program(LK_CCACHE ccache)
if(LK_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${LK_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${LK_CCACHE})
endif()

# Our own code is held to these; third-party sources (GoogleTest) are not.
add_library(lk_warnings INTERFACE)
target_compile_options(lk_warnings INTERFACE -Wall -Wextra -Werror -Wno-cast-function-type)

# -O2 rather than CMake's -O3: GCC 12 gives false array-bounds warnings on inlined vector code at -O3.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

if(WIN32)
  enable_language(RC)
  set(LK_WINDOWS ON)
  add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 NOMINMAX STRICT _GLIBCXX_ASSERTIONS)
  add_compile_options(-fstack-protector-strong)
  # Everything links statically so that nothing ships but Windows' own DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++ -fstack-protector-strong
                   -Wl,--enable-stdcall-fixup -Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
  set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 1252")
  set(LK_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
  set(LK_PEER_DIR ${CMAKE_BINARY_DIR}/peers)

  # Tests run under Wine, each in a fresh prefix of its own (see cmake/wine-test.sh.in).
  set(LK_WINE_TEMPLATE ${CMAKE_SOURCE_DIR}/build/wine/template)
  set(LK_WINE_RUNROOT ${CMAKE_SOURCE_DIR}/build/wine/tests)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-test.sh.in ${CMAKE_BINARY_DIR}/wine-test @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-test)
else()
  set(LK_WINDOWS OFF)
  if(LK_SANITIZE)
    set(LK_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_options(${LK_SAN_FLAGS} -fsanitize=fuzzer-no-link)
    add_link_options(${LK_SAN_FLAGS})
  endif()
endif()

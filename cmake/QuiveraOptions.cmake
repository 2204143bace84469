# Compiler settings shared by every target.
#
# The same project must render the same bits natively, on 64-bit and on 32-bit Windows:
# no contraction of multiply-add, SSE2 arithmetic on x86 (never the x87 stack), no fast
# math anywhere.

set(QUIVERA_SANITIZE "" CACHE STRING "Sanitizers for native builds, e.g. address,undefined or thread")
option(QUIVERA_FUZZ "Build the fuzz targets as libFuzzer programs (clang)" OFF)

add_compile_options(-ffp-contract=off -fno-fast-math -Wall -Wextra)
option(QUIVERA_WERROR "Treat compiler warnings as errors (CI builds)" OFF)
if(QUIVERA_WERROR)
  add_compile_options(-Werror)
endif()
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    # Hosts may call us on a 4-byte aligned stack; realign where SSE needs it.
    add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
  endif()
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # Ship binaries that import Windows system DLLs only.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

if(QUIVERA_SANITIZE)
  add_compile_options(-fsanitize=${QUIVERA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUIVERA_SANITIZE})
endif()
if(QUIVERA_FUZZ)
  # Coverage feedback in every library the targets link; the targets add libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

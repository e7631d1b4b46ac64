# The warnings of Velmora's own code: every target of ours links the interface target
# velmora_warnings privately, so Qt, FFmpeg, SDL and GoogleTest (system headers, built elsewhere)
# never see these flags. VELMORA_WERROR makes them errors, as the builds of scripts/test.sh,
# scripts/tsan.sh, fuzz/run.sh and the benchmarks are, with the compilers of Debian 12 (GCC 12,
# Clang 14); a newer compiler warns of more, so configure with -DVELMORA_WERROR=OFF there.
option(VELMORA_WERROR "Treat warnings in Velmora's own code as errors" ON)
add_library(velmora_warnings INTERFACE)
target_compile_options(velmora_warnings INTERFACE -Wall -Wextra -Wshadow)
if(VELMORA_WERROR)
  target_compile_options(velmora_warnings INTERFACE -Werror)
endif()

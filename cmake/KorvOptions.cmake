# Compiler warnings: always on, errors under CI (or KORV_WERROR=ON).
option(KORV_WERROR "treat warnings as errors" $ENV{CI})
add_library(korv_warnings INTERFACE)
target_compile_options(korv_warnings INTERFACE -Wall -Wextra $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wformat=2
                       -Wno-unused-parameter)
if(KORV_WERROR)
  target_compile_options(korv_warnings INTERFACE -Werror)
endif()
# The fiber switch cannot run under user shadow stacks: build without CET compatibility.
add_compile_options($<$<COMPILE_LANGUAGE:CXX,C>:-fcf-protection=none>)
# No stack canaries: their value differs between processes, and the game fiber's frames are
# resumed from a save state in a later process.
add_compile_options($<$<COMPILE_LANGUAGE:CXX,C>:-fno-stack-protector>)

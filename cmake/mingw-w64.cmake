# Cross-builds cartpack.exe for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64-posix). Everything the compiler brings is linked in
# statically (libgcc, libstdc++, winpthread), so the .exe needs no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(cartpack_mingw_triple x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${cartpack_mingw_triple}-g++-posix ${cartpack_mingw_triple}-g++ REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${cartpack_mingw_triple}-gcc-posix ${cartpack_mingw_triple}-gcc)
find_program(CMAKE_RC_COMPILER NAMES ${cartpack_mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${cartpack_mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The main thread gets the 8 MiB stack it has on Linux (Windows' default is 1 MiB), so
# both builds run the same code within the same bounds.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--stack,8388608")

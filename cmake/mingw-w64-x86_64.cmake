# Cross-builds tikvor.exe for 64-bit Windows with Debian's MinGW-w64
# (apt-get install g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -G Ninja -DTIKVOR_TESTS=OFF \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TIKVOR_MINGW_PREFIX x86_64-w64-mingw32)
# The POSIX thread model: its C++ library has std::thread, which the run over
# several demos uses (linked in statically like the rest).
set(CMAKE_C_COMPILER ${TIKVOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TIKVOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TIKVOR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TIKVOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The AVX2 loops, chosen at run time, may keep 32-byte values on a stack that
# Windows aligns to 16 bytes only: every vector move is assembled as one that
# takes any address.
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# One self-contained program: the C++ runtime linked in, no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

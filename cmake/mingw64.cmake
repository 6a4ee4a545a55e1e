# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers. The
# posix flavour is the one whose libstdc++ has std::thread and std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOCKSMITH_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOCKSMITH_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOCKSMITH_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOCKSMITH_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TOCKSMITH_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TOCKSMITH_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries, headers and CMake packages come from the MinGW tree and from the
# prefixes named in CMAKE_PREFIX_PATH (the cross-built Qt), never from the
# build machine; programs (moc, rcc) run on the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TOCKSMITH_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

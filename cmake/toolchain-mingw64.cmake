# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the posix-threads variant, which
# std::thread and std::mutex need). KESTROLANE_WIN_DEPS names the prefix that scripts/build-windows
# filled with the cross-built libraries; only that prefix and the compiler's own sysroot are searched,
# so nothing from the Linux system can slip into a Windows link.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KL_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KL_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KL_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Tried compilers and find_* calls run in sub-projects too: hand the prefix down to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTROLANE_WIN_DEPS)
if(NOT KESTROLANE_WIN_DEPS AND DEFINED ENV{KESTROLANE_WIN_DEPS})
    set(KESTROLANE_WIN_DEPS $ENV{KESTROLANE_WIN_DEPS})
endif()

set(CMAKE_FIND_ROOT_PATH ${KESTROLANE_WIN_DEPS} /usr/${KL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every library in the prefix is static except Tcl/Tk: ask pkg-config for the static link lines,
# and only ever of the prefix.
if(KESTROLANE_WIN_DEPS)
    set(PKG_CONFIG_EXECUTABLE ${KESTROLANE_WIN_DEPS}/bin/${KL_MINGW_TRIPLET}-pkg-config CACHE FILEPATH "")
endif()

# The program ships as one folder: the C, C++ and thread runtimes go inside the .exe. Libraries
# that ask for -pthread would otherwise bind winpthread's DLL; taking its archive whole, first,
# leaves them nothing to import.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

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
# leaves them nothing to import. That archive also holds a version resource naming winpthreads
# itself (version.o), which would become the program's: the archive taken is a copy without it.
execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libwinpthread.a
    OUTPUT_VARIABLE KL_WINPTHREAD_ARCHIVE OUTPUT_STRIP_TRAILING_WHITESPACE)
# The copy lives in the dependency prefix, which outlasts the libraries' build folders: a library
# built with these flags (curl) names the copy in the link line it installs for the program.
if(KESTROLANE_WIN_DEPS)
    set(KL_WINPTHREAD_DIR ${KESTROLANE_WIN_DEPS}/lib/kestrolane-winpthread)
else()
    set(KL_WINPTHREAD_DIR ${CMAKE_BINARY_DIR}/kestrolane-winpthread)
endif()
set(KL_WINPTHREAD_LINKED ${KL_WINPTHREAD_DIR}/libwinpthread.a)
if(EXISTS "${KL_WINPTHREAD_ARCHIVE}" AND NOT EXISTS ${KL_WINPTHREAD_LINKED})
    file(MAKE_DIRECTORY ${KL_WINPTHREAD_DIR})
    file(COPY_FILE ${KL_WINPTHREAD_ARCHIVE} ${KL_WINPTHREAD_LINKED}.part)
    execute_process(COMMAND ${KL_MINGW_TRIPLET}-ar d ${KL_WINPTHREAD_LINKED}.part version.o RESULT_VARIABLE KL_AR_RESULT)
    if(NOT KL_AR_RESULT EQUAL 0)
        message(FATAL_ERROR "cannot take winpthreads' version resource out of ${KL_WINPTHREAD_LINKED}")
    endif()
    file(RENAME ${KL_WINPTHREAD_LINKED}.part ${KL_WINPTHREAD_LINKED})
endif()
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--whole-archive ${KL_WINPTHREAD_LINKED} -Wl,--no-whole-archive")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

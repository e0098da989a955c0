# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 (the POSIX thread model, which
# std::thread and std::mutex need).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# VELMORA_WINDOWS_LIBS: the install folders of the picture libraries built for Windows
# (ci/windows_deps.sh), searched as the compiler's own folder is.
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${VELMORA_WINDOWS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs link the C++ runtime statically, so they run under wine as they are. A build against
# Qt's DLLs sets VELMORA_SHARED_RUNTIME=ON: the program and Qt then share one copy of the runtime
# (its DLLs beside them), so exceptions and allocations cross between them safely.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_SHARED_RUNTIME VELMORA_WINDOWS_LIBS)
if(NOT VELMORA_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

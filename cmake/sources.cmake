# Source lists by folder, shared by the root build and the fuzzers' own clang
# build (fuzz/CMakeLists.txt): in src/util, src/crc, src/inflate, src/lzma,
# src/archive, src/report and src/extract every .cpp is portable unless its
# name ends in _win32.cpp; src/base, src/app, src/ui, src/launch and src/window are Win32
# throughout.  The order of the folders is the stub's link order.
get_filename_component(SFX_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(SFX_CORE_DIRS util inflate lzma archive report extract crc)
set(SFX_CORE_SOURCES)
set(SFX_WIN32_SOURCES)
foreach(dir ${SFX_CORE_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${SFX_SOURCE_ROOT}/src/${dir}/*.cpp)
    foreach(f ${found})
        if(f MATCHES "_win32\\.cpp$")
            list(APPEND SFX_WIN32_SOURCES ${f})
        else()
            list(APPEND SFX_CORE_SOURCES ${f})
        endif()
    endforeach()
endforeach()
foreach(dir app ui launch window base)
    file(GLOB found CONFIGURE_DEPENDS ${SFX_SOURCE_ROOT}/src/${dir}/*.cpp)
    list(APPEND SFX_WIN32_SOURCES ${found})
endforeach()

# The native stand-ins for src/port/port.h: unit tests, fuzzers, benchmarks,
# sfxpack; the code pages through iconv, or through Win32 in sfxpack.exe.
set(SFX_PORT_NATIVE_SOURCES ${SFX_SOURCE_ROOT}/src/port/native/port_native.cpp
    ${SFX_SOURCE_ROOT}/src/port/native/pagecodec_iconv.cpp)
set(SFX_PORT_PACKER_WIN32_SOURCES ${SFX_SOURCE_ROOT}/src/port/native/port_native.cpp
    ${SFX_SOURCE_ROOT}/src/port/native/pagecodec_win32.cpp)

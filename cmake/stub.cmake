# The stub: no C runtime, system DLLs only, built for size.
enable_language(RC)
# Everything for the smallest size, except the decoder and the CRC, whose
# loops -Oz would slow down (source options come after the target's).  A
# routine called once stays a routine outside them: inlined, its locals
# crowd the caller's registers and cost more bytes than the call.
if(NOT DEFINED SFX_STUB_OPT)
    set(SFX_STUB_OPT -Oz -fno-inline-functions-called-once)
endif()
file(GLOB SFX_HOT_SOURCES ${CMAKE_SOURCE_DIR}/src/inflate/*.cpp ${CMAKE_SOURCE_DIR}/src/lzma/*.cpp ${CMAKE_SOURCE_DIR}/src/crc/*.cpp)
set_source_files_properties(${SFX_HOT_SOURCES} PROPERTIES COMPILE_OPTIONS "-Os;-finline-functions-called-once")
# Link-time optimisation across the whole stub saves some 4 KB.  The routines
# the compiler itself calls must be plain code: calls that appear only during
# the link cannot reach symbols that the link optimised.  The objects keep
# their plain code too, for `make size`'s count per source file.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/app/crt_win32.cpp PROPERTIES COMPILE_OPTIONS -fno-lto)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(SFX_STUB_NAME sfxstub32)
    set(SFX_ENTRY _SfxEntry)
    # Up to 4 GB of address space on 64-bit Windows (3 GB with /3GB): the
    # stub keeps sizes in unsigned or 64-bit fields, never in pointer signs.
    set(SFX_ARCH_LINK_OPTIONS -Wl,--large-address-aware -Wl,--require-defined,__load_config_used)
    # Arguments pushed instead of stored: some 3 KB less code.  That rules out
    # stack probes, which are needed only for a frame past the guard page, so
    # the warning (an error here) keeps every frame, after inlining too, well
    # under a page.
    set(SFX_ARCH_COMPILE_OPTIONS -mno-accumulate-outgoing-args -mno-stack-arg-probe -Wframe-larger-than=2048)
else()
    set(SFX_STUB_NAME sfxstub64)
    set(SFX_ENTRY SfxEntry)
    set(SFX_ARCH_LINK_OPTIONS -Wl,--require-defined,_load_config_used)
endif()

# The manifest names the Common Controls of the image's own processor:
# Windows XP before SP2 does not read a wildcard there.  stub.rc finds the
# made file through the resource compiler's include path.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(SFX_MANIFEST_ARCH x86)
else()
    set(SFX_MANIFEST_ARCH amd64)
endif()
configure_file(${CMAKE_SOURCE_DIR}/res/stub.manifest.in ${CMAKE_CURRENT_BINARY_DIR}/res/stub.manifest @ONLY)

# The resource compiler's inputs that CMake's scan does not see.
set_source_files_properties(${CMAKE_SOURCE_DIR}/res/stub.rc PROPERTIES OBJECT_DEPENDS
    "${CMAKE_CURRENT_BINARY_DIR}/res/stub.manifest;${CMAKE_SOURCE_DIR}/res/sfx.ico;${CMAKE_SOURCE_DIR}/res/hand.cur;${CMAKE_SOURCE_DIR}/res/resource.h")
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# One stub target; the extra definitions make a variant for the tests.
function(sfx_add_stub name)
    add_executable(${name} WIN32
        ${SFX_CORE_SOURCES} ${SFX_WIN32_SOURCES} ${CMAKE_SOURCE_DIR}/res/stub.rc)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/res
                               ${CMAKE_CURRENT_BINARY_DIR}/res)
    target_compile_definitions(${name} PRIVATE WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0400 WINVER=0x0400 _WIN32_IE=0x0400)
    target_compile_options(${name} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${SFX_WARNINGS} ${SFX_STUB_OPT} -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
        -fno-unwind-tables -fno-stack-protector -fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections -fno-threadsafe-statics
        -flto -ffat-lto-objects ${SFX_ARCH_COMPILE_OPTIONS}>)
    target_link_options(${name} PRIVATE
        -nostdlib -s -flto -flto-partition=one ${SFX_WARNINGS} ${SFX_STUB_OPT} ${SFX_ARCH_COMPILE_OPTIONS} -Wl,--gc-sections -Wl,-e,${SFX_ENTRY} -Wl,--enable-stdcall-fixup
        -Wl,--dynamicbase -Wl,--nxcompat ${SFX_ARCH_LINK_OPTIONS}
        # Byte-identical images from any build of one commit: no link time stamp,
        # and no build folder in the file (-s drops the debug names that hold it).
        -Wl,--no-insert-timestamp -Wl,-Map=${CMAKE_CURRENT_BINARY_DIR}/${name}.map)
    target_link_libraries(${name} PRIVATE kernel32 user32 gdi32 advapi32 gcc)

    # The load-configuration directory, which this linker does not fill in.
    add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/loadconfig.py
                $<TARGET_FILE:${name}> ${CMAKE_CURRENT_BINARY_DIR}/${name}.map
        VERBATIM)
    target_compile_definitions(${name} PRIVATE ${ARGN})
endfunction()

sfx_add_stub(${SFX_STUB_NAME})
if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    # The same stub reading its archive through 64 KiB pieces, so that the
    # extraction cases cross every piece boundary (tests/e2e).
    sfx_add_stub(sfxstub64-pieces SFX_ARCHIVE_PIECE_SIZE=0x10000)
endif()

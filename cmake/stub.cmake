# The stub: no C runtime, system DLLs only, built for size.
enable_language(RC)
# Everything for the smallest size, except the decoder and the CRC, whose
# loops -Oz would slow down (source options come after the target's).
if(NOT DEFINED SFX_STUB_OPT)
    set(SFX_STUB_OPT -Oz)
endif()
file(GLOB SFX_HOT_SOURCES ${CMAKE_SOURCE_DIR}/src/inflate/*.cpp ${CMAKE_SOURCE_DIR}/src/extract/crc*.cpp)
set_source_files_properties(${SFX_HOT_SOURCES} PROPERTIES COMPILE_OPTIONS -Os)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(SFX_STUB_NAME sfxstub32)
    set(SFX_ENTRY _SfxEntry)
else()
    set(SFX_STUB_NAME sfxstub64)
    set(SFX_ENTRY SfxEntry)
endif()

add_executable(${SFX_STUB_NAME} WIN32
    ${SFX_CORE_SOURCES} ${SFX_WIN32_SOURCES} ${CMAKE_SOURCE_DIR}/res/stub.rc)
target_include_directories(${SFX_STUB_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/res)
target_compile_definitions(${SFX_STUB_NAME} PRIVATE WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0400 WINVER=0x0400 _WIN32_IE=0x0400)
target_compile_options(${SFX_STUB_NAME} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${SFX_WARNINGS} ${SFX_STUB_OPT} -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-unwind-tables -fno-stack-protector -fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections -fno-threadsafe-statics>)
target_link_options(${SFX_STUB_NAME} PRIVATE
    -nostdlib -s -Wl,--gc-sections -Wl,-e,${SFX_ENTRY} -Wl,--enable-stdcall-fixup
    -Wl,--dynamicbase -Wl,--nxcompat)
target_link_libraries(${SFX_STUB_NAME} PRIVATE kernel32 user32 gdi32 advapi32 shell32 ole32 gcc)

# Native build of the portable core: unit tests, sfxpack, benchmarks, fuzzers.
# GoogleTest serves only the unit tests and libdeflate only the benchmarks'
# comparisons: without one, what needs it is left out and everything else
# still builds.
include(CTest)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(DEFLATE IMPORTED_TARGET libdeflate)
# liblzma: the LZMA decoder's control in tests, fuzzing and benchmarks, and
# sfxpack's LZMA compressor.
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
find_package(GTest)

# Optimised core for sfxpack and the benchmarks.
add_library(sfxcore STATIC ${SFX_CORE_SOURCES})
target_include_directories(sfxcore PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(sfxcore PRIVATE ${SFX_WARNINGS} -O2)

# The same core under AddressSanitizer and UBSan for the unit tests.  The
# coverage build (make cover) counts lines and branches in it instead and keeps
# only AddressSanitizer, whose checks are added after the counters; UBSan's
# would show as branches of their own.  The counters also hide from gcc that
# some locals are always set, hence the one warning less there.
option(SFX_COVERAGE "count line and branch coverage in the checked core (scripts/cover.sh)" OFF)
if(SFX_COVERAGE)
    set(SFX_SANITIZE -fsanitize=address -fno-omit-frame-pointer --coverage -Wno-maybe-uninitialized)
else()
    set(SFX_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()
add_library(sfxcore_checked STATIC ${SFX_CORE_SOURCES})
target_include_directories(sfxcore_checked PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(sfxcore_checked PRIVATE ${SFX_WARNINGS} -O1 -g ${SFX_SANITIZE})
target_link_options(sfxcore_checked PUBLIC ${SFX_SANITIZE})

# The native stand-ins for the platform seam, in the same two builds.
add_library(sfxport_native STATIC ${SFX_PORT_NATIVE_SOURCES})
target_include_directories(sfxport_native PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(sfxport_native PRIVATE ${SFX_WARNINGS} -O2)
add_library(sfxport_native_checked STATIC ${SFX_PORT_NATIVE_SOURCES})
target_include_directories(sfxport_native_checked PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(sfxport_native_checked PRIVATE ${SFX_WARNINGS} -O1 -g ${SFX_SANITIZE})
target_link_options(sfxport_native_checked PUBLIC ${SFX_SANITIZE})

if(GTest_FOUND)
    add_subdirectory(tests/unit)
else()
    message(WARNING "GoogleTest missing: the unit tests are left out")
endif()
add_subdirectory(tools/sfxpack)
add_subdirectory(fuzz)
add_subdirectory(bench)
add_subdirectory(tests/guest)
# The built stubs' headers: reproducible, narrowed library search.  The
# Windows builds sit beside this one (see the Makefile).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME stub_image
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/image/test_stub_image.py
            --dist ${CMAKE_SOURCE_DIR}/dist --source-dir ${CMAKE_SOURCE_DIR} --build-dir ${CMAKE_BINARY_DIR}/..)
set_tests_properties(stub_image PROPERTIES LABELS unit)
add_subdirectory(tests/e2e)

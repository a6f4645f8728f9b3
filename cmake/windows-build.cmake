# The Windows build (scripts/build-windows): the show as one static zeppelund.exe and the tests that
# run there, against the static libraries in ZEPPELUND_WINDOWS_DEPS. The default show's res/, the
# embedded meshes (ZEPPELUND_EMBEDDED_MESHES) and the picture the icon is made of
# (ZEPPELUND_ICON_PICTURE) come from the native build: the generators run on the build machine, not
# under an emulator.
if(NOT ZEPPELUND_WINDOWS_DEPS OR NOT ZEPPELUND_EMBEDDED_MESHES OR NOT ZEPPELUND_ICON_PICTURE)
  message(FATAL_ERROR "The Windows build needs ZEPPELUND_WINDOWS_DEPS, ZEPPELUND_EMBEDDED_MESHES and "
                      "ZEPPELUND_ICON_PICTURE (scripts/build-windows sets them)")
endif()

# No console-less main() shim from SDL (SDL2main and its -Dmain=SDL_main), and no min/max macros
# from windows.h that would break std::min; M_PI as on Linux.
add_compile_definitions(SDL_MAIN_HANDLED NOMINMAX WIN32_LEAN_AND_MEAN _USE_MATH_DEFINES)
# Nothing but system DLLs beside the .exe: the C++ runtime and winpthreads go in statically.
add_link_options(-static -static-libgcc -static-libstdc++)
# No link time in the PE header: the same sources give the same .exe (scripts/release).
add_link_options(-Wl,--no-insert-timestamp)

enable_language(RC)  # the program's manifest, icon and version (demo/windows/zeppelund.rc.in)
find_package(OpenGL REQUIRED)
find_package(SDL2 REQUIRED CONFIG)
set(deps_lib ${ZEPPELUND_WINDOWS_DEPS}/lib)
# The same target names as the Linux build's pkg-config targets, so the folders' CMake files serve
# both builds. Libraries by full path: a static libz.a, never an import library that may lie nearer.
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2-static)
add_library(PkgConfig::MPG123 INTERFACE IMPORTED)
target_include_directories(PkgConfig::MPG123 INTERFACE ${ZEPPELUND_WINDOWS_DEPS}/include)
target_link_libraries(PkgConfig::MPG123 INTERFACE ${deps_lib}/libmpg123.a shlwapi)
add_library(PkgConfig::VORBISFILE INTERFACE IMPORTED)
target_include_directories(PkgConfig::VORBISFILE INTERFACE ${ZEPPELUND_WINDOWS_DEPS}/include)
target_link_libraries(PkgConfig::VORBISFILE INTERFACE ${deps_lib}/libvorbisfile.a ${deps_lib}/libvorbis.a
                      ${deps_lib}/libogg.a)
add_library(PkgConfig::SNDFILE INTERFACE IMPORTED)
target_include_directories(PkgConfig::SNDFILE INTERFACE ${ZEPPELUND_WINDOWS_DEPS}/include)
target_link_libraries(PkgConfig::SNDFILE INTERFACE ${deps_lib}/libsndfile.a ${deps_lib}/libFLAC.a ${deps_lib}/libopus.a
                      ${deps_lib}/libvorbisenc.a PkgConfig::VORBISFILE)
add_library(PkgConfig::VORBISENC INTERFACE IMPORTED)
target_link_libraries(PkgConfig::VORBISENC INTERFACE ${deps_lib}/libvorbisenc.a PkgConfig::VORBISFILE)
add_library(PkgConfig::SPNG INTERFACE IMPORTED)
target_include_directories(PkgConfig::SPNG INTERFACE ${ZEPPELUND_WINDOWS_DEPS}/include)
target_compile_definitions(PkgConfig::SPNG INTERFACE SPNG_STATIC)
target_link_libraries(PkgConfig::SPNG INTERFACE ${deps_lib}/libspng_static.a ${deps_lib}/libz.a)
add_library(PkgConfig::GLU INTERFACE IMPORTED)
target_link_libraries(PkgConfig::GLU INTERFACE OpenGL::GLU)
find_package(Threads REQUIRED)

include(${CMAKE_SOURCE_DIR}/cmake/layers.cmake)
add_subdirectory(tools/tool_args)
add_subdirectory(tools/scene_sheet)

# GoogleTest from the sources Debian ships with libgtest-dev, built with the cross compiler. Tests
# are listed when ctest runs (under the emulator), not at build time.
enable_testing()
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
# Only what the tests below use is built: the rest of the support library is POSIX-only.
add_subdirectory(tests/support EXCLUDE_FROM_ALL)
add_subdirectory(tests/host)
add_subdirectory(tests/platform)
add_subdirectory(tests/scenes)

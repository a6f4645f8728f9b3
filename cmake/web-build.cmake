# The web build (scripts/build-web), with Debian's Emscripten: the show's own layers for a browser
# page, against the static WebAssembly libraries in ZEPPELUND_WEB_DEPS (scripts/web-deps). The
# scenes and the texture loader call fixed-function GL as everywhere; here the GL is the
# translation in platform/web/ onto WebGL, so the system GL and GLU targets stand for nothing. The
# embedded meshes (ZEPPELUND_EMBEDDED_MESHES) come from the native build, as for Windows.
if(NOT ZEPPELUND_WEB_DEPS OR NOT ZEPPELUND_EMBEDDED_MESHES)
  message(FATAL_ERROR "The web build needs ZEPPELUND_WEB_DEPS and ZEPPELUND_EMBEDDED_MESHES (scripts/build-web sets them)")
endif()

# The same target names as the Linux build's, so that the folders' CMake files serve this build.
add_library(OpenGL::GL INTERFACE IMPORTED)
add_library(PkgConfig::GLU INTERFACE IMPORTED)
add_library(Threads::Threads INTERFACE IMPORTED)
add_library(PkgConfig::MPG123 INTERFACE IMPORTED)
target_include_directories(PkgConfig::MPG123 INTERFACE ${ZEPPELUND_WEB_DEPS}/include)
target_link_libraries(PkgConfig::MPG123 INTERFACE ${ZEPPELUND_WEB_DEPS}/lib/libmpg123.a)
add_library(PkgConfig::VORBISFILE INTERFACE IMPORTED)
target_include_directories(PkgConfig::VORBISFILE INTERFACE ${ZEPPELUND_WEB_DEPS}/include)
target_link_libraries(PkgConfig::VORBISFILE INTERFACE ${ZEPPELUND_WEB_DEPS}/lib/libvorbisfile.a
                      ${ZEPPELUND_WEB_DEPS}/lib/libvorbis.a ${ZEPPELUND_WEB_DEPS}/lib/libogg.a)
add_library(PkgConfig::SNDFILE INTERFACE IMPORTED)
target_include_directories(PkgConfig::SNDFILE INTERFACE ${ZEPPELUND_WEB_DEPS}/include)
target_link_libraries(PkgConfig::SNDFILE INTERFACE ${ZEPPELUND_WEB_DEPS}/lib/libsndfile.a ${ZEPPELUND_WEB_DEPS}/lib/libFLAC.a
                      ${ZEPPELUND_WEB_DEPS}/lib/libopus.a ${ZEPPELUND_WEB_DEPS}/lib/libvorbisenc.a
                      PkgConfig::VORBISFILE)
add_library(PkgConfig::SPNG INTERFACE IMPORTED)
target_include_directories(PkgConfig::SPNG INTERFACE ${ZEPPELUND_WEB_DEPS}/include)
target_compile_definitions(PkgConfig::SPNG INTERFACE SPNG_STATIC)
target_link_libraries(PkgConfig::SPNG INTERFACE ${ZEPPELUND_WEB_DEPS}/lib/libspng_static.a
                      ${ZEPPELUND_WEB_DEPS}/lib/libz.a)

# The music source falls back to loading its file at once when no thread can be started, which
# it learns from an exception: catching stays on (the page has no threads, so it needs no
# cross-origin isolation).
add_compile_options(-sDISABLE_EXCEPTION_CATCHING=0)
add_link_options(-sDISABLE_EXCEPTION_CATCHING=0)

include(${CMAKE_SOURCE_DIR}/cmake/layers.cmake)

# The third-party libraries of the browser build, as the targets the native build gets from
# pkg-config, so the engine links the same way on both. scripts/web-deps.sh installs them.
set(GLOWPIKE_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH
    "Where scripts/web-deps.sh installed the libraries built with emscripten")
if(NOT EXISTS "${GLOWPIKE_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "no emscripten build of SDL2 in ${GLOWPIKE_WEB_DEPS}: run scripts/web-deps.sh")
endif()

function(glowpike_web_library name)
  add_library(PkgConfig::${name} INTERFACE IMPORTED)
  target_include_directories(PkgConfig::${name} SYSTEM INTERFACE
      ${GLOWPIKE_WEB_DEPS}/include ${GLOWPIKE_WEB_DEPS}/include/SDL2)
  target_link_libraries(PkgConfig::${name} INTERFACE ${ARGN})
endfunction()

set(_lib ${GLOWPIKE_WEB_DEPS}/lib)
glowpike_web_library(SDL2 ${_lib}/libSDL2.a)
glowpike_web_library(SDL2_MIXER ${_lib}/libSDL2_mixer.a PkgConfig::SDL2)
glowpike_web_library(SDL2_TTF ${_lib}/libSDL2_ttf.a ${_lib}/libfreetype.a PkgConfig::SDL2)
glowpike_web_library(PUGIXML ${_lib}/libpugixml.a)

# stb is header-only: its Debian headers serve as they are, seen through a folder of their own
# so that no other host header reaches the wasm compiler.
find_path(GLOWPIKE_STB_DIR stb/stb_image.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/web-include)
file(CREATE_LINK ${GLOWPIKE_STB_DIR}/stb ${CMAKE_BINARY_DIR}/web-include/stb SYMBOLIC)
target_include_directories(PkgConfig::SDL2 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/web-include)

# The C libraries of the WebAssembly build: static wasm32 libraries that scripts/wasm_deps.sh
# builds from the sources of the system's own packages, in a folder named after a hash of that
# script (the script computes the same name). Each becomes an imported target that carries the
# libraries it needs, in the order a static link wants them.
file(SHA256 ${PROJECT_SOURCE_DIR}/scripts/wasm_deps.sh q9_wasm_script_hash)
string(SUBSTRING ${q9_wasm_script_hash} 0 16 q9_wasm_key)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(q9_wasm_cache $ENV{XDG_CACHE_HOME})
else()
  set(q9_wasm_cache $ENV{HOME}/.cache)
endif()
# Given as a cache variable or in the environment; else the script's folder of this version of
# the script (computed at every configure, so that a changed script is followed).
set(Q9_WASM_PREFIX "" CACHE PATH
  "Where scripts/wasm_deps.sh installed the WebAssembly libraries (empty: its default)")
if(NOT Q9_WASM_PREFIX STREQUAL "")
  set(q9_wasm_prefix ${Q9_WASM_PREFIX})
elseif(DEFINED ENV{Q9_WASM_PREFIX} AND NOT "$ENV{Q9_WASM_PREFIX}" STREQUAL "")
  set(q9_wasm_prefix $ENV{Q9_WASM_PREFIX})
else()
  set(q9_wasm_prefix ${q9_wasm_cache}/q9studio/wasm-${q9_wasm_key})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/scripts/wasm_deps.sh)
if(NOT EXISTS ${q9_wasm_prefix}/lib/libcairo.a)
  message(FATAL_ERROR "The WebAssembly libraries are not in ${q9_wasm_prefix}: run "
    "scripts/wasm_deps.sh (scripts/setup.sh does), or set Q9_WASM_PREFIX to where they are")
endif()

# q9_wasm_library(NAME FILE [INCLUDES...] [NEEDS targets...])
function(q9_wasm_library name file)
  cmake_parse_arguments(arg "" "" "INCLUDES;NEEDS" ${ARGN})
  add_library(q9wasm::${name} STATIC IMPORTED GLOBAL)
  set(includes ${q9_wasm_prefix}/include)
  foreach(dir ${arg_INCLUDES})
    list(APPEND includes ${q9_wasm_prefix}/include/${dir})
  endforeach()
  set_target_properties(q9wasm::${name} PROPERTIES
    IMPORTED_LOCATION ${q9_wasm_prefix}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES "${includes}"
    INTERFACE_LINK_LIBRARIES "${arg_NEEDS}")
endfunction()

q9_wasm_library(zlib libz.a)
q9_wasm_library(gif libgif.a)
q9_wasm_library(freetype libfreetype.a INCLUDES freetype2 NEEDS q9wasm::zlib)
q9_wasm_library(zip libzip.a NEEDS q9wasm::zlib)
q9_wasm_library(pixman libpixman-1.a INCLUDES pixman-1)
q9_wasm_library(cairo libcairo.a INCLUDES cairo
  NEEDS q9wasm::pixman q9wasm::freetype q9wasm::zlib)

# The layers, held by the compiler. Includes are written from the root ("runtime/eval.h"), so
# a library given the root as its include folder could include any layer. Instead each library
# is compiled against a folder of its own, ${CMAKE_BINARY_DIR}/layers/<folder>/, that holds one
# link per layer it may reach and nothing else: graphics/ sees graphics/ and platform/, and
# #include "runtime/eval.h" in graphics/compose.cpp is a missing file, not a quiet dependency.
#
# The rule is the one scripts/check_layers.py holds and prints; the build reads it from there
# so the two cannot drift apart. A layer reaches the layers below the ones it may include too,
# since their headers include those for it: the compiler refuses an include that points up,
# the script also one that skips a layer.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(Q9_LAYER_RULE ${PROJECT_SOURCE_DIR}/scripts/check_layers.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${Q9_LAYER_RULE})
execute_process(COMMAND ${Python3_EXECUTABLE} ${Q9_LAYER_RULE} --include-folders
  OUTPUT_VARIABLE layer_lines RESULT_VARIABLE layer_failed)
if(layer_failed)
  message(FATAL_ERROR "scripts/check_layers.py --include-folders failed")
endif()

set(Q9_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)
string(REPLACE "\n" ";" layer_lines "${layer_lines}")
foreach(line ${layer_lines})
  if(NOT line MATCHES "^([a-z]+): (.+)$")
    continue()
  endif()
  set(folder ${CMAKE_MATCH_1})
  string(REPLACE " " ";" reached "${CMAKE_MATCH_2}")
  set(Q9_LAYER_${folder} ${reached})
  # Made again from the rule at every configure, so a layer taken out of it is gone here too.
  # Only the links are removed (unlink), never what they point to.
  set(tree ${Q9_LAYERS_DIR}/${folder})
  file(MAKE_DIRECTORY ${tree})
  file(GLOB old_links LIST_DIRECTORIES true ${tree}/*)
  foreach(link ${old_links})
    if(NOT IS_SYMLINK ${link})
      message(FATAL_ERROR "${link} is no link of cmake/Layers.cmake: remove it by hand")
    endif()
    file(REMOVE ${link})
  endforeach()
  foreach(layer ${reached})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${layer} ${tree}/${layer} SYMBOLIC)
  endforeach()
endforeach()

# Compiles the targets of one folder against the layers that folder may reach. Private: a
# target that links the library compiles its headers through its own folder of layers, which
# reaches at least as far.
function(q9_layer folder)
  if(NOT DEFINED Q9_LAYER_${folder})
    message(FATAL_ERROR "${folder}/ is no layer of scripts/check_layers.py")
  endif()
  foreach(target ${ARGN})
    target_include_directories(${target} PRIVATE ${Q9_LAYERS_DIR}/${folder})
  endforeach()
endfunction()

# The web player's module and the folder the publisher copies beside a page (emscripten only):
# build/.../web/player/ holds q9player.js (the page's script), q9web.js with q9web.wasm and
# q9web.worker.js (the engine in the page's worker, and emscripten's script for its threads),
# q9sw.js (the service worker, for hosts that cannot send the isolation headers) when there is
# one, and fonts/ with the face table fonts.txt.
set(Q9_PLAYER_DIR ${CMAKE_BINARY_DIR}/web/player)
file(MAKE_DIRECTORY ${Q9_PLAYER_DIR})

add_executable(q9web q9web.cpp)
q9_layer(web q9web)
target_link_libraries(q9web PRIVATE q9webcore q9_warnings)
set_target_properties(q9web PROPERTIES
  SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${Q9_PLAYER_DIR}
  LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/q9worker_pre.js)
# The page starts q9web.js as a worker, which starts the engine's threads as workers of its own
# (four made ahead: the session's, the refresh thread, the first task and one more, so that a
# program starts without waiting for a new worker; more are made when a program asks. Each
# one made ahead costs the page's start-up about 10 ms). The memory grows as programs need it (JavaScript reads little of it, so
# growth with threads costs little); the stacks are as large as a desktop thread's; exceptions
# are JavaScript's (wasm exceptions do not work with threads in this emscripten).
set(Q9_WEB_POOL 4 CACHE STRING "Threads the web player makes ahead")
target_link_options(q9web PRIVATE
  -pthread -fexceptions
  -sENVIRONMENT=web,worker
  -sPTHREAD_POOL_SIZE=${Q9_WEB_POOL} -sPTHREAD_POOL_SIZE_STRICT=0
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=2GB -Wno-pthreads-mem-growth
  -sTOTAL_STACK=8MB -sDEFAULT_PTHREAD_STACK_SIZE=8MB
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8
  --pre-js ${CMAKE_CURRENT_SOURCE_DIR}/q9worker_pre.js)

# The page's script and the service worker (for hosts that cannot send the isolation headers).
set(player_files ${Q9_PLAYER_DIR}/q9player.js)
add_custom_command(OUTPUT ${Q9_PLAYER_DIR}/q9player.js
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/q9player.js
          ${Q9_PLAYER_DIR}/q9player.js
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/q9player.js)
add_custom_command(OUTPUT ${Q9_PLAYER_DIR}/q9sw.js
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/q9sw.js
          ${Q9_PLAYER_DIR}/q9sw.js
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/q9sw.js)
list(APPEND player_files ${Q9_PLAYER_DIR}/q9sw.js)

# The fonts the player draws text with, and their face table.
# scripts/web_fonts.py takes them from the faces fontconfig gives the desktop for the families
# programs meet, so that the page draws what the desktop draws.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${Q9_PLAYER_DIR}/fonts/fonts.txt
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/web_fonts.py ${Q9_PLAYER_DIR}/fonts
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/web_fonts.py)
list(APPEND player_files ${Q9_PLAYER_DIR}/fonts/fonts.txt)

add_custom_target(q9player ALL DEPENDS ${player_files})
add_dependencies(q9web q9player)

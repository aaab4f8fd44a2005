# Draws the picture of one help example with the headless runner (run by the build, see
# CMakeLists.txt):
#
#   cmake -DQ9RUN=... -DPROGRAM=X.Q9 -DFILES=help/files -DSCRATCH=DIR -DPICTURE=X.png
#         -DBLANK=blank.png -DSECONDS=N -DDONE=X.done -P example_picture.cmake
#
# The example runs as a copy in the folder SCRATCH, beside copies of the FILES examples use, so
# that what it writes (a file written by writeFile's example) stays out of the help folder.
#
# The picture is kept when the run ended by itself within SECONDS and drew something (it differs
# from BLANK, the picture of a program that draws nothing). An example that fails, or still runs
# when the time is up because it waits for the mouse or a key, gets no picture: its page then
# shows none, and the build goes on. DONE is written in every case.
set(part ${PICTURE}.part)
file(REMOVE ${PICTURE} ${part})
file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${FILES}/ ${PROGRAM} DESTINATION ${SCRATCH})
get_filename_component(name ${PROGRAM} NAME)
# Standard input is empty: an example that reads keys gets none rather than the build's.
execute_process(
  COMMAND ${Q9RUN} --timeout ${SECONDS} --png ${part} ${SCRATCH}/${name}
  WORKING_DIRECTORY ${SCRATCH}
  INPUT_FILE /dev/null
  RESULT_VARIABLE status
  OUTPUT_QUIET
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  string(STRIP "${errors}" errors)
  message(STATUS "The help example ${name} gets no picture (q9run: ${status}): ${errors}")
elseif(EXISTS ${part})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${part} ${BLANK}
    RESULT_VARIABLE differs)
  if(differs)
    file(RENAME ${part} ${PICTURE})
  endif()
endif()
file(REMOVE ${part})
file(REMOVE_RECURSE ${SCRATCH})
file(TOUCH ${DONE})

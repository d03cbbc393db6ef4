# The web app's early sprite sheet against the full one: the first screen's script is measured
# (glowpike --drawn), the early sheet made from that measurement (earlysheet), and the same script
# run again on a resource root holding the early sheet, with a shot after every step, must give the
# full sheet's pictures byte for byte: a frame missed by the measurement, or a cell cut too tight
# for the resize between scales, shows as a difference. The same holds for a root of one art set
# alone with the early sheet cut from that set's sheet (the web app's package for that screen). The result screen must differ (its masks
# are not in the early sheet), or the test would prove nothing.
foreach(var GLOWPIKE EARLYSHEET RES SCRIPT WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "early_sheet.cmake needs -D${var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{SDL_AUDIODRIVER} dummy)

# Both roots hold res/ alone (as the web app does), so both resize from the same master.
file(COPY ${RES}/res DESTINATION ${WORK}/full)
file(COPY ${RES}/res DESTINATION ${WORK}/early)

# The shots: every tenth of a second of the first screen's script (an answer shows its selected
# frame for a moment only), then at the quiz's result.
file(STRINGS ${SCRIPT} lines)
set(shots "")
set(n 0)
foreach(line ${lines})
  if(line MATCHES "^wait ([0-9]+)(\\.([0-9]))?")
    set(tenths "${CMAKE_MATCH_1}${CMAKE_MATCH_3}")
    if(NOT CMAKE_MATCH_3)
      set(tenths "${CMAKE_MATCH_1}0")
    endif()
    foreach(t RANGE 1 ${tenths})
      math(EXPR n "${n} + 1")
      string(APPEND shots "wait 0.1\nshot step-${n}.png\n")
    endforeach()
  else()
    string(APPEND shots "${line}\n")
  endif()
endforeach()
set(result "${shots}wait 1\ntap 135 220\nwait 1\ntap 135 220\nwait 1\ntap 135 108\nwait 1\ntap 135 220\nwait 1\nshot result.png\n")
file(WRITE ${WORK}/shots.script "${result}")

function(run)
  execute_process(COMMAND ${GLOWPIKE} ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "glowpike ${ARGN} failed (${status}): ${err}")
  endif()
endfunction()

foreach(shape 1081x2402 720x1280 405x720)
  run(--script ${SCRIPT} --res ${WORK}/full --data-dir ${WORK}/data-drawn-${shape} --screen ${shape}
      --drawn ${WORK}/drawn-${shape}.txt)
  execute_process(COMMAND ${EARLYSHEET} --sheet ${WORK}/full/res/png/textures.png
                          --plist ${WORK}/full/res/png/textures.plist --name res/png/textures.png
                          --out ${WORK}/early/res/png/textures.png --frames ${WORK}/frames-${shape}.txt
                          ${WORK}/drawn-${shape}.txt
                  RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "earlysheet failed (${status})")
  endif()
  file(STRINGS ${WORK}/frames-${shape}.txt frames)
  if(NOT frames MATCHES "test/button-answer ")
    message(FATAL_ERROR "the quiz's answer button is not among the frames measured at ${shape}: ${frames}")
  endif()
  foreach(root full early)
    file(MAKE_DIRECTORY ${WORK}/shots-${root}-${shape})
    run(--script ${WORK}/shots.script --res ${WORK}/${root} --data-dir ${WORK}/data-${root}-${shape}
        --screen ${shape} --shots ${WORK}/shots-${root}-${shape})
  endforeach()
  foreach(i RANGE 1 ${n})
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/shots-full-${shape}/step-${i}.png
                            ${WORK}/shots-early-${shape}/step-${i}.png RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "at ${shape}, step ${i} of the first screen draws differently with the early sheet "
                          "(${WORK}/shots-early-${shape}/step-${i}.png against the full sheet's)")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/shots-full-${shape}/result.png
                          ${WORK}/shots-early-${shape}/result.png RESULT_VARIABLE differ)
  if(NOT differ)
    message(FATAL_ERROR "at ${shape}, the result screen draws the same with the early sheet: it holds frames "
                        "the first screen never draws")
  endif()
endforeach()

# The web app's package for one art set: the set's pictures alone (no master picture) beside the
# master's plists and fonts, the early sheet cut from the set's own sheet. At that set's frame
# height the first screen is the master's byte for byte, with the set's full sheet and with its
# early one: the sets are the engine's resize of the master, and a cell scaled to the set's pixels
# holds every texel the frames reach.
foreach(pair 1280:720x1280 720:405x720)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 height)
  list(GET pair 1 shape)
  foreach(root set-${height}-full set-${height}-early)
    file(COPY ${RES}/res DESTINATION ${WORK}/${root})
    file(GLOB_RECURSE pictures ${WORK}/${root}/res/*.png)
    file(REMOVE ${pictures})
    file(COPY ${RES}/sets/${height} DESTINATION ${WORK}/${root}/sets)
  endforeach()
  execute_process(COMMAND ${EARLYSHEET} --sheet ${RES}/sets/${height}/res/png/textures.png
                          --plist ${RES}/res/png/textures.plist --name res/png/textures.png
                          --out ${WORK}/set-${height}-early/sets/${height}/res/png/textures.png
                          --frames ${WORK}/frames-set-${height}.txt ${WORK}/drawn-${shape}.txt
                  RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "earlysheet failed on the set for ${height} (${status})")
  endif()
  foreach(root set-${height}-full set-${height}-early)
    file(MAKE_DIRECTORY ${WORK}/shots-${root})
    run(--script ${WORK}/shots.script --res ${WORK}/${root} --data-dir ${WORK}/data-${root}
        --screen ${shape} --shots ${WORK}/shots-${root})
    foreach(i RANGE 1 ${n})
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/shots-full-${shape}/step-${i}.png
                              ${WORK}/shots-${root}/step-${i}.png RESULT_VARIABLE differ)
      if(differ)
        message(FATAL_ERROR "at ${shape}, step ${i} of the first screen draws differently from the set alone "
                            "(${WORK}/shots-${root}/step-${i}.png against the master's)")
      endif()
    endforeach()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/shots-full-${shape}/result.png
                          ${WORK}/shots-set-${height}-full/result.png RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "at ${shape}, the result screen draws differently from the set for ${height} alone")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

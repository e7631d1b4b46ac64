# Each case is a tree of two headers and one file with one include; the check must pass the
# allowed includes and stop at the others, naming the file and the header.
#   file that includes | the include | expected: "ok" or the words of the fault
set(cases
  "src/control/a.cpp|#include \"app/main.h\"|window code in the control layer"
  "src/control/a.cpp|#include \"../playback/videofrm.h\"|window code in the control layer"
  "src/control/a.cpp|#include \"ui_main.h\"|window code in the control layer"
  "src/control/a.cpp|#include \"common/errorreport.h\"|the control stands on the engine and Qt only"
  "src/control/a.cpp|#include \"media/frame_cache.h\"|private to src/media"
  "src/control/a.cpp|#include \"media/player.h\"|ok"
  "src/control/a.cpp|#include \"control_panel.h\"|ok"
  "src/control/a.cpp|#include \"view/picture_view.h\"|ok"
  "src/view/a.cpp|#include \"control/activemovie.h\"|the view stands on the engine and Qt only"
  "src/view/a.cpp|#include \"app/main.h\"|window code in the view layer"
  "src/media/a.cpp|#include \"view/picture_view.h\"|the engine knows nothing of Qt"
  "src/common/a.cpp|#include \"help/help.h\"|window code in the common layer"
  "src/media/a.cpp|#include <QString>|the engine knows nothing of Qt"
  "src/media/a.cpp|#include \"control/activemovie.h\"|the engine knows nothing of Qt"
  "src/media/a.cpp|#include \"media/frame_cache.h\"|ok"
  "src/playback/a.cpp|#include \"media/frame_cache.h\"|private to src/media"
  "src/playback/a.cpp|#include \"control/control_panel.h\"|private to src/control"
  "src/playback/a.cpp|#include \"control/activemovie.h\"|ok"
  "src/app/a.cpp|#include \"playback/videofrm.h\"|ok"
  "tests/panel/a.cpp|#include \"media/frame_cache.h\"|private to src/media"
  "tests/player/a.cpp|#include \"media/frame_cache.h\"|ok"
  "bench/engine/a.cpp|#include \"media/frame_cache.h\"|ok")

set(failures "")
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 include)
  list(GET parts 2 expected)
  math(EXPR n "${n} + 1")
  set(tree ${WORK}/${n})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/src/media/include/media/player.h "#pragma once\n")
  file(WRITE ${tree}/src/media/frame_cache.h "#pragma once\n")
  file(WRITE ${tree}/src/view/include/view/picture_view.h "#pragma once\n")
  file(WRITE ${tree}/src/control/include/control/activemovie.h "#pragma once\n")
  file(WRITE ${tree}/src/control/control_panel.h "#pragma once\n")
  file(WRITE ${tree}/${file} "${include}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0)
      string(APPEND failures "${file} with ${include}: refused, should pass:\n${out}\n")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "${file} with ${include}: passed, should be refused (${expected})\n")
  else()
    string(FIND "${out}" "${file}: ${include}: ${expected}" at)
    if(at EQUAL -1)
      string(APPEND failures "${file} with ${include}: refused for another reason than \"${expected}\":\n${out}\n")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${n} cases as expected")

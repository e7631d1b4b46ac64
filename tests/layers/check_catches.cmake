# Each case is a small tree of the layers' headers and one file with one include (on its last
# line); the check must pass the allowed includes and stop at the others, naming the file, the
# line and the reason.
#   file that includes | its text | expected: "ok" or the words of the fault
set(cases
  # Upwards and sideways: each layer stands on the ones its row names.
  "src/control/a.cpp|#include \"app/main.h\"|control may not include app"
  "src/control/a.cpp|#include \"ui_main.h\"|control may not include app"
  "src/control/a.cpp|#include \"common/errorreport.h\"|control may not include common"
  "src/control/a.cpp|#include \"view/picture_view.h\"|ok"
  "src/control/a.cpp|#include \"media/player.h\"|ok"
  "src/control/a.cpp|#include \"control_bar.h\"|ok"
  "src/control/a.cpp|#include <QWidget>|ok"
  "src/view/a.cpp|#include \"control/activemovie.h\"|view may not include control"
  "src/view/a.cpp|#include \"common/errorreport.h\"|view may not include common"
  "src/view/a.cpp|#include \"app/main.h\"|view may not include app"
  "src/view/a.cpp|#include <media/player.h>|ok"
  "src/view/a.cpp|#include \"drawings/drawing_set.h\"|view may not include drawings"
  "src/drawings/a.cpp|#include \"view/picture_view.h\"|ok"
  "src/drawings/a.cpp|#include \"control/activemovie.h\"|drawings may not include control"
  "src/control/a.cpp|#include \"drawings/drawing_set.h\"|ok"
  "src/common/a.cpp|#include \"help/help.h\"|common may not include help"
  "src/common/a.cpp|#include <control/activemovie.h>|common may not include control"
  "src/common/a.cpp|#include <QWidget>|ok"
  "src/media/a.cpp|#include \"control/activemovie.h\"|media may not include control"
  "src/media/a.cpp|#include <view/picture_view.h>|media may not include view"
  "src/media/a.cpp|#include \"media/frame_cache.h\"|ok"
  "src/app/a.cpp|#include \"playback/videofrm.h\"|ok"
  "src/app/a.cpp|#include \"ui_main.h\"|ok"
  "src/playback/a.cpp|#include \"app/main.h\"|ok"
  "src/playback/a.cpp|#include \"control/activemovie.h\"|ok"
  "src/playlist/a.cpp|#include \"playback/videofrm.h\"|playlist may not include playback"
  # Past a layer's public headers, with quotes or angle brackets.
  "src/control/a.cpp|#include \"media/frame_cache.h\"|private to src/media"
  "src/control/a.cpp|#include <media/frame_cache.h>|private to src/media"
  "src/playback/a.cpp|#include <media/frame_cache.h>|private to src/media"
  "src/playback/a.cpp|#include \"control/control_bar.h\"|private to src/control"
  "src/app/a.cpp|#include <view/view_state.h>|private to src/view"
  "src/control/include/control/a.h|#include \"control/control_bar.h\"|a public header of control includes one of its private headers"
  "src/control/include/control/a.h|#include \"control/activemovie.h\"|ok"
  "tests/playback/a.cpp|#include \"media/frame_cache.h\"|private to src/media"
  "tests/playback/a.cpp|#include <control/control_bar.h>|private to src/control"
  "tests/playback/a.cpp|#include \"playback/videofrm.h\"|ok"
  "tests/media/player/a.cpp|#include \"media/frame_cache.h\"|ok"
  "bench/engine/a.cpp|#include <media/frame_cache.h>|ok"
  "bench/series/a.cpp|#include \"media/frame_cache.h\"|ok"
  "bench/window/a.cpp|#include \"media/frame_cache.h\"|private to src/media"
  "fuzz/a.cpp|#include \"media/frame_cache.h\"|ok"
  # Two clips compared: on the control, below the windows.
  "src/compare/a.cpp|#include \"control/activemovie.h\"|ok"
  "src/compare/a.cpp|#include \"playback/videofrm.h\"|compare may not include playback"
  "src/playback/a.cpp|#include \"compare/session.h\"|ok"
  # Around the include folders.
  "src/control/a.cpp|#include \"../media/frame_cache.h\"|\"..\" reaches around the include folders"
  "src/control/a.cpp|#include \"../playback/videofrm.h\"|\"..\" reaches around the include folders"
  "src/app/a.cpp|#include \"../../resources/glyphs/play.xpm\"|\"..\" reaches around the include folders"
  "tests/playback/a.cpp|#include <../../src/media/frame_cache.h>|\"..\" reaches around the include folders"
  "src/media/a.cpp|#include \"/usr/include/x86_64-linux-gnu/qt6/QtCore/QString\"|an absolute path"
  "src/media/a.cpp|#define HEADER <QString>\n#include HEADER|a computed include"
  "src/app/a.cpp|#include \"glyphs/play.xpm\"|ok"
  "src/control/a.cpp|#include \"glyphs/play.xpm\"|neither a header of ours nor of a library that control uses"
  "src/control/a.cpp|#include \"support.h\"|neither a header of ours nor of a library that control uses"
  # Outside libraries: the engine has no Qt, no X; FFmpeg and SDL stay in the engine.
  "src/media/a.cpp|#include <QString>|media does not use Qt"
  "src/media/a.cpp|#include <qstring.h>|media does not use Qt"
  "src/media/a.cpp|#include <QtCore/QString>|media does not use Qt"
  "src/media/a.cpp|#include \"QString\"|media does not use Qt"
  "src/media/a.cpp|// the text\n\n  #  include  <QString>|media does not use Qt"
  "src/media/a.cpp|/* a */ # /* b */ include <QString>|media does not use Qt"
  "src/media/a.cpp|#include_next <QString>|media does not use Qt"
  "src/media/a.cpp|#include <xcb/xcb.h>|media does not use X11"
  "src/media/a.cpp|#include <libavcodec/avcodec.h>|ok"
  "src/media/a.cpp|#include <SDL.h>|ok"
  "src/media/a.cpp|#include <sys/stat.h>|ok"
  "src/media/a.cpp|#include <unistd.h>|ok"
  "src/media/a.cpp|#include <condition_variable>|ok"
  "src/control/a.cpp|#include <libavutil/frame.h>|control does not use FFmpeg"
  "src/playback/a.cpp|#include <SDL.h>|playback does not use SDL"
  "src/app/a.cpp|#include <xcb/xcb.h>|ok"
  # Every file under src/ belongs to a listed layer.
  "src/extras/a.cpp|#include <vector>|src/extras is no layer"
  "src/a.cpp|#include <vector>|outside every layer"
  "src/control/include/media/a.h|#include <vector>|src/control/include holds only control/")

set(failures "")
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 text)
  list(GET parts 2 expected)
  math(EXPR n "${n} + 1")
  set(tree ${WORK}/${n})
  file(REMOVE_RECURSE ${tree})
  foreach(header src/media/include/media/player.h src/media/frame_cache.h
                 src/view/include/view/picture_view.h src/view/view_state.h
                 src/drawings/include/drawings/drawing_set.h
                 src/control/include/control/activemovie.h src/control/control_bar.h
                 src/common/include/common/errorreport.h src/compare/include/compare/session.h
                 src/app/main.h src/playback/videofrm.h src/playlist/playlist.h src/help/help.h
                 resources/glyphs/play.xpm)
    file(WRITE ${tree}/${header} "#pragma once\n")
  endforeach()
  file(WRITE ${tree}/${file} "${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # Faults of an include name the file, the line and the directive; faults of the file, the file.
  string(REGEX MATCHALL "\n" breaks "${text}")
  list(LENGTH breaks line)
  math(EXPR line "${line} + 1")
  string(REGEX REPLACE "^.*\n" "" directive "${text}")
  string(STRIP "${directive}" directive)
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0)
      string(APPEND failures "${file} with ${text}: refused, should pass:\n${out}\n")
    endif()
  elseif(result EQUAL 0)
    string(APPEND failures "${file} with ${text}: passed, should be refused (${expected})\n")
  else()
    string(FIND "${out}" "${file}:${line}: ${directive}: ${expected}" at_include)
    string(FIND "${out}" "${file}: ${expected}" at_file)
    if(at_include EQUAL -1 AND at_file EQUAL -1)
      string(APPEND failures "${file} with ${text}: refused for another reason than \"${expected}\":\n${out}\n")
    endif()
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${n} cases as expected")

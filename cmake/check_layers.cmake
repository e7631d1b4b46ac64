# Stops the build when a file reaches into a layer it may not see. Run with
#   cmake -DROOT=<source tree> [-DSTAMP=<file to touch when clean>] -P check_layers.cmake
# The layers, from the bottom: media (the engine), view (the picture of one clip), control (the
# media control), common (what the window folders share), and the windows (app, playlist,
# playback, help). A file of media, view, control or common never includes window code; media
# includes no Qt and nothing above it; the view nothing of control or common; control nothing of
# common. From outside a layer, only the headers in its include/ folder may be
# included. The engine's own tests, benchmarks and fuzzer (they link velmora_media_internals) may
# include the engine's private headers.

if(NOT ROOT)
  message(FATAL_ERROR "check_layers.cmake: ROOT is not set")
endif()

set(window_folders app playlist playback help)
set(engine_insiders src/media tests/media tests/player bench/engine bench/series fuzz)

function(layer_of relative out)
  foreach(layer media view control common)
    if(relative MATCHES "^src/${layer}/")
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files RELATIVE ${ROOT}
  ${ROOT}/src/*.h ${ROOT}/src/*.cpp
  ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp
  ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp
  ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cpp)
list(SORT files)

set(faults "")
foreach(relative IN LISTS files)
  layer_of(${relative} own)
  set(insider FALSE)
  foreach(prefix IN LISTS engine_insiders)
    if(relative MATCHES "^${prefix}/")
      set(insider TRUE)
    endif()
  endforeach()

  file(STRINGS ${ROOT}/${relative} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(bracket "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")
    set(fault "")

    if(own)
      # Upwards: a lower layer never sees window code or the generated window forms.
      foreach(folder IN LISTS window_folders)
        if(header MATCHES "(^|/)${folder}/" OR header MATCHES "^ui_")
          set(fault "window code in the ${own} layer")
        endif()
      endforeach()
      if(own STREQUAL "media" AND (header MATCHES "^(view|control|common)/" OR header MATCHES "^Q"))
        set(fault "the engine knows nothing of Qt or the layers above it")
      endif()
      if(own STREQUAL "view" AND header MATCHES "^(control|common)/")
        set(fault "the view stands on the engine and Qt only")
      endif()
      if(own STREQUAL "control" AND header MATCHES "^common/")
        set(fault "the control stands on the engine and Qt only")
      endif()
    endif()

    # Into another layer: only its public headers.
    if(NOT fault AND bracket STREQUAL "\"" AND header MATCHES "^(media|view|control|common)/(.+)$")
      set(layer ${CMAKE_MATCH_1})
      set(name ${CMAKE_MATCH_2})
      if(NOT layer STREQUAL own AND NOT (layer STREQUAL "media" AND insider)
          AND NOT EXISTS ${ROOT}/src/${layer}/include/${layer}/${name})
        set(fault "private to src/${layer}; its public headers are in src/${layer}/include/${layer}")
      endif()
    endif()

    if(fault)
      if(bracket STREQUAL "<")
        set(header "<${header}>")
      else()
        set(header "\"${header}\"")
      endif()
      string(APPEND faults "  ${relative}: #include ${header}: ${fault}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that cross the layers:\n${faults}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()

# Stops the build when a file reaches into a layer it may not see. Run with
#   cmake -DROOT=<source tree> [-DSTAMP=<file to touch when clean>] -P check_layers.cmake
# Every #include is checked, with angle brackets or quotes alike: the name is resolved against the
# include folders the file can see (its own folder, the layers' exported folders, the libraries it
# uses), and the header it finds decides. A name with ".." or an absolute path is refused, as is a
# computed include, since the check could not follow them.

cmake_policy(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "check_layers.cmake: ROOT is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/layer_files.cmake)

# The layers, from the bottom. Each top folder under src/ is one; a folder not listed here is a
# fault until it is. Columns:
#   exports    what the layer's library shows to others: "include" (only src/<layer>/include/<layer>/,
#              the rest is private), or "folder" (the whole folder: the windows, one library whose
#              headers velmora_windows exports folder by folder, never src/ as a whole)
#   stands on  the other layers it may include
#   uses       the outside libraries whose headers it may include (see the groups below)
#   folders    folders of ours outside src/ on its include path
set(layer_table
  # layer   | exports | stands on                                        | uses                     | folders
  "media    | include |                                                   | std system ffmpeg sdl    |"
  "view     | include | media                                             | std system qt            |"
  "drawings | include | media view                                        | std system qt            |"
  "control  | include | media view drawings                               | std system qt            |"
  "compare  | include | media view control                                | std system qt            |"
  "common   | include | media                                             | std system qt            |"
  "app      | folder  | media view drawings control compare common playlist playback help | std system qt x11        | resources"
  "playlist | folder  | media view drawings control compare common app    | std system qt x11        | resources"
  "playback | folder  | media view drawings control compare common app    | std system qt x11        | resources"
  "help     | folder  | media view drawings control compare common app    | std system qt x11        | resources")
# Qt's generated forms (ui_*.h, from resources/*.ui) belong to the windows.
set(forms_layer app)
# The engine's own tests, benchmarks and fuzzer (they link velmora_media_internals) may include its
# private headers. Everything else outside src/ sees the layers' exports only.
set(engine_insiders tests/media bench/engine bench/series fuzz)

# The outside libraries, by the names of their headers.
set(group_std_names
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
  condition_variable coroutine deque exception execution expected filesystem flat_map flat_set format
  forward_list fstream functional future generator initializer_list iomanip ios iosfwd iostream
  istream iterator latch limits list locale map mdspan memory memory_resource mutex new numbers
  numeric optional ostream print queue random ranges ratio regex scoped_allocator semaphore set
  shared_mutex source_location span spanstream sstream stack stacktrace stdexcept stdfloat stop_token
  streambuf string string_view strstream syncstream system_error thread tuple type_traits typeindex
  typeinfo unordered_map unordered_set utility valarray variant vector version
  cassert ccomplex cctype cerrno cfenv cfloat cinttypes ciso646 climits clocale cmath csetjmp csignal
  cstdalign cstdarg cstdbool cstddef cstdint cstdio cstdlib cstring ctgmath ctime cuchar cwchar cwctype)
set(group_system_names
  assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h
  setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h stdio.h stdlib.h
  stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h
  aio.h cpio.h dirent.h dlfcn.h fcntl.h fmtmsg.h fnmatch.h ftw.h glob.h grp.h iconv.h langinfo.h
  libgen.h monetary.h mqueue.h ndbm.h netdb.h nl_types.h poll.h pthread.h pwd.h regex.h sched.h
  search.h semaphore.h spawn.h strings.h syslog.h tar.h termios.h ulimit.h unistd.h utime.h utmpx.h
  wordexp.h
  alloca.h byteswap.h endian.h execinfo.h features.h malloc.h)
set(group_system_pattern "^(sys|arpa|net|netinet|linux)/[A-Za-z0-9_/]+\\.h$")
set(group_ffmpeg_pattern "^lib(av[a-z]*|sw[a-z]*|postproc)/")
set(group_sdl_pattern "^(SDL2/|SDL(_[A-Za-z0-9_]+)?\\.h$)")
set(group_qt_pattern "^[Qq]") # <QString>, <QtCore/...>, <qstring.h>
set(group_x11_pattern "^(xcb|X11)/")
set(group_std_says "the C++ standard library")
set(group_system_says "the C library and POSIX")
set(group_ffmpeg_says "FFmpeg")
set(group_sdl_says "SDL")
set(group_qt_says "Qt")
set(group_x11_says "X11")

set(layers "")
foreach(row IN LISTS layer_table)
  string(REPLACE "|" ";" columns "${row}")
  list(GET columns 0 layer)
  list(GET columns 1 exports)
  list(GET columns 2 stands_on)
  list(GET columns 3 uses)
  list(GET columns 4 folders)
  string(STRIP "${layer}" layer)
  string(STRIP "${exports}" exports_${layer})
  separate_arguments(stands_on_${layer} UNIX_COMMAND "${stands_on}")
  separate_arguments(uses_${layer} UNIX_COMMAND "${uses}")
  separate_arguments(folders_${layer} UNIX_COMMAND "${folders}")
  list(APPEND layers ${layer})
endforeach()

# The group of an outside header, or "" when it is none of them.
function(group_of name out)
  if(name IN_LIST group_std_names)
    set(${out} std PARENT_SCOPE)
  elseif(name IN_LIST group_system_names OR name MATCHES "${group_system_pattern}")
    set(${out} system PARENT_SCOPE)
  else()
    foreach(group ffmpeg sdl qt x11)
      if(name MATCHES "${group_${group}_pattern}")
        set(${out} ${group} PARENT_SCOPE)
        return()
      endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(say_list items out)
  if(items)
    string(REPLACE ";" ", " text "${items}")
  else()
    set(text "no other layer")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The fault of one include in a file, or "" when it may stand. own: the file's layer ("" outside
# src/); public: the file is one of its layer's exported headers.
function(fault_of relative own public insider directive out)
  set(${out} "" PARENT_SCOPE)
  if(NOT directive MATCHES "^[<\"]")
    set(${out} "a computed include, which the check cannot follow" PARENT_SCOPE)
    return()
  endif()
  if(NOT directive MATCHES "^(<([^>]+)>|\"([^\"]+)\")")
    set(${out} "an include without its closing bracket or quote" PARENT_SCOPE)
    return()
  endif()
  set(name "${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
  if(name MATCHES "(^|/)\\.\\.(/|$)")
    set(${out} "\"..\" reaches around the include folders; include through an include folder" PARENT_SCOPE)
    return()
  endif()
  if(name MATCHES "^/")
    set(${out} "an absolute path; include through an include folder" PARENT_SCOPE)
    return()
  endif()

  # Beside the including file: the same layer (or the same folder outside src/).
  get_filename_component(folder ${relative} DIRECTORY)
  if(EXISTS ${ROOT}/${folder}/${name} AND NOT IS_DIRECTORY ${ROOT}/${folder}/${name})
    return()
  endif()

  # A header of ours: <layer>/<name>, or a generated form.
  set(target "")
  if(name MATCHES "^([^/]+)/(.+)$")
    set(first ${CMAKE_MATCH_1})
    set(rest ${CMAKE_MATCH_2})
    if(first IN_LIST layers)
      set(target ${first})
      set(exported FALSE)
      if(exports_${target} STREQUAL "folder" OR EXISTS ${ROOT}/src/${target}/include/${target}/${rest})
        set(exported TRUE)
      endif()
    elseif(IS_DIRECTORY ${ROOT}/src/${first})
      set(${out} "src/${first} is no layer: add it to the table in cmake/check_layers.cmake" PARENT_SCOPE)
      return()
    endif()
  elseif(name MATCHES "^ui_[A-Za-z0-9_]+\\.h$")
    set(target ${forms_layer})
    set(exported TRUE)
  endif()

  if(target)
    if(target STREQUAL own)
      if(public AND NOT exported)
        set(${out} "a public header of ${own} includes one of its private headers" PARENT_SCOPE)
      endif()
      return()
    endif()
    if(own AND NOT target IN_LIST stands_on_${own})
      say_list("${stands_on_${own}}" may)
      set(${out} "${own} may not include ${target}: ${own} stands on ${may}" PARENT_SCOPE)
      return()
    endif()
    if(NOT exported AND NOT (target STREQUAL "media" AND insider))
      set(${out} "private to src/${target}; its public headers are in src/${target}/include/${target}" PARENT_SCOPE)
    endif()
    return()
  endif()

  # Outside src/, a file may include what its target links; the build itself checks that.
  if(NOT own)
    return()
  endif()
  foreach(extra IN LISTS folders_${own})
    if(EXISTS ${ROOT}/${extra}/${name})
      return()
    endif()
  endforeach()
  group_of("${name}" group)
  if(NOT group)
    set(${out} "neither a header of ours nor of a library that ${own} uses" PARENT_SCOPE)
  elseif(NOT group IN_LIST uses_${own})
    set(${out} "${own} does not use ${group_${group}_says}" PARENT_SCOPE)
  endif()
endfunction()

velmora_layer_patterns(patterns ${ROOT})
file(GLOB_RECURSE files RELATIVE ${ROOT} ${patterns})
list(SORT files)

set(faults "")
foreach(relative IN LISTS files)
  set(own "")
  set(public FALSE)
  if(relative MATCHES "^src/([^/]+)/")
    set(own ${CMAKE_MATCH_1})
    if(NOT own IN_LIST layers)
      string(APPEND faults "  ${relative}: src/${own} is no layer: add it to the table in cmake/check_layers.cmake\n")
      continue()
    endif()
    if(relative MATCHES "^src/${own}/include/")
      if(NOT relative MATCHES "^src/${own}/include/${own}/")
        string(APPEND faults "  ${relative}: src/${own}/include holds only ${own}/\n")
      endif()
      set(public TRUE)
    endif()
  elseif(relative MATCHES "^src/")
    string(APPEND faults "  ${relative}: outside every layer (src/ holds only the layers' folders)\n")
    continue()
  endif()
  set(insider FALSE)
  foreach(prefix IN LISTS engine_insiders)
    if(relative MATCHES "^${prefix}/")
      set(insider TRUE)
    endif()
  endforeach()

  # Brackets and semicolons would bend CMake's lists; no header name holds them.
  file(READ ${ROOT}/${relative} text)
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REGEX MATCHALL "[^\n]*#[^\n]*(include|import)[^\n]*" lines "${text}")
  foreach(line IN LISTS lines)
    # A comment may stand before or inside a directive: /**/ # /**/ include <x>.
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " bare "${line}")
    if(NOT bare MATCHES "^[ \t]*#[ \t]*(include|include_next|import)([ \t<\"].*)$")
      continue()
    endif()
    string(STRIP "${CMAKE_MATCH_2}" directive)
    fault_of("${relative}" "${own}" ${public} ${insider} "${directive}" fault)
    if(fault)
      string(FIND "${text}" "${line}" at)
      string(SUBSTRING "${text}" 0 ${at} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks number)
      math(EXPR number "${number} + 1")
      string(STRIP "${line}" shown)
      string(APPEND faults "  ${relative}:${number}: ${shown}: ${fault}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that cross the layers:\n${faults}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()

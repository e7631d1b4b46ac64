# velmora_header_folder(<variable> <name> <folder>...) makes a folder in the build tree that holds
# links to the named folders of src/, and sets <variable> to it. On a target's include path it
# shows those folders under their own names ("app/main.h", "media/frame_index.h") and nothing
# else of src/: a library exports its own folders, never src/ as a whole.
function(velmora_header_folder variable name)
  get_filename_component(source "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../src" ABSOLUTE)
  set(folder ${CMAKE_BINARY_DIR}/headers/${name})
  file(MAKE_DIRECTORY ${folder})
  foreach(layer IN LISTS ARGN)
    file(CREATE_LINK ${source}/${layer} ${folder}/${layer} SYMBOLIC)
  endforeach()
  set(${variable} ${folder} PARENT_SCOPE)
endfunction()

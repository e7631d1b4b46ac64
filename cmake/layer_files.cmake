# The files that the layer check (check_layers.cmake) reads, and whose change runs it again:
# velmora_layer_patterns(<variable> <source root>) sets <variable> to their glob patterns.
function(velmora_layer_patterns variable root)
  set(patterns "")
  foreach(top src tests bench fuzz tools)
    foreach(extension h hh hpp c cc cpp cxx inl ipp)
      list(APPEND patterns ${root}/${top}/*.${extension})
    endforeach()
  endforeach()
  set(${variable} ${patterns} PARENT_SCOPE)
endfunction()

# The functions kvsdk.h declares, read from the header itself: the DLL's export list is made
# from them, and the export checks hold the built library to them.
function(kv_declared_functions header out)
  file(READ ${header} text)
  string(REGEX MATCHALL "KV_CALL (KV_[A-Za-z_]+)\\(" declarations "${text}")
  string(REGEX REPLACE "KV_CALL (KV_[A-Za-z_]+)\\(" "\\1" names "${declarations}")
  list(SORT names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Stops with an error unless `exported` names exactly the header's functions, 43 of them.
function(kv_require_exports_match header exported)
  kv_declared_functions(${header} declared)
  list(LENGTH declared declared_count)
  if(NOT declared_count EQUAL 43)
    message(FATAL_ERROR "header declares ${declared_count} functions, not 43: ${declared}")
  endif()
  list(SORT exported)
  if(NOT exported STREQUAL declared)
    message(FATAL_ERROR "exports differ from the header\nexported: ${exported}\ndeclared: ${declared}")
  endif()
endfunction()

# Test programs list their tests at build time. On a loaded machine (a parallel build,
# sanitizer start-up, Wine) listing can take longer than GoogleTest's default 5 s, which then
# fails the build; the limit is only there to stop a program that hangs.
# Programs whose tests carry the `concurrency` label are gathered into the target
# `concurrency_tests`, which is all the ThreadSanitizer build needs to make.
function(kv_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
  if("concurrency" IN_LIST ARGN)
    if(NOT TARGET concurrency_tests)
      add_custom_target(concurrency_tests)
    endif()
    add_dependencies(concurrency_tests ${target})
  endif()
endfunction()

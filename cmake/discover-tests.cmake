# Test programs list their tests at build time. On a loaded machine (a parallel build,
# sanitizer start-up, Wine) listing can take longer than GoogleTest's default 5 s, which then
# fails the build; the limit is only there to stop a program that hangs.
function(kv_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
endfunction()

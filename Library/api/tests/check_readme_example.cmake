# The C example the README shows must be the one the build compiles, word for word.
file(READ ${EXAMPLE} example)
file(READ ${README} readme)
string(FIND "${readme}" "```c\n${example}```\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show ${EXAMPLE} as it is")
endif()

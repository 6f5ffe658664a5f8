# The 40-hex-digit revision printed by --version: taken from git when the
# source tree is a checkout, else forty zeros.
set(TEVKO_REVISION "0000000000000000000000000000000000000000")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE _rev OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _rc ERROR_QUIET)
  if(_rc EQUAL 0 AND _rev MATCHES "^[0-9a-f]+$")
    string(LENGTH "${_rev}" _len)
    if(_len EQUAL 40)
      set(TEVKO_REVISION "${_rev}")
    endif()
  endif()
endif()

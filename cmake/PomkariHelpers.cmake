# pomkari_add_test(NAME SOURCES a.cpp [b.cpp] LIBS lib... [GUI])
# One Qt Test program per class or behaviour. GUI tests run on the
# offscreen platform so they need no display.
function(pomkari_add_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  foreach(src ${T_SOURCES})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
      message(WARNING "test ${name}: ${src} does not exist yet; test left out")
      return()
    endif()
  endforeach()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    POMKARI_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    POMKARI_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    POMKARI_CORPUS_DIR="${CMAKE_SOURCE_DIR}/tests/data/corpus"
    POMKARI_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# korv_library(NAME DEPENDS lib...)
# One static library from every source file of the calling folder.
function(korv_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# korv_tests(FOLDER DEPENDS lib...), called from tests/FOLDER/CMakeLists.txt.
# Every file tests/FOLDER/*_test.cpp becomes one test executable. The label follows the suffix:
#   name_test.cpp      -> unit  (GoogleTest, no server, no display)
#   name_guitest.cpp   -> gui   (Qt Test or GoogleTest, offscreen platform)
#   name_dbtest.cpp    -> db    (GoogleTest against the private MariaDB and Firebird servers)
#   name_e2etest.cpp   -> e2e   (whole program runs)
function(korv_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*test.cpp)
  file(GLOB _support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
  foreach(_file ${_tests})
    get_filename_component(_base ${_file} NAME_WE)
    set(_label unit)
    if(_base MATCHES "_guitest$")
      set(_label gui)
    elseif(_base MATCHES "_dbtest$")
      set(_label db)
    elseif(_base MATCHES "_e2etest$")
      set(_label e2e)
    endif()
    set(_exe ${folder}_${_base})
    string(REPLACE "/" "_" _exe ${_exe})
    add_executable(${_exe} ${_file} ${_support})
    target_include_directories(${_exe} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${_exe} PRIVATE ${ARG_DEPENDS} korv_testsupport)
    # A Qt Test file brings its own main; GoogleTest files get one that creates the application.
    file(READ ${_file} _content)
    if(NOT _content MATCHES "QTEST_(MAIN|GUILESS_MAIN|APPLESS_MAIN)")
      target_link_libraries(${_exe} PRIVATE korv_gtest_main)
    endif()
    add_test(NAME ${_exe} COMMAND ${_exe})
    set_tests_properties(${_exe} PROPERTIES LABELS ${_label}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KORV_SOURCE_DIR=${CMAKE_SOURCE_DIR};KORV_BINARY_DIR=${CMAKE_BINARY_DIR}"
      TIMEOUT 600)
  endforeach()
endfunction()

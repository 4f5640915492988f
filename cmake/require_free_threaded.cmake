# Refuses a Python interpreter built with the GIL. The module is made for
# parallel Python threads: with the GIL it would build and import, yet run
# serialised, on a build that no test covers.
#
# include()d by CMakeLists.txt after find_package(Python); run alone as
#   cmake -DPython_EXECUTABLE=/path/to/python -P cmake/require_free_threaded.cmake
function(kestrune_require_free_threaded python)
  execute_process(
    COMMAND "${python}" -c "import sysconfig; print(sysconfig.get_config_var('Py_GIL_DISABLED'))"
    OUTPUT_VARIABLE gil_disabled OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0)
    set(found "${python} could not be run to check it")
  elseif(NOT gil_disabled STREQUAL "1")
    set(found "${python} is built with the GIL")
  else()
    return()
  endif()
  message(FATAL_ERROR "kestrune needs the free-threaded CPython 3.13 build (python3.13t); ${found}. "
                      "Install it into a python3.13t environment.")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kestrune_require_free_threaded("${Python_EXECUTABLE}")
endif()

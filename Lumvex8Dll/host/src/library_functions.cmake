# Writes the functions every extension library registers, read from the registration
# table in the library's sources (its `functionRow("name", ...)` rows, in table order),
# as an X-macro for the host library:
#
#   LVX_LIBRARY_FUNCTION("HalfSolve", "olx32", "LxData32")
#
# The third field names the library that must be loaded first: "LxData32" for a
# library that looks up LxData32's data types when it starts (`findDataTypes`), ""
# otherwise. A name registered for several kinds is written once.
#
#   cmake -DROOT=<folder of the library folders> -DLIBRARIES=<names> -DOUT=<file> -P ...
cmake_minimum_required(VERSION 3.25)

set(lines "// Written by library_functions.cmake from the libraries' registration tables.\n")
foreach(library IN LISTS LIBRARIES)
  file(GLOB sources ${ROOT}/${library}/src/*.cpp)
  list(SORT sources)
  set(names "")
  set(needs "")
  foreach(source IN LISTS sources)
    file(READ ${source} text)
    if(text MATCHES "findDataTypes\\(")
      set(needs "LxData32")
    endif()
    string(REGEX MATCHALL "functionRow\\(\"[^\"]+\"" rows "${text}")
    foreach(row IN LISTS rows)
      string(REGEX REPLACE "^functionRow\\(\"([^\"]+)\"$" "\\1" name "${row}")
      list(APPEND names ${name})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  foreach(name IN LISTS names)
    string(APPEND lines "LVX_LIBRARY_FUNCTION(\"${name}\", \"${library}\", \"${needs}\")\n")
  endforeach()
endforeach()

file(WRITE ${OUT} "${lines}")

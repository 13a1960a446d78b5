cmake_minimum_required(VERSION 3.25)
# cmake -DGRAPH=<include-graph.txt> -DROOT=<repository> -DSTAMP=<file> -P CheckIncludeGraph.cmake
#
# GRAPH has one line per module: "<target>|<own folders>|<folders it may include>|<its files>"
# (lists comma-separated; folders relative to ROOT, files absolute). Every "#include" of a
# first-party header from a module's files must name a header of an allowed folder; a header's
# folder is the longest module folder that contains it, and headers outside every module folder
# are not checked.
file(STRINGS ${GRAPH} lines)
set(all_folders "")
foreach(line ${lines})
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 1 own)
  string(REPLACE "," ";" own "${own}")
  list(APPEND all_folders ${own})
endforeach()

set(problems "")
foreach(line ${lines})
  string(REPLACE "|" ";" fields "${line}")
  list(GET fields 0 module)
  list(GET fields 1 own)
  list(GET fields 2 allowed)
  list(GET fields 3 files)
  string(REPLACE "," ";" own "${own}")
  string(REPLACE "," ";" allowed "${allowed}")
  string(REPLACE "," ";" files "${files}")
  list(APPEND allowed ${own})
  foreach(path ${files})
    file(STRINGS ${path} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(include ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${include}")
      get_filename_component(header_folder ${header} DIRECTORY)
      # The module folder the header lies in: the longest one that is a prefix of its folder.
      set(owner "")
      foreach(candidate ${all_folders})
        string(LENGTH "${candidate}" n)
        string(LENGTH "${owner}" m)
        if((header_folder STREQUAL candidate OR header_folder MATCHES "^${candidate}/") AND n GREATER m)
          set(owner ${candidate})
        endif()
      endforeach()
      if(owner AND NOT owner IN_LIST allowed)
        file(RELATIVE_PATH shown ${ROOT} ${path})
        string(APPEND problems "  ${shown}: includes \"${header}\", but ${module} does not link the module in ${owner}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes outside the module graph:\n${problems}")
endif()
file(TOUCH ${STAMP})

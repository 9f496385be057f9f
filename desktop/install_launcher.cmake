# Installs the launcher entry and the program icon for one user, so the program
# shows in the desktop's menu and search:
#
#   cmake -DPROGRAM_DIR=<program folder> -DDATA_HOME=<$XDG_DATA_HOME or ~/.local/share>
#         -DPICTURES=<folder with program_SIZE.png> -P install_launcher.cmake
#
# DATA_HOME/applications/dorvane.desktop starts PROGRAM_DIR/dorvane, and every
# program_SIZE.png becomes DATA_HOME/icons/hicolor/SIZExSIZE/apps/dorvane.png.
# Installing again replaces both; nothing in the program folder is touched.
cmake_minimum_required(VERSION 3.25)

foreach(var PROGRAM_DIR DATA_HOME PICTURES)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "install_launcher.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT IS_ABSOLUTE "${PROGRAM_DIR}" OR NOT IS_ABSOLUTE "${DATA_HOME}")
  message(FATAL_ERROR "PROGRAM_DIR and DATA_HOME must be absolute paths")
endif()
# A line break would end the Exec line early and leave a broken entry.
string(ASCII 10 lf)
string(ASCII 13 cr)
string(FIND "${PROGRAM_DIR}" "${lf}" at_lf)
string(FIND "${PROGRAM_DIR}" "${cr}" at_cr)
if(NOT at_lf EQUAL -1 OR NOT at_cr EQUAL -1)
  message(FATAL_ERROR "The program folder's path holds a line break; a launcher entry cannot name it.")
endif()

file(GLOB icons "${PICTURES}/program_*.png")
if(NOT icons)
  message(FATAL_ERROR "No program icon in ${PICTURES}: build the program first.")
endif()

string(REGEX REPLACE "/+$" "" program_dir "${PROGRAM_DIR}")
set(program "${program_dir}/dorvane")

# Exec: the path as one quoted argument. Inside the quotes ", `, $ and \ take a
# backslash; a literal % is written %%. Then the string rule of every value
# doubles each backslash once more.
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REGEX REPLACE "([\"`$])" "\\\\\\1" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(DORVANE_EXEC "\"${quoted}\"")
# TryExec: a plain string value (the desktop hides the entry when the program is gone).
string(REPLACE "\\" "\\\\" DORVANE_TRY_EXEC "${program}")

file(READ "${CMAKE_CURRENT_LIST_DIR}/dorvane.desktop.in" template)
string(CONFIGURE "${template}" entry @ONLY)

# Write beside the old file, then rename over it: an interrupted install leaves
# the old entry or the new one, never half of one.
function(replace_file target)
  get_filename_component(folder "${target}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  set(part "${target}.part")
  if(ARGC EQUAL 3 AND ARGV1 STREQUAL "CONTENT")
    file(WRITE "${part}" "${ARGV2}")
  else()
    file(COPY_FILE "${ARGV1}" "${part}")
  endif()
  file(RENAME "${part}" "${target}")
endfunction()

replace_file("${DATA_HOME}/applications/dorvane.desktop" CONTENT "${entry}")
foreach(icon ${icons})
  get_filename_component(name "${icon}" NAME)
  if(name MATCHES "^program_([0-9]+)\\.png$")
    set(size ${CMAKE_MATCH_1})
    replace_file("${DATA_HOME}/icons/hicolor/${size}x${size}/apps/dorvane.png" "${icon}")
  endif()
endforeach()

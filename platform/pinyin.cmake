# Pinyin service. Its reading table is generated at build time by
# dv_pinyin_gen (tools/pinyin) from the Unihan readings of the installed
# unicode-data package.
set(DORVANE_UNIHAN_READINGS /usr/share/unicode/Unihan_Readings.txt.bz2
    CACHE FILEPATH "bzip2-compressed Unihan readings the pinyin table is built from")
set(DORVANE_UNICODE_DATA /usr/share/unicode/UnicodeData.txt
    CACHE FILEPATH "UnicodeData.txt (compatibility ideographs borrow the readings of their unified form)")
find_program(DORVANE_BZIP2 bzip2 REQUIRED)
if(NOT EXISTS ${DORVANE_UNIHAN_READINGS})
  message(FATAL_ERROR "Missing ${DORVANE_UNIHAN_READINGS} (Debian package unicode-data)")
endif()

set(_pinyin_readings ${CMAKE_CURRENT_BINARY_DIR}/Unihan_Readings.txt)
set(_pinyin_data ${CMAKE_CURRENT_BINARY_DIR}/pinyin_data.inc)
if(EXISTS ${DORVANE_UNICODE_DATA})
  set(_pinyin_unicode_data ${DORVANE_UNICODE_DATA})
  set(_pinyin_unicode_dep ${DORVANE_UNICODE_DATA})
else()
  set(_pinyin_unicode_data -)
  set(_pinyin_unicode_dep)
endif()

add_custom_command(OUTPUT ${_pinyin_readings}
  COMMAND ${CMAKE_COMMAND} -DBZIP2=${DORVANE_BZIP2} -DIN=${DORVANE_UNIHAN_READINGS} -DOUT=${_pinyin_readings}
          -P ${CMAKE_SOURCE_DIR}/tools/pinyin/decompress.cmake
  DEPENDS ${DORVANE_UNIHAN_READINGS} ${CMAKE_SOURCE_DIR}/tools/pinyin/decompress.cmake
  COMMENT "Unpacking the Unihan readings"
  VERBATIM)
add_custom_command(OUTPUT ${_pinyin_data}
  COMMAND dv_pinyin_gen ${_pinyin_readings} ${_pinyin_unicode_data} ${_pinyin_data}
  DEPENDS dv_pinyin_gen ${_pinyin_readings} ${_pinyin_unicode_dep}
  COMMENT "Generating the pinyin reading table"
  VERBATIM)
add_custom_target(dv_pinyin_data DEPENDS ${_pinyin_data})

target_sources(dv_platform PRIVATE pinyin.h pinyin.cpp ${_pinyin_data})
target_include_directories(dv_platform PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(dv_platform dv_pinyin_data)

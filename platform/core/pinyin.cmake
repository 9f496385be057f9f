# Pinyin service. Its tables are generated at build time (tools/pinyin):
#  - dv_pinyin_gen: the readings of each character, from the Unihan readings of
#    the installed unicode-data package;
#  - dv_pinyin_phrases_gen: the reading of each character in its phrase, from
#    the Rime dictionary of rime-data-luna-pinyin (traditional script),
#    converted to simplified script by the opencc command.
set(DORVANE_UNIHAN_READINGS /usr/share/unicode/Unihan_Readings.txt.bz2
    CACHE FILEPATH "bzip2-compressed Unihan readings the pinyin table is built from")
set(DORVANE_UNICODE_DATA /usr/share/unicode/UnicodeData.txt
    CACHE FILEPATH "UnicodeData.txt (compatibility ideographs borrow the readings of their unified form)")
set(DORVANE_PINYIN_DICT /usr/share/rime-data/luna_pinyin.dict.yaml
    CACHE FILEPATH "Rime dictionary the phrase readings are taken from")
set(DORVANE_OPENCC_CONFIG t2s.json
    CACHE STRING "OpenCC configuration that turns the dictionary's phrases into simplified script")
find_program(DORVANE_BZIP2 bzip2 REQUIRED)
find_program(DORVANE_OPENCC opencc)
if(NOT EXISTS ${DORVANE_UNIHAN_READINGS})
  message(FATAL_ERROR "Missing ${DORVANE_UNIHAN_READINGS} (Debian package unicode-data)")
endif()
if(NOT EXISTS ${DORVANE_PINYIN_DICT})
  message(FATAL_ERROR "Missing ${DORVANE_PINYIN_DICT} (Debian package rime-data-luna-pinyin)")
endif()
if(NOT DORVANE_OPENCC)
  message(FATAL_ERROR "Missing the opencc command (Debian package opencc)")
endif()

set(_pinyin_readings ${CMAKE_CURRENT_BINARY_DIR}/Unihan_Readings.txt)
set(_pinyin_data ${CMAKE_CURRENT_BINARY_DIR}/pinyin_data.inc)
set(_pinyin_table ${CMAKE_CURRENT_BINARY_DIR}/pinyin_readings.txt)
set(_pinyin_dict_simplified ${CMAKE_CURRENT_BINARY_DIR}/luna_pinyin.simplified.dict.yaml)
set(_pinyin_phrases ${CMAKE_CURRENT_BINARY_DIR}/pinyin_phrases.inc)
set(_pinyin_phrase_listing ${CMAKE_CURRENT_BINARY_DIR}/pinyin_phrases.txt)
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
add_custom_command(OUTPUT ${_pinyin_data} ${_pinyin_table}
  COMMAND dv_pinyin_gen ${_pinyin_readings} ${_pinyin_unicode_data} ${_pinyin_data} ${_pinyin_table}
  DEPENDS dv_pinyin_gen ${_pinyin_readings} ${_pinyin_unicode_dep}
  COMMENT "Generating the pinyin reading table"
  VERBATIM)
add_custom_command(OUTPUT ${_pinyin_dict_simplified}
  COMMAND ${CMAKE_COMMAND} -DOPENCC=${DORVANE_OPENCC} -DCONFIG=${DORVANE_OPENCC_CONFIG}
          -DIN=${DORVANE_PINYIN_DICT} -DOUT=${_pinyin_dict_simplified}
          -P ${CMAKE_SOURCE_DIR}/tools/pinyin/opencc.cmake
  DEPENDS ${DORVANE_PINYIN_DICT} ${DORVANE_OPENCC} ${CMAKE_SOURCE_DIR}/tools/pinyin/opencc.cmake
  COMMENT "Converting the pinyin phrase dictionary to simplified script"
  VERBATIM)
add_custom_command(OUTPUT ${_pinyin_phrases} ${_pinyin_phrase_listing}
  COMMAND dv_pinyin_phrases_gen ${_pinyin_table} ${DORVANE_PINYIN_DICT} ${_pinyin_dict_simplified}
          ${_pinyin_phrases} ${_pinyin_phrase_listing}
  DEPENDS dv_pinyin_phrases_gen ${_pinyin_table} ${DORVANE_PINYIN_DICT} ${_pinyin_dict_simplified}
  COMMENT "Generating the pinyin phrase table"
  VERBATIM)
add_custom_target(dv_pinyin_data DEPENDS ${_pinyin_data} ${_pinyin_phrases})
# Where the phrase table's inputs are, for the test that reruns its generator.
set_target_properties(dv_pinyin_data PROPERTIES
  DORVANE_PINYIN_TABLE ${_pinyin_table}
  DORVANE_PINYIN_DICT ${DORVANE_PINYIN_DICT}
  DORVANE_PINYIN_DICT_SIMPLIFIED ${_pinyin_dict_simplified}
  DORVANE_PINYIN_PHRASES ${_pinyin_phrases})

target_sources(dv_platform_core PRIVATE pinyin.h pinyin.cpp ${_pinyin_data} ${_pinyin_phrases})
target_include_directories(dv_platform_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(dv_platform_core dv_pinyin_data)

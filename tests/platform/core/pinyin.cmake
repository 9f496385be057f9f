dorvane_test(pinyin_test CORE pinyin_test.cpp LIBS dv_platform_core)
# The phrase-table tests rerun the generator on the build's own inputs and on
# small made-up ones.
add_dependencies(pinyin_test dv_pinyin_phrases_gen dv_pinyin_data)
target_compile_definitions(pinyin_test PRIVATE
  DORVANE_PHRASES_GEN="$<TARGET_FILE:dv_pinyin_phrases_gen>"
  DORVANE_PINYIN_TABLE="$<TARGET_PROPERTY:dv_pinyin_data,DORVANE_PINYIN_TABLE>"
  DORVANE_PINYIN_DICT="$<TARGET_PROPERTY:dv_pinyin_data,DORVANE_PINYIN_DICT>"
  DORVANE_PINYIN_DICT_SIMPLIFIED="$<TARGET_PROPERTY:dv_pinyin_data,DORVANE_PINYIN_DICT_SIMPLIFIED>"
  DORVANE_PINYIN_PHRASES="$<TARGET_PROPERTY:dv_pinyin_data,DORVANE_PINYIN_PHRASES>")

dorvane_test(pinyin_test pinyin_test.cpp LIBS dv_platform)

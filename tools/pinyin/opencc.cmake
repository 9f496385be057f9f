# cmake -DOPENCC=<opencc> -DCONFIG=<t2s.json> -DIN=<file> -DOUT=<file> -P opencc.cmake
# Converts a text file with OpenCC; the result appears only when complete.
execute_process(COMMAND ${OPENCC} -c ${CONFIG} -i ${IN} -o ${OUT}.part
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "OpenCC could not convert ${IN} (${rc})")
endif()
file(RENAME ${OUT}.part ${OUT})

# cmake -DBZIP2=<bzip2> -DIN=<file.bz2> -DOUT=<file> -P decompress.cmake
# Unpacks a bzip2 file without relying on shell redirection.
execute_process(COMMAND ${BZIP2} -dc ${IN}
                OUTPUT_FILE ${OUT}.part
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "could not unpack ${IN} (${rc})")
endif()
file(RENAME ${OUT}.part ${OUT})

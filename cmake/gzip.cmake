# cmake -DIN=file -DOUT=file.gz -P gzip.cmake: compresses as Debian wants its
# manual pages and changelogs, without a name or time in the header.
execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE failed)
if(failed)
    file(REMOVE ${OUT})
    message(FATAL_ERROR "gzip could not compress ${IN}")
endif()

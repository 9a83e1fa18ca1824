# faxstrip on TIFFs written by tiffcp (strips of 512 rows, the last one
# short): G4, and mixed G3 with fill bits in the other bit order, from
# MinIsWhite and MinIsBlack files, must give the sample page back exactly.
file(MAKE_DIRECTORY ${WORK})
# The sample page in the same plain PBM form (no comment in the header).
execute_process(COMMAND ${PNMTOPNM} ${PAGE} OUTPUT_FILE ${WORK}/want.pbm RESULT_VARIABLE r)
if(r)
  message(FATAL_ERROR "pnmtopnm: ${r}")
endif()
foreach(photometric "-miniswhite" "-minisblack")
execute_process(COMMAND ${PNMTOTIFF} ${photometric} ${PAGE} OUTPUT_FILE ${WORK}/plain.tif
                RESULT_VARIABLE r)
if(r)
  message(FATAL_ERROR "pnmtotiff: ${r}")
endif()
foreach(scheme "g4" "g3:2d:fill -f lsb2msb")
  separate_arguments(options UNIX_COMMAND "-c ${scheme}")
  execute_process(COMMAND ${TIFFCP} ${options} -r 512 ${WORK}/plain.tif ${WORK}/fax.tif
                  RESULT_VARIABLE r)
  if(r)
    message(FATAL_ERROR "tiffcp -c ${scheme}: ${r}")
  endif()
  file(REMOVE ${WORK}/out.pbm)
  execute_process(COMMAND ${FAXSTRIP} ${WORK}/fax.tif ${WORK}/out.pbm RESULT_VARIABLE r)
  if(r)
    message(FATAL_ERROR "faxstrip (${scheme}): ${r}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/out.pbm ${WORK}/want.pbm
                  RESULT_VARIABLE r)
  if(r)
    message(FATAL_ERROR "faxstrip's page of the ${scheme} ${photometric} file differs from ${PAGE}")
  endif()
endforeach()
endforeach()

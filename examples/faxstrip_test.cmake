# faxstrip on a G4 TIFF written by tiffcp (strips of 512 rows, the last one
# short) must give the sample page back exactly.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PNMTOTIFF} -miniswhite ${PAGE} OUTPUT_FILE ${WORK}/plain.tif
                RESULT_VARIABLE r)
if(r)
  message(FATAL_ERROR "pnmtotiff: ${r}")
endif()
execute_process(COMMAND ${TIFFCP} -c g4 -r 512 ${WORK}/plain.tif ${WORK}/g4.tif RESULT_VARIABLE r)
if(r)
  message(FATAL_ERROR "tiffcp: ${r}")
endif()
execute_process(COMMAND ${FAXSTRIP} ${WORK}/g4.tif ${WORK}/out.pbm RESULT_VARIABLE r)
if(r)
  message(FATAL_ERROR "faxstrip: ${r}")
endif()
# The sample page in the same plain PBM form (no comment in the header).
execute_process(COMMAND ${PNMTOPNM} ${PAGE} OUTPUT_FILE ${WORK}/want.pbm RESULT_VARIABLE r)
if(r)
  message(FATAL_ERROR "pnmtopnm: ${r}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/out.pbm ${WORK}/want.pbm
                RESULT_VARIABLE r)
if(r)
  message(FATAL_ERROR "faxstrip's page differs from ${PAGE}")
endif()

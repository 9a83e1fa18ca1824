# The whole-image calls against real peers (libtiff with tiffcp, MuPDF) and
# the reentrancy test. Included from this folder's CMakeLists.txt.
find_package(TIFF REQUIRED)
find_program(TARVEX_TIFFCP tiffcp REQUIRED)
find_program(TARVEX_FAX2TIFF fax2tiff REQUIRED)

# Reentrancy: also the one test of the ThreadSanitizer build (TARVEX_TSAN),
# which builds this target and the library only.
tarvex_add_test(image_threads_tests ${CMAKE_CURRENT_LIST_DIR}/test_threads.cpp)
find_package(Threads REQUIRED)
target_link_libraries(image_threads_tests PRIVATE Threads::Threads)

tarvex_add_test(image_interop_libtiff_tests ${CMAKE_CURRENT_LIST_DIR}/test_interop_libtiff.cpp
                LIBS TIFF::TIFF)
target_compile_definitions(image_interop_libtiff_tests PRIVATE TARVEX_TIFFCP="${TARVEX_TIFFCP}"
                           TARVEX_FAX2TIFF="${TARVEX_FAX2TIFF}")

# MuPDF (Debian libmupdf-dev) comes as static libraries that need the
# libraries it was built with; without them the test is reported skipped.
find_path(MUPDF_INCLUDE_DIR mupdf/fitz.h)
set(mupdf_libs)
set(mupdf_found ${MUPDF_INCLUDE_DIR})
foreach(lib mupdf mupdf-third mujs gumbo openjp2 jbig2dec jpeg freetype z m)
  find_library(MUPDF_LIB_${lib} ${lib})
  if(MUPDF_LIB_${lib})
    list(APPEND mupdf_libs ${MUPDF_LIB_${lib}})
  else()
    set(mupdf_found FALSE)
  endif()
endforeach()
if(mupdf_found)
  tarvex_add_test(image_interop_mupdf_tests ${CMAKE_CURRENT_LIST_DIR}/test_interop_mupdf.cpp
                  LIBS ${mupdf_libs})
  target_include_directories(image_interop_mupdf_tests PRIVATE ${MUPDF_INCLUDE_DIR})
else()
  message(STATUS "MuPDF development files not found: the MuPDF interop test is skipped")
  add_test(NAME image.interop.mupdf
           COMMAND sh -c "echo 'MuPDF development files not found (libmupdf-dev)'; exit 77")
  set_tests_properties(image.interop.mupdf PROPERTIES SKIP_RETURN_CODE 77)
endif()

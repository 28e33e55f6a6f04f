# Lays out the reference data for the server: plain files are copied as they are, and each
# .tar.gz (large libraries kept packed in the repository) is unpacked beside them.
# Usage: cmake -DSOURCE=<database folder> -DTARGET=<share/kalvora/database> -P copy_database.cmake
file(MAKE_DIRECTORY ${TARGET})
file(GLOB entries LIST_DIRECTORIES false ${SOURCE}/*)
foreach(entry IN LISTS entries)
  if(entry MATCHES "\\.tar\\.gz$")
    file(ARCHIVE_EXTRACT INPUT ${entry} DESTINATION ${TARGET})
  else()
    file(COPY ${entry} DESTINATION ${TARGET})
  endif()
endforeach()

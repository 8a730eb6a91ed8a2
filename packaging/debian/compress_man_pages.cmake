# Run by cpack once the tree is staged: Debian keeps manual pages compressed
# (gzip -9n, so the same page gives the same bytes).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man[0-9]/*.[0-9]"
  "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man[0-9]/*.[0-9]")
list(REMOVE_DUPLICATES pages)
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${page}")
  endif()
endforeach()

# Removes what the last `cmake --install` of a build folder put in place, as listed in
# the install manifest it wrote there. Usage: cmake -DMANIFEST=<file> -P Uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to remove: ${MANIFEST} does not exist (it is written by cmake --install)")
endif()
file(STRINGS "${MANIFEST}" installed_files)
foreach(installed_file IN LISTS installed_files)
  if(EXISTS "${installed_file}" OR IS_SYMLINK "${installed_file}")
    message(STATUS "Removing ${installed_file}")
    file(REMOVE "${installed_file}")
  else()
    message(STATUS "Already gone: ${installed_file}")
  endif()
endforeach()

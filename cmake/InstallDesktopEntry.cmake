# Writes the desktop entry at install time, when the prefix is final (`cmake --install
# --prefix` may change it after configuring), and installs it like any other file.
# Expects quillorna_entry_template, quillorna_entry_output, quillorna_bindir and
# quillorna_datadir (GNUInstallDirs' relative or absolute folders).

foreach(folder bindir datadir)
  set(quillorna_full_${folder} "${quillorna_${folder}}")
  if(NOT IS_ABSOLUTE "${quillorna_full_${folder}}")
    set(quillorna_full_${folder} "${CMAKE_INSTALL_PREFIX}/${quillorna_full_${folder}}")
  endif()
endforeach()

# The program is named by its full path, so the entry starts it even when the folder is
# not on the PATH of the desktop session (~/.local/bin is only added at the next login).
set(quillorna_executable "${quillorna_full_bindir}/quillorna")
if(quillorna_executable MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  # A quoted argument escapes these four with a backslash.
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quillorna_executable "${quillorna_executable}")
  # Desktop entries also read "\\" inside a value as one backslash.
  string(REPLACE "\\" "\\\\" quillorna_executable "${quillorna_executable}")
  set(quillorna_executable "\"${quillorna_executable}\"")
endif()
string(REPLACE "%" "%%" quillorna_executable "${quillorna_executable}")

configure_file("${quillorna_entry_template}" "${quillorna_entry_output}" @ONLY)
# An installed entry counts as up to date when its time is the same to the second, which
# it is after a quick second install with another program folder: it is replaced always.
file(REMOVE "$ENV{DESTDIR}${quillorna_full_datadir}/applications/quillorna.desktop")
file(INSTALL DESTINATION "${quillorna_full_datadir}/applications" TYPE FILE FILES "${quillorna_entry_output}")

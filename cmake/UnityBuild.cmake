# Unity builds: a target's sources are compiled up to 32 at a time as one translation unit,
# so the Qt, QCoro and GoogleTest headers they share are parsed, and the templates they
# share instantiated and optimized, once per batch instead of once per source. This halves
# the CPU time of a clean build; a change to one source recompiles its batch.
option(QUILLORNA_UNITY_BUILD "Compile each target's sources in batches" ON)
set(QUILLORNA_UNITY_BATCH_SIZE 32 CACHE STRING "Sources per batch of a unity build")

# Xlib's headers define macros with everyday names (None, Bool, Status, KeyPress) and GLib's
# headers use `signals` as a name, which Qt's headers make a macro: a source that includes
# either is compiled on its own, so that neither leaks into the sources batched with it.
set(quillorna_unity_unsafe_includes "#include <(X11/|libsecret/|glib)")
# Every other source shares a unit with the rest of its target, so the names in the
# anonymous namespaces of one target's sources must differ from each other; that no source
# uses another's is checked by scripts/check-sources-alone.sh, which compiles each alone.

function(quillorna_unity_build target)
  if(NOT QUILLORNA_UNITY_BUILD)
    return()
  endif()
  # A batched source is an included file to the compiler, which then takes the file-local
  # types in its coroutine frames for a header's types that other files could not share:
  # the warning is silenced in the batches only, and a source compiled alone still gets it.
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_BATCH_SIZE ${QUILLORNA_UNITY_BATCH_SIZE}
    UNITY_BUILD_CODE_BEFORE_INCLUDE "#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"")
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
    file(STRINGS "${source}" unsafe REGEX "${quillorna_unity_unsafe_includes}")
    if(unsafe)
      set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The functions that make deliverables, and the list of them.

# What is built into bin/ and installed: the shared libraries loaded by name, the
# programs that load them, and the platform library they all link. Parts not yet in
# the tree are skipped. The extension libraries join the list as they are built
# (lvx_extension_library), once Lumvex8Dll/ is read.
set(LVX_DELIVERABLES lvx_platform lumvex32 MLumvex32 AutoMlx32 OpenLx32)

# A library loaded by name: no lib prefix, built into bin/ beside the programs that
# load it. Plug-ins of the tests use it too and then choose a folder of their own.
function(lvx_plain_library target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${target}
    LIBRARY_OUTPUT_DIRECTORY ${LVX_BIN_DIR}
    INSTALL_RPATH "$ORIGIN")
endfunction()

# A program of the system: built into bin/, where it finds the libraries it loads by
# its own folder.
function(lvx_program target)
  add_executable(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${LVX_BIN_DIR}
    INSTALL_RPATH "$ORIGIN")
endfunction()

# The installed engine for a host's CMake project: find_package(qorvcoreC) gives the imported
# target qorv::qorvcoreC with the host's headers, the library and a run path to it, so the host
# starts without LD_LIBRARY_PATH. Paths are taken from where this file lies (lib/cmake/qorvcoreC
# of the prefix), so the prefix can be moved.
get_filename_component(_qorvcoreC_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET qorv::qorvcoreC)
  add_library(qorv::qorvcoreC SHARED IMPORTED)
  set_target_properties(qorv::qorvcoreC PROPERTIES
    IMPORTED_LOCATION "${_qorvcoreC_prefix}/lib/qorv/libqorvcoreC.so"
    INTERFACE_INCLUDE_DIRECTORIES "${_qorvcoreC_prefix}/include/qorv"
    INTERFACE_COMPILE_FEATURES cxx_std_17
    INTERFACE_LINK_OPTIONS "LINKER:-rpath,${_qorvcoreC_prefix}/lib/qorv")
endif()
unset(_qorvcoreC_prefix)

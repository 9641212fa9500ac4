# peq_install_rpath(TARGET PATH): the installed TARGET finds libpeq through
# PATH (an RPATH such as "$ORIGIN/.."), unless the library is installed into
# a folder the dynamic loader searches anyway (/usr/lib/<triplet> of a
# system package), where an RPATH is useless and distributions forbid it.
function(peq_install_rpath target path)
  set(system_dirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES})
  if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST system_dirs)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${path}")
  endif()
endfunction()

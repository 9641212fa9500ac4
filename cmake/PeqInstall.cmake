# Install rules, a CMake package (find_package(peq) gives peq::peq and
# peq::peq_static) and a pkg-config file for other build systems.
include(CMakePackageConfigHelpers)

install(TARGETS peq peq_static EXPORT peqTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/peq DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(PEQ_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/peq)
install(EXPORT peqTargets NAMESPACE peq:: DESTINATION ${PEQ_CMAKE_DIR})
configure_package_config_file(cmake/peqConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/peqConfig.cmake INSTALL_DESTINATION ${PEQ_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/peqConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/peqConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/peqConfigVersion.cmake DESTINATION ${PEQ_CMAKE_DIR})

configure_file(cmake/peq.pc.in ${CMAKE_CURRENT_BINARY_DIR}/peq.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/peq.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Installs the library as a Linux library: the public headers, the shared
# library with its versioned SONAME, a CMake package (find_package(qmkformats)
# gives the imported target qmkformats::qmkformats) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(QMK_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qmkformats)
set(QMK_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS qmkformats EXPORT qmkformatsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qmk
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

install(EXPORT qmkformatsTargets
  NAMESPACE qmkformats::
  FILE qmkformatsTargets.cmake
  DESTINATION ${QMK_CMAKE_PACKAGE_DIR})

file(WRITE ${PROJECT_BINARY_DIR}/cmake/qmkformatsConfig.cmake.in [[
@PACKAGE_INIT@

include("${CMAKE_CURRENT_LIST_DIR}/qmkformatsTargets.cmake")
check_required_components(qmkformats)
]])
configure_package_config_file(
  ${PROJECT_BINARY_DIR}/cmake/qmkformatsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/qmkformatsConfig.cmake
  INSTALL_DESTINATION ${QMK_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/cmake/qmkformatsConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/cmake/qmkformatsConfig.cmake
  ${PROJECT_BINARY_DIR}/cmake/qmkformatsConfigVersion.cmake
  DESTINATION ${QMK_CMAKE_PACKAGE_DIR})

# The pkg-config file locates everything from its own folder, so the tree
# stays valid under any install prefix (cmake --install --prefix, DESTDIR).
function(qmk_pkgconfig_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH rel "/prefix/${QMK_PKGCONFIG_DIR}" "/prefix/${dir}")
    string(REGEX REPLACE "/$" "" rel "${rel}")
    if(rel STREQUAL "")
      set(${out} "\${pcfiledir}" PARENT_SCOPE)
    else()
      set(${out} "\${pcfiledir}/${rel}" PARENT_SCOPE)
    endif()
  endif()
endfunction()
qmk_pkgconfig_path(QMK_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
qmk_pkgconfig_path(QMK_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/qmkformats.pc @ONLY
  CONTENT [[
libdir=@QMK_PC_LIBDIR@
includedir=@QMK_PC_INCLUDEDIR@

Name: qmkformats
Description: ASN.1/DER formats of a national PKI: certificates, CRLs, PKCS, CMS, OCSP, TSP
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lqmkformats
Cflags: -I${includedir}
]])
install(FILES ${PROJECT_BINARY_DIR}/qmkformats.pc DESTINATION ${QMK_PKGCONFIG_DIR})

# What `cmake --install` lays out: the library with its SONAME, the public headers side by side
# in include/mivra (mivra.h includes the other two by quotes), a pkg-config file, a CMake package
# giving mivra::mivra, the demo, and the shipped packages with their compiled grammars.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MIVRA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/mivra)
set(MIVRA_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/mivra)

# libmivra.so.1 is the SONAME; the 1 changes only when the exports change incompatibly.
set_target_properties(mivra PROPERTIES VERSION ${PROJECT_VERSION}.0 SOVERSION 1)
target_include_directories(mivra INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/mivra>)

install(TARGETS mivra EXPORT mivraTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/client/mivra.h ${CMAKE_SOURCE_DIR}/utilities/voxira_status.h
              ${CMAKE_SOURCE_DIR}/audio/audio_format_types.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mivra)

file(RELATIVE_PATH MIVRA_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" MIVRA_PC_TO_PREFIX "${MIVRA_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/mivra.pc.in ${CMAKE_BINARY_DIR}/mivra.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/mivra.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(EXPORT mivraTargets NAMESPACE mivra:: DESTINATION ${MIVRA_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mivraConfig.cmake.in ${CMAKE_BINARY_DIR}/mivraConfig.cmake
                              INSTALL_DESTINATION ${MIVRA_INSTALL_CMAKEDIR} PATH_VARS MIVRA_INSTALL_DATADIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/mivraConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/mivraConfig.cmake ${CMAKE_BINARY_DIR}/mivraConfigVersion.cmake
        DESTINATION ${MIVRA_INSTALL_CMAKEDIR})

if(TARGET mivra-recognize)
  set_target_properties(mivra-recognize PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  install(TARGETS mivra-recognize RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# share/mivra: packages/<name>/, grammars/ (the text and its compiled form for each package),
# dictionary.txt, PHONES.md and the sample recording.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packages/digits-16k ${CMAKE_SOURCE_DIR}/packages/digits-8k
        DESTINATION ${MIVRA_INSTALL_DATADIR}/packages)
install(FILES ${CMAKE_SOURCE_DIR}/packages/dictionary.txt ${CMAKE_SOURCE_DIR}/packages/PHONES.md
        DESTINATION ${MIVRA_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/packages/grammars/digits.txt ${CMAKE_BINARY_DIR}/grammars/digits-digits-16k.nodes
              ${CMAKE_BINARY_DIR}/grammars/digits-digits-8k.nodes
        DESTINATION ${MIVRA_INSTALL_DATADIR}/grammars)
install(FILES ${CMAKE_SOURCE_DIR}/packages/samples/six-four-one.wav ${CMAKE_SOURCE_DIR}/packages/samples/README.md
        DESTINATION ${MIVRA_INSTALL_DATADIR}/samples)

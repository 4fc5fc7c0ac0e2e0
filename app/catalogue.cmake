# Included from the top level: the generated catalogue must be produced in the
# directory that defines meridan_core, or no rule would build it.
# It is compiled from its .ts at build time and embedded as the only resource.
set(MERIDAN_QM ${CMAKE_CURRENT_BINARY_DIR}/app/meridan_zh_CN.qm)
add_custom_command(
    OUTPUT ${MERIDAN_QM}
    COMMAND ${MERIDAN_LRELEASE} -silent ${CMAKE_CURRENT_LIST_DIR}/i18n/meridan_zh_CN.ts -qm ${MERIDAN_QM}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/i18n/meridan_zh_CN.ts
    COMMENT "Compiling the zh_CN catalogue"
    VERBATIM)
configure_file(${CMAKE_CURRENT_LIST_DIR}/meridan.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/app/meridan.qrc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/app/meridan.qrc PROPERTIES
    AUTORCC_OPTIONS "--format-version;3;--no-compress")

target_sources(meridan_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/translation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/translation.h
    ${MERIDAN_QM}
    ${CMAKE_CURRENT_BINARY_DIR}/app/meridan.qrc)

# CPack's options for one generator (CPACK_PROJECT_CONFIG_FILE). The .tar.gz
# holds every component but the desktop entry's (packaging/CMakeLists.txt),
# in one archive under one folder, as a monolithic one would.
if(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
    set(CPACK_COMPONENTS_ALL Unspecified)
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

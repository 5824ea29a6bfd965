# Every folder of Sources/ is one static library, and the libraries it uses are the only ones
# whose headers it may include. The layout test checks that rule, and the graph written in
# docs/ARCHITECTURE.md, against the graph these functions record.
set_property(GLOBAL PROPERTY BREVANTO_LIBRARIES "")

# brevanto_library(Name FOLDER folder SOURCES files... USES our libraries... LINKS other libraries...)
function(brevanto_library name)
    cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;USES;LINKS" ${ARGN})
    if(ARG_SOURCES)
        add_library(${name} STATIC ${ARG_SOURCES})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Sources ${BREVANTO_GENERATED})
        target_link_libraries(${name} PUBLIC ${ARG_USES} Qt6::Core PRIVATE ${ARG_LINKS})
    else()
        # Headers only, so far.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/Sources ${BREVANTO_GENERATED})
        target_link_libraries(${name} INTERFACE ${ARG_USES} Qt6::Core)
    endif()
    set_target_properties(${name} PROPERTIES BREVANTO_FOLDER "${ARG_FOLDER}" BREVANTO_USES "${ARG_USES}")
    set_property(GLOBAL APPEND PROPERTY BREVANTO_LIBRARIES ${name})
endfunction()

# One line per library for the layout test: "Name Folder Uses...".
function(brevanto_write_library_graph file)
    get_property(libraries GLOBAL PROPERTY BREVANTO_LIBRARIES)
    set(text "")
    foreach(name IN LISTS libraries)
        get_target_property(folder ${name} BREVANTO_FOLDER)
        get_target_property(uses ${name} BREVANTO_USES)
        string(REPLACE ";" " " uses "${uses}")
        string(STRIP "${name} ${folder} ${uses}" line)
        string(APPEND text "${line}\n")
    endforeach()
    file(WRITE ${file} "${text}")
endfunction()

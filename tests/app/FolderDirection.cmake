# Keeps the window folders of src/app in one direction: shell/ on top uses dashboard/ and forms/;
# those two sit side by side, neither including the other or the shell; voices/ (what both show of
# voices) sits below them, and ui/ below everything. Each rule names a folder and the folders its
# files must not include from. Run by CTest as `cmake -DAPP_SOURCE_DIR=<src/app> -P <this file>`.
set(rules
    "dashboard: forms shell"
    "forms: dashboard shell"
    "voices: dashboard forms shell"
    "ui: dashboard forms shell voices")

set(problems "")
foreach(rule IN LISTS rules)
    string(REGEX MATCH "^([a-z]+): (.*)$" matched "${rule}")
    set(folder "${CMAKE_MATCH_1}")
    string(REPLACE " " "|" forbidden "${CMAKE_MATCH_2}")
    if(NOT IS_DIRECTORY "${APP_SOURCE_DIR}/${folder}")
        message(FATAL_ERROR "no folder ${APP_SOURCE_DIR}/${folder}")
    endif()
    file(GLOB_RECURSE sources LIST_DIRECTORIES false "${APP_SOURCE_DIR}/${folder}/*.h"
        "${APP_SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${forbidden})/")
        foreach(line IN LISTS includes)
            file(RELATIVE_PATH relative "${APP_SOURCE_DIR}" "${source}")
            string(APPEND problems "  src/app/${relative}: ${line}\n")
        endforeach()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "these includes go against the folders' direction (shell > dashboard, forms > voices > ui):\n"
        "${problems}")
endif()

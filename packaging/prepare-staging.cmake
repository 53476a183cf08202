# Run by CPack once the install is in its staging folder, before the packages are made of it:
# - the compiler's .comment section (its version strings) is no part of the program: removed;
# - with SOURCE_DATE_EPOCH set, no file is later than it, so that builds of one commit in different
#   folders and at different times give the same package, byte for byte.
# The staging folder is CPACK_TEMPORARY_DIRECTORY (the install's prefix is inside it).
find_program(objcopy NAMES objcopy REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND ${objcopy} --remove-section=.comment "${file}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    execute_process(
        COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -newermt "@$ENV{SOURCE_DATE_EPOCH}"
            -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +
        COMMAND_ERROR_IS_FATAL ANY)
endif()

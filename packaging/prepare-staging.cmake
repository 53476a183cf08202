# Run by CPack once the install is in its staging folder, before the packages are made of it:
# - the compiler's .comment section (its version strings) is no part of the program: removed;
# - every mode is set here, not left to the builder's umask: under umask 077 the install makes its
#   folders 0700 and the desktop entry it writes 0600, and a package made of them gives users no
#   menu entry (folders 0755, programs 0755, everything else 0644);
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

file(GLOB_RECURSE folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS folders)
    if(IS_SYMLINK "${path}")
        continue()
    elseif(IS_DIRECTORY "${path}")
        file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()
foreach(file IN LISTS staged)
    if(IS_SYMLINK "${file}")
        continue()
    endif()
    # The owner's execute bit is what the install gave programs (install(TARGETS), 0755).
    execute_process(COMMAND test -x "${file}" RESULT_VARIABLE not_executable)
    if(not_executable EQUAL 0)
        file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
            WORLD_READ WORLD_EXECUTE)
    else()
        file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()
file(CHMOD "${CPACK_TEMPORARY_DIRECTORY}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    execute_process(
        COMMAND find "${CPACK_TEMPORARY_DIRECTORY}" -newermt "@$ENV{SOURCE_DATE_EPOCH}"
            -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +
        COMMAND_ERROR_IS_FATAL ANY)
endif()

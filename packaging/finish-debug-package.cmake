# Run by CPack once the packages are made. CPack compresses both packages with one setting (gzip,
# quick: see CMakeLists.txt), and each is made again here, with xz, once:
# - the program's package as it is;
# - CPack's debug package (sayloft-dbgsym) comes out unlike Debian's own debug packages, and dpkg
#   cannot check what it installed:
#   - its md5sums name each file by its path in this build folder, not in the installed tree, so
#     `dpkg --verify` fails and two build folders give two different packages;
#   - it has no copyright or changelog; Debian's debug packages point their doc folder at the
#     program's (usr/share/doc/sayloft-dbgsym -> sayloft), which their dependency on the program
#     allows;
#   - the symbol file is executable, where debug data is plain data (0644).
#   So it is taken apart and made again from the same files with those mended.
# Both are dated like everything else in the build (SOURCE_DATE_EPOCH) and owned by root.
find_program(dpkg_deb NAMES dpkg-deb REQUIRED)

# Makes the package from its unpacked tree, compressed with xz, and removes the tree. The folders
# made here follow the builder's umask, so their mode is set: dpkg-deb puts the tree's own folder in
# the package as its root, and refuses a control folder that is not 0755.
function(repack tree package)
    execute_process(COMMAND find "${tree}" -type d -exec chmod 0755 {} + COMMAND_ERROR_IS_FATAL ANY)
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
        execute_process(
            COMMAND find "${tree}" -exec touch --no-dereference --date=@$ENV{SOURCE_DATE_EPOCH} {} +
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
    execute_process(COMMAND ${dpkg_deb} --root-owner-group -Zxz --build "${tree}" "${package}"
        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${package}" NAME)
    set(tree "${CPACK_TOPLEVEL_DIRECTORY}/finish-debug/${name}")
    file(REMOVE_RECURSE "${tree}")
    file(MAKE_DIRECTORY "${tree}")
    execute_process(COMMAND ${dpkg_deb} --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    if(NOT package MATCHES "-dbgsym_[^/]*\\.ddeb$")
        repack("${tree}" "${package}")
        continue()
    endif()

    execute_process(COMMAND ${dpkg_deb} --field "${package}" Depends
        OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT depends MATCHES "^([a-z0-9.+-]+) \\(=")
        message(FATAL_ERROR "The debug package ${name} does not depend on its program's exact version: ${depends}")
    endif()
    set(program "${CMAKE_MATCH_1}")
    file(READ "${tree}/DEBIAN/control" control)
    if(NOT control MATCHES "\nSource:")
        # The doc folder's link is allowed only between packages of one source.
        string(REGEX REPLACE "\nSection:" "\nSource: ${program}\nSection:" control "${control}")
        file(WRITE "${tree}/DEBIAN/control" "${control}")
    endif()

    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK "${program}" "${tree}/usr/share/doc/${program}-dbgsym" SYMBOLIC)

    file(GLOB_RECURSE symbols LIST_DIRECTORIES false "${tree}/usr/lib/debug/*")
    set(sums "")
    foreach(file IN LISTS symbols)
        file(CHMOD "${file}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
        file(MD5 "${file}" sum)
        file(RELATIVE_PATH path "${tree}" "${file}")
        string(APPEND sums "${sum}  ${path}\n")
    endforeach()
    file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")

    repack("${tree}" "${package}")
endforeach()

# Installs the build into an empty prefix and checks what lands where: the program, the menu
# entry, the icon in each size (as large as its folder says), the metainfo and the README, and
# nothing outside the folders that a package of the program owns; then AppStream checks the
# tree as a software centre reads it.
#   cmake -D BUILD_DIR=... -D PREFIX=... -D APP_ID=... -D ICON_SIZES=16,32 -P check_install.cmake
foreach(variable BUILD_DIR PREFIX APP_ID ICON_SIZES)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "check_install.cmake needs -D ${variable}=...")
    endif()
endforeach()

string(REPLACE "," ";" ICON_SIZES "${ICON_SIZES}")
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(failures)
set(expected
    bin/xo-net
    bin/xo-bot
    share/applications/${APP_ID}.desktop
    share/metainfo/${APP_ID}.metainfo.xml
    share/doc/xo-net/README.md)
foreach(size ${ICON_SIZES})
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()
foreach(path ${expected})
    if(NOT EXISTS ${PREFIX}/${path})
        list(APPEND failures "missing: ${path}")
    endif()
endforeach()

# A PNG's width and height are the big-endian words at bytes 16 and 20.
foreach(size ${ICON_SIZES})
    set(icon ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
    if(EXISTS ${icon})
        file(READ ${icon} signature LIMIT 8 HEX)
        file(READ ${icon} dimensions OFFSET 16 LIMIT 8 HEX)
        string(SUBSTRING "${dimensions}" 0 8 width)
        string(SUBSTRING "${dimensions}" 8 8 height)
        math(EXPR width "0x${width}")
        math(EXPR height "0x${height}")
        if(NOT signature STREQUAL "89504e470d0a1a0a")
            list(APPEND failures "not a PNG picture: ${size}x${size}/apps/${APP_ID}.png")
        elseif(NOT width EQUAL size OR NOT height EQUAL size)
            list(APPEND failures "the ${size}x${size} icon is ${width}x${height}")
        endif()
    endif()
endforeach()

file(GLOB_RECURSE installed RELATIVE ${PREFIX} LIST_DIRECTORIES false ${PREFIX}/*)
foreach(path ${installed})
    if(NOT path MATCHES "^(bin/xo-(net|bot)|share/(applications|metainfo|icons/hicolor|doc/xo-net)/.+)$")
        list(APPEND failures "outside the package's folders: ${path}")
    endif()
endforeach()

execute_process(COMMAND appstreamcli validate-tree --no-net ${PREFIX}
    RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT status EQUAL 0)
    list(APPEND failures "appstreamcli validate-tree (status ${status}):\n${report}")
endif()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "the installed tree in ${PREFIX}:\n  ${text}")
endif()
list(LENGTH installed count)
message(STATUS "${count} files installed, each in its place")

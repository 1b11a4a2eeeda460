# The command line as a table, then the program itself on the wire of 127.0.0.1: games of one
# bot against another, and raw peers that send what no copy of xo-net would.
xo_add_test(tst_bot_options SOURCES tst_bot_options.cpp LIBS xo_botoptions)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
    add_test(NAME bot_program
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/bot/test_program.py
                $<TARGET_FILE:xo-bot>)
    set_tests_properties(bot_program PROPERTIES TIMEOUT 600)
endif()

# One person plays the real window against the bot under an X server of its own, driven with
# xdotool: once joining the serving bot, once serving the joining bot.
if(Python3_FOUND)
    add_test(NAME e2e_window_vs_bot
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_vs_bot.py
            $<TARGET_FILE:xo-net> $<TARGET_FILE:xo-bot>)
    set_tests_properties(e2e_window_vs_bot PROPERTIES TIMEOUT 180 RUN_SERIAL TRUE)
endif()

# The engine's tactics on small positions and its legal play on any record.
xo_add_test(tst_engine SOURCES tst_engine.cpp LIBS xo_engine Qt6::Core)

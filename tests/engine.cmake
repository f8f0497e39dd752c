orvel_test(test_file SOURCES test_file.cpp LIBS orvel_engine)

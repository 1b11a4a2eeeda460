# program tests of the computer opponent

# window tests of the computer opponent

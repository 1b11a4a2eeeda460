# engine tests of the computer opponent

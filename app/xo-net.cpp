// The program entry. (The setup window's unit is Main.cpp; this file is named apart from it,
// since main.cpp and Main.cpp are one file on case-insensitive file systems.)
#include "Program.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    return runProgram();
}

// The program's own start-up, runProgram as the program's main() runs it, until the setup
// window is first on the screen.
#include "Program.h"
#include "ShownProbe.h"

int main(int argc, char *argv[])
{
    bench::TShownProbe<TApplication> application(argc, argv);
    return runProgram();
}

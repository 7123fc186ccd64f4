/*
 * Hands the command line to RunIDE and returns its exit code.
 */
#include "ide/shell/ui/ideapplication.h"

int main(int argc, char* argv[]) {
    return RunIDE(argc, argv);
}

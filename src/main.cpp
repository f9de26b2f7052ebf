/*
 * Hands the command line to runVelmora and returns its exit code.
 */
#include "shell/startup.h"

int main(int argc, char **argv)
{
    return runVelmora(argc, argv);
}

/*
 * Hands the command line to StartUp and exits with run()'s result.
 */
#include "startup.h"

int main(int argc, char** argv)
{
    StartUp startUp(argc, argv);
    return startUp.run();
}

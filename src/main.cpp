// quorvan: a full-screen terminal client for one forum site.
#include "startup/program.h"

int main(int argc, char** argv) { return quorvan::startup::runProgram(argc, argv); }

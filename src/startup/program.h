#pragma once
// The program as main runs it.
namespace quorvan::startup {

// Reads the options and the configuration, runs the client, and returns the exit status:
// 0 after a quit, -h or -version (their answers on standard output), 1 after a failure (reported on
// standard error), 2 for a malformed command line (the error and the usage on standard error).
int runProgram(int argc, char** argv);

}  // namespace quorvan::startup

/*
 * Passes the process arguments to Main and returns its exit status.
 */
#include "cli/Program.h"

int main(int argc, char** argv) { return tollvane::cli::Main(argc, argv); }

// The run of read-conf. In the library rather than in main.cpp, so that the program's own
// object, built as a position-independent executable, does not copy the C library's stream
// pointers into itself.
#pragma once

// Reads the settings that `argv` names and prints them: the status the run ends with.
int read_conf_main(int argc, char** argv);

// wanmode's options, which come before the interface name.
#pragma once

struct Options {
    bool all = false;    // -a, --all: report every interface that answers
    bool json = false;   // -j, --json: the report as JSON
    bool pretty = false; // -p, --pretty: the JSON indented
};

// Reads the options from argv[1] on, up to the first argument that is none or after "--".
// Returns the index of that argument. -h, --help, -V and --version end the run at once.
// Only the exact option words are options: any other argument, "-x" or "-jp" included, is
// where the options end.
int read_options(int argc, char** argv, Options& options);

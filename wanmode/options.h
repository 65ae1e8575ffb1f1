// wanmode's options, which come before the interface name.
#pragma once

#include <cstdint>

#include "streams.h"

struct Options {
    // -h, --help and -V, --version: the answer that ends the run at once.
    enum class Answer : uint8_t { none, help, version };

    bool all = false;    // -a, --all: report every interface that answers
    bool check = false;  // -c, --check: compare a settings command, and send nothing
    bool json = false;   // -j, --json: the report as JSON
    bool pretty = false; // -p, --pretty: the JSON indented
    bool state = false;  // -s, --state: each interface's state in the report
    bool watch = false;  // -w, --watch: every interface's state, then its changes
    Answer answer = Answer::none;
};

// Reads the options from argv[1] on, up to the first argument that is none or after "--".
// Returns the index of that argument. -h, --help, -V and --version end the reading there,
// with their answer in `options`. Only the exact option words are options: any other
// argument, "-x" or "-jp" included, is where the options end.
int read_options(int argc, char** argv, Options& options);

// Writes the help or the version text that `options` asks for to `streams.out`: the status
// that ends the run.
int write_answer(const Options& options, const Streams& streams);

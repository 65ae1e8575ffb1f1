// Checks of the answers to -h/--help and -V/--version that chanprobe and loopcount share:
// the form of the help text, the version text, and a failed write of either (wanmode's
// too).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

// What --version must print for `program`.
inline std::string expected_version(const std::string& program) {
    return program + " (wantools) " WANTOOLS_VERSION "\n"
                     "Copyright (C) 2026 wantools developers\n"
                     "License GPLv2+: GNU GPL version 2 or later "
                     "<https://gnu.org/licenses/gpl.html>.\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The help text in the form help2man reads: the usage line, a paragraph about the
// program, a blank line and the paragraph "Options:", whose lines hold an option indented
// by two columns and its description after two blanks; nothing after them.
inline void expect_help_form(const std::string& usage_line, const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 6u) << text;
    ASSERT_EQ(text.back(), '\n') << text;
    EXPECT_EQ(lines[0], usage_line);
    EXPECT_NE(lines[1], "") << "no paragraph about the program";
    const std::vector<std::string> options(lines.end() - 4, lines.end());
    EXPECT_EQ(options,
              (std::vector<std::string>{"", "Options:", "  -h, --help     show this help and exit",
                                        "  -V, --version  show the version and exit"}))
        << text;
    for (size_t i = 1; i < lines.size() - 4; ++i) {
        EXPECT_NE(lines[i], "") << "a blank line inside the paragraph about the program";
    }
}

// `program ARGUMENT` with standard output on a full device, closed, and on a full
// non-blocking pipe: the text is lost, and the run must say so once and fail rather than
// pass it off as success.
inline void expect_lost_output_reported(const std::string& program, const std::string& argument) {
    const std::string command = "exec " + program_command(program) + " " + argument;
    const struct {
        const char* what;
        std::string line;
        const char* reason;
    } outputs[] = {
        {"full device", command + " >/dev/full", "No space left on device"},
        {"closed", command + " >&-", "Bad file descriptor"},
        {"full pipe", on_full_pipe(command), "Resource temporarily unavailable"},
    };
    for (const auto& output : outputs) {
        SCOPED_TRACE(argument + ", " + output.what);
        RunResult r = run_shell(output.line);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, program + ": Unable to write output: " + output.reason + "\n");
        EXPECT_EQ(r.status, 1);
    }
}

/*
 * Reads the leading arguments by exact match against one table, which also supplies the help text,
 * so a new row is both accepted and documented. A flag row sets its bool in Options through a
 * member pointer, while help and version store an answer there and stop the reading.
 * write_answer() is meant for a run whose answer is set, since it writes the version for anything
 * but help.
 */
#include "options.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "standard_options.h"
#include "usage.h"

namespace {

// What an option does: set its flag, or answer at once and end the run.
enum class Action : uint8_t { flag, help, version };

struct OptionEntry {
    const char* short_name;
    const char* long_name;
    Action action;
    // Null in the help and version rows, so it may be followed only after the action is known to
    // be Action::flag.
    bool Options::*flag; // for Action::flag
    const char* help;
};

constexpr OptionEntry option_table[] = {
    {"-a", "--all", Action::flag, &Options::all,
     "report every interface that answers the generic HDLC request"},
    {"-c", "--check", Action::flag, &Options::check,
     "compare a settings command with the interface and send nothing"},
    {"-j", "--json", Action::flag, &Options::json, "write the report as JSON"},
    {"-p", "--pretty", Action::flag, &Options::pretty,
     "indent the JSON output, one member to a line"},
    {"-s", "--state", Action::flag, &Options::state,
     "add each interface's state: up or down, carrier, operstate"},
    {"-w", "--watch", Action::flag, &Options::watch,
     "write every interface's state, then a line for each change, until a signal"},
    {"-h", "--help", Action::help, nullptr, "show this help and exit"},
    {"-V", "--version", Action::version, nullptr, "show the version and exit"},
};

void write_help(FILE* out) {
    write_usage(out);
    fputs("\nOptions:\n", out);
    for (const OptionEntry& option : option_table) {
        fprintf(out, "  %s, %-10s %s\n", option.short_name, option.long_name, option.help);
    }
    // "--" has no row because read_options() tests for it before the table. Width 14 matches the
    // rows' two-character short name, comma, space and ten-column long name.
    fprintf(out, "  %-14s %s\n", "--", "end the options: the next argument is the interface name");
}

} // namespace

int read_options(int argc, char** argv, Options& options) {
    int index = 1;
    for (; index < argc; ++index) {
        const char* argument = argv[index];
        if (strcmp(argument, "--") == 0) {
            // May equal argc: for "wanmode -a --" argc is 3 and 3 is returned, so the caller must
            // check before using argv at the result.
            return index + 1;
        }
        const OptionEntry* found = nullptr;
        for (const OptionEntry& option : option_table) {
            if (strcmp(argument, option.short_name) == 0 ||
                strcmp(argument, option.long_name) == 0) {
                found = &option;
            }
        }
        if (found == nullptr) {
            // Leaves the argument loop with index still at this argument, which is the first one
            // after the options.
            break;
        }
        switch (found->action) {
        case Action::flag:
            options.*found->flag = true;
            // Leaves only the switch, so reading goes on; repeating a flag changes nothing.
            break;
        case Action::help:
            options.answer = Options::Answer::help;
            return index;
        case Action::version:
            options.answer = Options::Answer::version;
            return index;
        }
    }
    return index;
}

int write_answer(const Options& options, const Streams& streams) {
    if (options.answer == Options::Answer::help) {
        write_help(streams.out);
    } else {
        fputs(WANTOOLS_VERSION_TEXT("wanmode"), streams.out);
    }
    return finish_output(streams.out, streams.err, "wanmode", 0);
}

#include "options.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "exits.h"

namespace {

struct OptionEntry {
    const char* short_name;
    const char* long_name;
    bool Options::*flag; // null for the options that end the run
    const char* help;
};

constexpr OptionEntry option_table[] = {
    {"-a", "--all", &Options::all, "report every interface that answers the generic HDLC request"},
    {"-j", "--json", &Options::json, "write the report as JSON"},
    {"-p", "--pretty", &Options::pretty, "indent the JSON output, one member to a line"},
    {"-h", "--help", nullptr, "show this help and exit"},
    {"-V", "--version", nullptr, "show the version and exit"},
};

[[noreturn]] void help_exit() {
    write_usage(stdout);
    fputs("\nOptions:\n", stdout);
    for (const OptionEntry& option : option_table) {
        printf("  %s, %-10s %s\n", option.short_name, option.long_name, option.help);
    }
    printf("  %-14s %s\n", "--", "end the options: the next argument is the interface name");
    finish_output("wanmode", 0);
}

[[noreturn]] void version_exit() {
    fputs(WANTOOLS_VERSION_TEXT("wanmode"), stdout);
    finish_output("wanmode", 0);
}

} // namespace

int read_options(int argc, char** argv, Options& options) {
    int index = 1;
    for (; index < argc; ++index) {
        const char* argument = argv[index];
        if (strcmp(argument, "--") == 0) {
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
            break;
        }
        if (found->flag != nullptr) {
            options.*found->flag = true;
        } else if (found->long_name[2] == 'h') {
            help_exit();
        } else {
            version_exit();
        }
    }
    return index;
}

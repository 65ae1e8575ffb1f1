// The files DIR/NAME.conf, each read whole, or why it could not be.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t max_file_size = 65536;
inline constexpr std::string_view conf_suffix = ".conf";

struct ConfFile {
    std::string name; // NAME.conf
    std::string text;
    int error = 0; // errno of the call that failed
    bool not_regular = false;
    bool too_big = false;
};

// The file `name` in the directory `dir_fd`.
ConfFile read_conf_file(int dir_fd, const std::string& name);

// Every NAME.conf of the directory that is a regular file (through a link too) and not
// hidden, as the shell's *.conf lists them, sorted by name, into `out`. An entry that is gone
// by now is none. The errno of the listing when the directory could not be listed, or 0.
int read_conf_files(int dir_fd, std::vector<ConfFile>& out);

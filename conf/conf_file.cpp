#include "conf_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

ConfFile read_conf_file(int dir_fd, const std::string& name) {
    ConfFile file;
    file.name = name;
    // Not blocking, in case a FIFO has taken the file's place since it was listed.
    const int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        file.error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        file.not_regular = true;
    } else {
        // One byte more than the bound, to see a file that is too big.
        char buffer[8192];
        for (ssize_t got = 1; got != 0 && file.text.size() <= max_file_size;) {
            got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                file.text.append(buffer, static_cast<size_t>(got));
            } else if (got < 0 && errno != EINTR) {
                file.error = errno;
                file.text.clear();
                break;
            }
        }
        file.too_big = file.text.size() > max_file_size;
    }
    if (fd >= 0) {
        close(fd);
    }
    return file;
}

int read_conf_files(int dir_fd, std::vector<ConfFile>& out) {
    const int list_fd = dup(dir_fd);
    DIR* dir = list_fd < 0 ? nullptr : fdopendir(list_fd);
    if (dir == nullptr) {
        const int error = errno;
        if (list_fd >= 0) {
            close(list_fd);
        }
        return error;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const struct dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        const unsigned char type = entry->d_type;
        if (name.size() > conf_suffix.size() && name[0] != '.' && name.ends_with(conf_suffix) &&
            (type == DT_REG || type == DT_LNK || type == DT_UNKNOWN)) {
            names.emplace_back(name);
        }
    }
    const int error = errno;
    closedir(dir);
    if (error != 0) {
        return error;
    }
    std::ranges::sort(names);
    for (const std::string& name : names) {
        // Stat first, so that nothing but a regular file is ever opened.
        struct stat status;
        const bool found = fstatat(dir_fd, name.c_str(), &status, 0) == 0;
        if (found ? !S_ISREG(status.st_mode) : errno == ENOENT) {
            continue;
        }
        ConfFile file = read_conf_file(dir_fd, name);
        if (file.error != ENOENT && !file.not_regular) {
            out.push_back(std::move(file));
        }
    }
    return 0;
}

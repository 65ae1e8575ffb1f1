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
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        file.error = errno;
    } else if (!S_ISREG(status.st_mode)) {
        file.not_regular = true;
    } else {
        // One byte more than the bound, to see a file that is too big.
        char buffer[8192];
        while (file.text.size() <= max_file_size) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                file.error = errno;
                file.text.clear();
                break;
            }
            if (got == 0) {
                break;
            }
            file.text.append(buffer, static_cast<size_t>(got));
        }
        file.too_big = file.text.size() > max_file_size;
    }
    close(fd);
    return file;
}

namespace {

bool is_listed(const struct dirent* entry) {
    const std::string_view name = entry->d_name;
    if (name.size() <= conf_suffix.size() || name[0] == '.' || !name.ends_with(conf_suffix)) {
        return false;
    }
    return entry->d_type == DT_REG || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN;
}

} // namespace

bool read_conf_files(int dir_fd, std::vector<ConfFile>& out) {
    const int list_fd = dup(dir_fd);
    DIR* dir = list_fd < 0 ? nullptr : fdopendir(list_fd);
    if (dir == nullptr) {
        const int error = errno;
        if (list_fd >= 0) {
            close(list_fd);
        }
        errno = error;
        return false;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const struct dirent* entry = readdir(dir)) {
        if (is_listed(entry)) {
            names.emplace_back(entry->d_name);
        }
    }
    const int error = errno;
    closedir(dir);
    if (error != 0) {
        errno = error;
        return false;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Stat first, so that nothing but a regular file is ever opened.
        struct stat status;
        if (fstatat(dir_fd, name.c_str(), &status, 0) != 0) {
            if (errno == ENOENT) {
                continue;
            }
        } else if (!S_ISREG(status.st_mode)) {
            continue;
        }
        ConfFile file = read_conf_file(dir_fd, name);
        if (file.error != ENOENT && !file.not_regular) {
            out.push_back(std::move(file));
        }
    }
    return true;
}

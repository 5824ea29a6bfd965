#pragma once

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

// For a child process that must run short of file descriptors: takes every descriptor it may
// open but `free` of them, under a low limit so that it is quick whatever the hard limit is. The
// taken ones are added to `taken`; false when that could not be arranged.
inline bool leaveFreeDescriptors(int free, std::vector<int>& taken) {
    const rlimit limit{256, 256};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    const size_t before = taken.size();
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    if (errno != EMFILE || int(taken.size() - before) < free)
        return false;
    for (int i = 0; i < free; ++i) {
        ::close(taken.back());
        taken.pop_back();
    }
    return true;
}

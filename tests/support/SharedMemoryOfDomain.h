#ifndef QEL_TESTS_SUPPORT_SHAREDMEMORYOFDOMAIN_H
#define QEL_TESTS_SUPPORT_SHAREDMEMORYOFDOMAIN_H

#include <dirent.h>
#include <stdlib.h>

#include <string>
#include <vector>

/* The shared-memory objects in /dev/shm whose keys belong to the ports of the domain. */
inline std::vector<std::string> SharedMemory_ofDomain(int domain)
{
    std::vector<std::string> found;
    const long first = 7400 + 250L * domain, last = first + 249;
    DIR *directory = opendir("/dev/shm");
    if (directory == nullptr)
        return found;
    while (dirent *entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.find("QELOsapiSharedMemory") == std::string::npos)
            continue;
        const size_t at = name.find_last_of("_-");
        if (at == std::string::npos)
            continue;
        const long key = strtol(name.c_str() + at + 1, nullptr, 16);
        /* The segment's, the semaphore's and the mutex's keys: the port above an offset of their own. */
        for (long offset : {0x400000L, 0x800000L, 0xb00000L}) {
            if (key - offset >= first && key - offset <= last)
                found.push_back(name);
        }
    }
    closedir(directory);
    return found;
}

#endif

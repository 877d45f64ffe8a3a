#ifndef QEL_TESTS_SUPPORT_THREADNAMES_H
#define QEL_TESTS_SUPPORT_THREADNAMES_H

#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>

/*
 * The names this process's threads go by (as the system shows them, cut to 15 characters), one entry per thread:
 * threads of the same name each count. A thread that ends while they are read may be left out.
 */
inline std::multiset<std::string> ThreadNames_ofProcess()
{
    std::multiset<std::string> names;
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return names;
    }
    while (const dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        FILE *file = fopen(path.c_str(), "r");
        if (file == nullptr) {
            continue;
        }
        char name[64] = {0};
        if (fgets(name, sizeof(name), file) != nullptr) {
            name[strcspn(name, "\n")] = '\0';
            names.insert(name);
        }
        fclose(file);
    }
    closedir(tasks);
    return names;
}

#endif

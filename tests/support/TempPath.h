#ifndef QEL_TESTS_SUPPORT_TEMPPATH_H
#define QEL_TESTS_SUPPORT_TEMPPATH_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

/*
 * A path in the test temporary folder for the given file name, with this
 * process's id before the name's extension, so that tests run in parallel by
 * separate processes never write the same file.
 */
inline std::string testTempPath(const std::string &name)
{
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    return ::testing::TempDir() + stem + "_" + std::to_string(getpid()) + extension;
}

/* Removes the file at its path when the test leaves the scope, whichever assertion ended it. */
struct TempPathRemoved {
    std::string path;
    explicit TempPathRemoved(std::string p) : path(std::move(p)) {}
    TempPathRemoved(const TempPathRemoved &) = delete;
    TempPathRemoved &operator=(const TempPathRemoved &) = delete;
    ~TempPathRemoved() { remove(path.c_str()); }
};

#endif

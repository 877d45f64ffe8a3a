#ifndef QEL_TESTS_REDA_ALLSTRINGS_H
#define QEL_TESTS_REDA_ALLSTRINGS_H

#include <stddef.h>

#include <string>
#include <vector>

/* Every string of up to maxLength characters drawn from the alphabet, shortest first. */
inline std::vector<std::string> allStrings(const std::string &alphabet, size_t maxLength)
{
    std::vector<std::string> strings = {""};
    for (size_t begin = 0; strings.back().size() < maxLength;) {
        const size_t end = strings.size();
        for (size_t i = begin; i < end; ++i) {
            for (char c : alphabet) {
                strings.push_back(strings[i] + c);
            }
        }
        begin = end;
    }
    return strings;
}

#endif

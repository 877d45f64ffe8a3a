#ifndef QEL_TESTS_TOOL_TOOLTESTSUPPORT_H
#define QEL_TESTS_TOOL_TOOLTESTSUPPORT_H

#include <stdio.h>

#include <string>

/* Everything written to a FILE so far, read back from its start. */
inline std::string QosToolTest_readAll(FILE *file)
{
    fflush(file);
    rewind(file);
    std::string content;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        content.append(buffer, count);
    }
    return content;
}

/* Layers below the tool may log their own line first; the tool's message comes last. */
inline bool QosToolTest_endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline std::string QosToolTest_readFile(const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return "<missing>";
    }
    std::string content = QosToolTest_readAll(file);
    fclose(file);
    return content;
}

#endif

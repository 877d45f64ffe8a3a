#ifndef QEL_TESTS_SUPPORT_COMMANDOUTPUT_H
#define QEL_TESTS_SUPPORT_COMMANDOUTPUT_H

#include <stdio.h>
#include <stdlib.h>

#include <string>

/* Everything a shell command writes on its standard output; empty when it cannot be started. */
inline std::string commandOutput(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, n);
    }
    pclose(pipe);
    return output;
}

/* Whether the outside packet dissector used as a wire oracle is installed. */
inline bool haveTshark()
{
    return system("tshark --version >/dev/null 2>&1") == 0;
}

#endif

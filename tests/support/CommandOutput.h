#ifndef QEL_TESTS_SUPPORT_COMMANDOUTPUT_H
#define QEL_TESTS_SUPPORT_COMMANDOUTPUT_H

#include <stdio.h>
#include <stdlib.h>

#include <string>

/* What a shell command did: whether it could be started, what it wrote on its standard output, its pclose status. */
struct CommandResult {
    bool started = false;
    std::string output;
    int status = -1;
};

/* Runs a shell command to its end, collecting its standard output. */
inline CommandResult runCommand(const std::string &command)
{
    CommandResult result;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    result.started = true;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        result.output.append(buffer, n);
    }
    result.status = pclose(pipe);
    return result;
}

/* Everything a shell command writes on its standard output; empty when it cannot be started. */
inline std::string commandOutput(const std::string &command)
{
    return runCommand(command).output;
}

/* Whether the outside packet dissector used as a wire oracle is installed. */
inline bool haveTshark()
{
    return system("tshark --version >/dev/null 2>&1") == 0;
}

#endif

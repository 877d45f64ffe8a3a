#ifndef QEL_TESTS_SUPPORT_COMMANDOUTPUT_H
#define QEL_TESTS_SUPPORT_COMMANDOUTPUT_H

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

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

/*
 * Whether the outside packet dissector used as a wire oracle is installed: looked up once, without starting it
 * (it takes about two seconds of processor time to start).
 */
inline bool haveTshark()
{
    static const bool found = system("command -v tshark >/dev/null 2>&1") == 0;
    return found;
}

/* A capture as the outside dissector reads it. */
struct DissectedCapture {
    std::vector<std::string> packets; /* per packet, the asked fields separated by ';', a field's values by ' ' */
    size_t malformed = 0;             /* packets the dissector found malformed */
    std::string text;                 /* the dissector's whole output, for failure messages */
};

/*
 * The asked fields (" -e rtps.sm.id -e ...") of every packet of a capture, and whether it decodes cleanly, from
 * one run of the dissector (its start costs more than the decoding); options go before the file.
 */
inline DissectedCapture dissectCapture(const std::string &path, const std::string &options, const std::string &fields)
{
    DissectedCapture capture;
    capture.text =
        commandOutput("tshark -n " + options + " -r '" + path +
                      "' -T fields -E separator=';' -E aggregator=' ' -e _ws.malformed " + fields + " 2>/dev/null");
    size_t at = 0;
    while (at < capture.text.size()) {
        size_t end = capture.text.find('\n', at);
        if (end == std::string::npos) {
            end = capture.text.size();
        }
        const std::string line = capture.text.substr(at, end - at);
        const size_t separator = line.find(';');
        if (separator != 0) {
            ++capture.malformed;
        }
        capture.packets.push_back(separator == std::string::npos ? line : line.substr(separator + 1));
        at = end + 1;
    }
    return capture;
}

#endif

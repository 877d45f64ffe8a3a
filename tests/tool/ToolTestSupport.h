#ifndef QEL_TESTS_TOOL_TOOLTESTSUPPORT_H
#define QEL_TESTS_TOOL_TOOLTESTSUPPORT_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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

/*
 * The text without the lines of the middleware's logging path, which begin
 * with the emitting function's name and a colon. Those lines belong to the
 * layers below and are checked there; the tool's own lines stay.
 */
inline std::string QosToolTest_withoutLogLines(const std::string &text)
{
    static const char *const PREFIXES[] = {"DDS_", "QEL", "REDA", "PRES", "HUVA_", "ADVLOG"};
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        bool logLine = false;
        for (const char *prefix : PREFIXES) {
            size_t colon = line.find(':');
            size_t blank = line.find_first_of(" \t'");
            logLine = logLine || (line.rfind(prefix, 0) == 0 && colon != std::string::npos && colon < blank);
        }
        if (!logLine) {
            kept += line;
        }
        start = end;
    }
    return kept;
}

/*
 * Runs the program at path (the built one, or a link to it elsewhere) with
 * the given arguments, in directory when given, without the environment
 * variables that add profile sources. Returns its exit status (-1 when it
 * did not exit) and its standard output.
 */
inline int QosToolTest_runProgramAt(const char *program, const std::vector<std::string> &arguments,
                                    const char *directory, std::string *output)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        if (directory != nullptr && chdir(directory) != 0) {
            _exit(126);
        }
        unsetenv("HUVA_QOS_PROFILES");
        unsetenv("ZAZUVERE");
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program));
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    output->clear();
    char buffer[4096];
    ssize_t count;
    while ((count = read(pipeEnds[0], buffer, sizeof(buffer))) > 0) {
        output->append(buffer, (size_t)count);
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

/* The built program run as QosToolTest_runProgramAt describes. */
inline int QosToolTest_runProgram(const std::vector<std::string> &arguments, const char *directory, std::string *output)
{
    return QosToolTest_runProgramAt(QEL_TOOL_PATH, arguments, directory, output);
}

#endif

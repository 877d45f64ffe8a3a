#ifndef QEL_TESTS_DDS_QOS_ENTITYQOSTESTSUPPORT_H
#define QEL_TESTS_DDS_QOS_ENTITYQOSTESTSUPPORT_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

/* Helpers of the entity QoS tests: element lists, log lines and a well-formedness check. */

/* Names of the elements that open at the left margin, in order. */
inline std::vector<std::string> topLevelElements(const std::string &text)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start + 1 && text[start] == '<' && text[start + 1] != '/') {
            size_t close = text.find_first_of("> /", start + 1);
            names.push_back(text.substr(start + 1, close - start - 1));
        }
        start = end + 1;
    }
    return names;
}

/* The text of the first log line that method printed, without the method prefix; "" when none. */
inline std::string firstLineOf(const std::string &log, const std::string &method)
{
    const std::string prefix = method + ":";
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            end = log.size();
        }
        if (log.compare(start, prefix.size(), prefix) == 0) {
            return log.substr(start + prefix.size(), end - start - prefix.size());
        }
        start = end + 1;
    }
    return "";
}

/* Wraps the saved text in its kind's element and asks xmllint whether the document is well formed. */
inline bool isWellFormedXml(const std::string &kind, const std::string &text)
{
    char path[] = "/tmp/qel_entity_qos_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        return false;
    }
    FILE *file = fdopen(fd, "w");
    fprintf(file, "<%s>\n%s</%s>\n", kind.c_str(), text.c_str(), kind.c_str());
    fclose(file);
    std::string command = std::string("xmllint --noout ") + path + " >/dev/null 2>&1";
    int status = system(command.c_str());
    unlink(path);
    return status == 0;
}

#endif

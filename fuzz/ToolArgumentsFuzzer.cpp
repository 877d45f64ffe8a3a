/*
 * The tool's command line: the input, cut at NUL bytes, is the argument
 * vector after the program name. It is parsed (help and errors included),
 * echoed as the tool echoes it, and a -qosFile value is split into its URLs.
 * The driver never runs.
 */

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "dds/infrastructure/StringSeq.h"
#include "tool/Arguments.h"

namespace {

/* A longer command line adds nothing the parser does not already see. */
const size_t MAX_ARGUMENTS = 64;

struct Harness {
    Harness()
    {
        FuzzSupport_quietLogs();
        /* Usage, echoes and refusals go to standard output. */
        if (freopen("/dev/null", "w", stdout) == nullptr) {
            __builtin_trap();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    (void)harness;
    std::vector<std::string> words = FuzzSupport_split(data, size, '\0', MAX_ARGUMENTS);
    std::string program = "QELXMLOutputUtility";
    std::vector<char *> argv;
    argv.push_back(&program[0]);
    for (std::string &word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);

    QosToolArguments arguments;
    clearArguments(&arguments);
    if (parseArgumentsI((int)argv.size() - 1, argv.data(), &arguments) == QOS_TOOL_PARSE_OK) {
        /* An accepted command line names one of the accepted tags, and a profile path has both halves. */
        bool knownTag = false;
        for (const char *tag : QosTool_g_qosTags) {
            knownTag = knownTag || (arguments.qosTag != nullptr && strcmp(arguments.qosTag, tag) == 0);
        }
        if (!knownTag || (arguments.libraryName == nullptr) != (arguments.profileName == nullptr)) {
            __builtin_trap();
        }
        printParsedArguments(&arguments);
        if (arguments.qosFile != nullptr) {
            DDS_StringSeq urls = DDS_SEQUENCE_INITIALIZER;
            splitQosFileList(arguments.qosFile, &urls);
            DDS_StringSeq_finalize(&urls);
        }
    }
    freeArguments(&arguments);
    return 0;
}

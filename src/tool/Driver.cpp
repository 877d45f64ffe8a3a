#include <stdio.h>

#include "dds/infrastructure/String.h"
#include "tool/Driver.h"
#include "tool/XmlPrinter.h"

/*
 * The element to print is chosen before the output file is opened, so a
 * sub-tag that is not there leaves an existing file as it was.
 */
static int QosTool_printSelected(const QosToolArguments *arguments, const char *xmlText)
{
    QELXMLUTILSObject *root = nullptr;
    QELXMLUTILSObject *selected = nullptr;
    if (selectXmlElement(xmlText, arguments->subTag, &root, &selected) != QOS_TOOL_SELECT_OK) {
        return QOS_TOOL_EXIT_FAILURE;
    }
    int status = QOS_TOOL_EXIT_SUCCESS;
    if (arguments->outputFile == nullptr) {
        printXmlNode(selected, 0, stdout, 1);
        fflush(stdout);
    } else {
        FILE *output = fopen(arguments->outputFile, "w");
        if (output == nullptr) {
            printf("Failed to open file %s for writing! \n", arguments->outputFile);
            status = QOS_TOOL_EXIT_FAILURE;
        } else {
            printXmlNode(selected, 0, output, 1);
            /* A full disk shows only here: a file that was not written is no success. */
            int writeFailed = ferror(output);
            if (fclose(output) != 0 || writeFailed) {
                printf("Failed to write file %s! \n", arguments->outputFile);
                status = QOS_TOOL_EXIT_FAILURE;
            } else {
                printf("File '%s' save successfully! \n", arguments->outputFile);
            }
        }
    }
    QELXMLUTILSObject_deleteNode(root);
    return status;
}

static int QosTool_fetchAndPrint(const QosToolBackend *backend, QosToolArguments *arguments,
                                 const DDS_StringSeq *urls)
{
    if (!backend->loadProfiles(backend->self, urls)) {
        return QOS_TOOL_EXIT_FAILURE;
    }
    if ((arguments->libraryName == nullptr || arguments->profileName == nullptr) &&
        !backend->selectDefaultProfile(backend->self, arguments)) {
        return QOS_TOOL_EXIT_FAILURE;
    }
    char *xmlText = backend->writeQosText(backend->self, arguments);
    if (xmlText == nullptr) {
        return QOS_TOOL_EXIT_FAILURE;
    }
    int status = QosTool_printSelected(arguments, xmlText);
    DDS_String_free(xmlText);
    return status;
}

int QosTool_run(int argc, char **argv, const QosToolBackend *backend)
{
    if (backend != nullptr) {
        backend->start(backend->self);
    }
    QosToolArguments arguments;
    clearArguments(&arguments);
    QosToolParseResult parsed = parseArgumentsI(argc, argv, &arguments);
    printParsedArguments(&arguments);

    int status = QOS_TOOL_EXIT_FAILURE;
    DDS_StringSeq urls = DDS_SEQUENCE_INITIALIZER;
    if (parsed == QOS_TOOL_PARSE_HELP) {
        status = QOS_TOOL_EXIT_SUCCESS;
    } else if (parsed == QOS_TOOL_PARSE_ERROR) {
        status = QOS_TOOL_EXIT_USAGE;
    } else if (arguments.qosFile != nullptr && !splitQosFileList(arguments.qosFile, &urls)) {
        status = QOS_TOOL_EXIT_FAILURE;
    } else if (backend != nullptr) {
        status = QosTool_fetchAndPrint(backend, &arguments, arguments.qosFile != nullptr ? &urls : nullptr);
    }

    DDS_StringSeq_finalize(&urls);
    freeArguments(&arguments);
    if (backend != nullptr) {
        backend->finish(backend->self);
    }
    fflush(stdout);
    return status;
}

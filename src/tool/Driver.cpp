#include <stdio.h>

#include "dds/infrastructure/String.h"
#include "osapi/File.h"
#include "tool/Driver.h"
#include "tool/XmlPrinter.h"

/* Standard output fails late (a full disk, a closed pipe): a flush that fails is a failed run. */
static int QosTool_checkStandardOutput(void)
{
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fputs("Failed to write file (standard output)! \n", stderr);
        return QOS_TOOL_EXIT_FAILURE;
    }
    return QOS_TOOL_EXIT_SUCCESS;
}

/*
 * The new file takes the old one's place only once written whole, so a full
 * disk or any other failure leaves the old file as it was.
 */
static int QosTool_printToFile(const char *path, QELXMLUTILSObject *selected)
{
    QELOsapiFileReplacement replacement;
    if (!QELOsapiFile_beginReplacement(&replacement, path)) {
        printf("Failed to open file %s for writing! \n", path);
        return QOS_TOOL_EXIT_FAILURE;
    }
    printXmlNode(selected, 0, replacement.file, 1);
    if (!QELOsapiFile_commitReplacement(&replacement)) {
        printf("Failed to write file %s! \n", path);
        return QOS_TOOL_EXIT_FAILURE;
    }
    printf("File '%s' save successfully! \n", path);
    return QOS_TOOL_EXIT_SUCCESS;
}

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
    int status;
    if (arguments->outputFile == nullptr) {
        printXmlNode(selected, 0, stdout, 1);
        status = QosTool_checkStandardOutput();
    } else {
        status = QosTool_printToFile(arguments->outputFile, selected);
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
    /* Printing over a profile file would replace the user's profiles with their result. */
    if (arguments->outputFile != nullptr && backend->loadsFile != nullptr &&
        backend->loadsFile(backend->self, arguments->outputFile)) {
        printf("The output file %s is one of the profile files loaded; it is not overwritten! \n",
               arguments->outputFile);
        return QOS_TOOL_EXIT_USAGE;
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
    } else if (parsed == QOS_TOOL_PARSE_NO_MEMORY) {
        /* Nothing was wrong with the command line: the run failed. */
        status = QOS_TOOL_EXIT_FAILURE;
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
    if (status == QOS_TOOL_EXIT_SUCCESS) {
        return QosTool_checkStandardOutput();
    }
    fflush(stdout);
    return status;
}

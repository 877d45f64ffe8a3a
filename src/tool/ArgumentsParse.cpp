#include <stdio.h>
#include <string.h>

#include "dds/infrastructure/String.h"
#include "tool/Arguments.h"
#include "tool/ArgumentsI.h"

static const char *QosTool_optionText(QosToolOptionIndex index)
{
    return QosTool_g_options[index].option;
}

/* A new DDS string holding the first length characters of text, or null. */
static char *QosTool_copyPrefix(const char *text, size_t length)
{
    char *copy = DDS_String_alloc(length);
    if (copy != nullptr) {
        memcpy(copy, text, length);
    }
    return copy;
}

/*
 * Splits value at the first separator into two new strings. A value without
 * the separator gives the whole value as head and a null tail when
 * tailOptional, and fails otherwise (*failedSplit tells which failure).
 */
static DDS_Boolean QosTool_splitValue(const char *value, const char *separator, DDS_Boolean tailOptional, char **head,
                                      char **tail, DDS_Boolean *failedSplit)
{
    const char *found = strstr(value, separator);
    *failedSplit = DDS_BOOLEAN_FALSE;
    if (found == nullptr) {
        if (!tailOptional) {
            *failedSplit = DDS_BOOLEAN_TRUE;
            return DDS_BOOLEAN_FALSE;
        }
        *head = DDS_String_dup(value);
        return *head != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    *head = QosTool_copyPrefix(value, (size_t)(found - value));
    if (*head == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    *tail = DDS_String_dup(found + strlen(separator));
    return *tail != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

static QosToolParseResult QosTool_parseProfilePath(const char *value, QosToolArguments *arguments)
{
    /* Split aside first: a value refused or left half-copied keeps the earlier names, which the echo shows. */
    char *library = nullptr;
    char *profile = nullptr;
    DDS_Boolean failedSplit = DDS_BOOLEAN_FALSE;
    if (!QosTool_splitValue(value, "::", DDS_BOOLEAN_FALSE, &library, &profile, &failedSplit)) {
        DDS_String_free(library);
        if (failedSplit) {
            printf("Parsing the value for option '%s' failed! \n", QosTool_optionText(QOS_TOOL_OPTION_PROFILE_PATH));
            return QOS_TOOL_PARSE_ERROR;
        }
        printf("Buffer allocation for '%s' field failed! \n", QosTool_optionText(QOS_TOOL_OPTION_PROFILE_PATH));
        return QOS_TOOL_PARSE_NO_MEMORY;
    }
    /* A repeated option replaces the earlier value. */
    DDS_String_free(arguments->libraryName);
    DDS_String_free(arguments->profileName);
    arguments->libraryName = library;
    arguments->profileName = profile;
    return QOS_TOOL_PARSE_OK;
}

static QosToolParseResult QosTool_parseQosTag(const char *value, QosToolArguments *arguments)
{
    DDS_Boolean failedSplit = DDS_BOOLEAN_FALSE;
    DDS_String_free(arguments->qosTag);
    DDS_String_free(arguments->subTag);
    arguments->qosTag = nullptr;
    arguments->subTag = nullptr;
    if (QosTool_splitValue(value, "/", DDS_BOOLEAN_TRUE, &arguments->qosTag, &arguments->subTag, &failedSplit)) {
        return QOS_TOOL_PARSE_OK;
    }
    printf("Buffer allocation for '%s' field failed! \n", QosTool_optionText(QOS_TOOL_OPTION_QOS_TAG));
    return QOS_TOOL_PARSE_NO_MEMORY;
}

static DDS_Boolean QosTool_isAcceptedQosTag(const char *tag)
{
    for (const char *accepted : QosTool_g_qosTags) {
        if (strcmp(tag, accepted) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

/* The option row an argument names among those that take a value, or QOS_TOOL_OPTION_COUNT. */
static QosToolOptionIndex QosTool_findValueOption(const char *argument)
{
    static const QosToolOptionIndex VALUE_OPTIONS[] = {
        QOS_TOOL_OPTION_QOS_FILE, QOS_TOOL_OPTION_OUTPUT_FILE, QOS_TOOL_OPTION_PROFILE_PATH,
        QOS_TOOL_OPTION_QOS_TAG,  QOS_TOOL_OPTION_TOPIC_NAME,
    };
    for (QosToolOptionIndex index : VALUE_OPTIONS) {
        if (strcmp(argument, QosTool_optionText(index)) == 0) {
            return index;
        }
    }
    return QOS_TOOL_OPTION_COUNT;
}

QosToolParseResult parseArgumentsI(int argc, char **argv, QosToolArguments *arguments)
{
    for (int i = 1; i < argc; i += 2) {
        const char *argument = argv[i] != nullptr ? argv[i] : "";
        if (strcmp(argument, QosTool_optionText(QOS_TOOL_OPTION_HELP)) == 0) {
            printUsage();
            return QOS_TOOL_PARSE_HELP;
        }
        QosToolOptionIndex option = QosTool_findValueOption(argument);
        if (option == QOS_TOOL_OPTION_COUNT) {
            printf("Unknown option '%s'. Please run QELXMLOutputUtility with the %s option to see the valid list "
                   "of options. \n\n",
                   argument, QosTool_optionText(QOS_TOOL_OPTION_HELP));
            return QOS_TOOL_PARSE_ERROR;
        }
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (value == nullptr || value[0] == '-') {
            printf("No value provided for '%s' option! \n\n", QosTool_optionText(option));
            return QOS_TOOL_PARSE_ERROR;
        }
        switch (option) {
        case QOS_TOOL_OPTION_QOS_FILE:
            arguments->qosFile = value;
            break;
        case QOS_TOOL_OPTION_OUTPUT_FILE:
            arguments->outputFile = value;
            break;
        case QOS_TOOL_OPTION_TOPIC_NAME:
            arguments->topicName = value;
            break;
        case QOS_TOOL_OPTION_PROFILE_PATH:
        case QOS_TOOL_OPTION_QOS_TAG: {
            QosToolParseResult parsed = option == QOS_TOOL_OPTION_PROFILE_PATH
                                            ? QosTool_parseProfilePath(value, arguments)
                                            : QosTool_parseQosTag(value, arguments);
            if (parsed != QOS_TOOL_PARSE_OK) {
                return parsed;
            }
            break;
        }
        default:
            break;
        }
    }

    if (arguments->qosTag == nullptr) {
        printf("ERROR: '%s' is a REQUIRED argument for the utility! \n", QosTool_optionText(QOS_TOOL_OPTION_QOS_TAG));
    } else if (!QosTool_isAcceptedQosTag(arguments->qosTag)) {
        printf("ERROR: \"%s\" doesn't match one of the expected values for '%s' option! \n", arguments->qosTag,
               QosTool_optionText(QOS_TOOL_OPTION_QOS_TAG));
    } else {
        return QOS_TOOL_PARSE_OK;
    }
    printf("Here is the help on that option! \n");
    printOptionUsage(QOS_TOOL_OPTION_QOS_TAG);
    return QOS_TOOL_PARSE_ERROR;
}

DDS_Boolean parseArguments(int argc, char **argv, QosToolArguments *arguments)
{
    return parseArgumentsI(argc, argv, arguments) == QOS_TOOL_PARSE_OK ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

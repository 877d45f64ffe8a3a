#include <stdio.h>

#include "tool/Arguments.h"
#include "tool/ArgumentsI.h"

/* Order of the option rows in the usage text: -help comes last. */
static const QosToolOptionIndex QOS_TOOL_USAGE_ORDER[] = {
    QOS_TOOL_OPTION_QOS_FILE,   QOS_TOOL_OPTION_OUTPUT_FILE, QOS_TOOL_OPTION_PROFILE_PATH,
    QOS_TOOL_OPTION_QOS_TAG,    QOS_TOOL_OPTION_TOPIC_NAME,  QOS_TOOL_OPTION_HELP,
};

void printOptionUsage(QosToolOptionIndex index)
{
    const QosToolOption *row = &QosTool_g_options[index];
    printf("%s \t %s \n \t\t %s \n\n", row->option, row->description, row->note);
}

void printUsage(void)
{
    printf("QELXMLOutputUtility - A tool to visualize the final XML values provided by a Qos Profile \n");
    printf("Copyright the QELXMLOutputUtility authors. All rights reserved. \n");
    printf("\n");
    printf("Usage: %s [-OPTION] [VALUE] \n\n", "[./]QELXMLOutputUtility[.exe]");
    printf("Options: \n");
    for (QosToolOptionIndex index : QOS_TOOL_USAGE_ORDER) {
        printOptionUsage(index);
    }
}

/* An absent borrowed or owned value prints as nothing in the quoted fields. */
static const char *QosTool_orEmpty(const char *text)
{
    return text != nullptr ? text : "";
}

/* The tag line shows absence explicitly, as the runtime would print a null text. */
static const char *QosTool_orNullText(const char *text)
{
    return text != nullptr ? text : "(null)";
}

void printParsedArguments(const QosToolArguments *arguments)
{
    printf("The parsed arguments are: \n");
    printf("%s \t '%s' \n", QosTool_g_options[QOS_TOOL_OPTION_QOS_FILE].option,
           QosTool_orEmpty(arguments->qosFile));
    printf("%s \t '%s' \n", QosTool_g_options[QOS_TOOL_OPTION_OUTPUT_FILE].option,
           QosTool_orEmpty(arguments->outputFile));
    printf("%s \t '%s'::'%s' \n", QosTool_g_options[QOS_TOOL_OPTION_PROFILE_PATH].option,
           QosTool_orEmpty(arguments->libraryName), QosTool_orEmpty(arguments->profileName));
    printf("%s \t '%s'/'%s' \n", QosTool_g_options[QOS_TOOL_OPTION_QOS_TAG].option,
           QosTool_orNullText(arguments->qosTag), QosTool_orNullText(arguments->subTag));
    printf("%s \t '%s' \n", QosTool_g_options[QOS_TOOL_OPTION_TOPIC_NAME].option,
           QosTool_orEmpty(arguments->topicName));
}

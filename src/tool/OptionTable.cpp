#include "tool/Arguments.h"

const QosToolOption QosTool_g_options[QOS_TOOL_OPTION_COUNT] = {
    {"-help", "\t Displays all the options of the QELXMLOutputUtility", ""},
    {"-qosFile",
     "Absolute path of the QoS XML configuration files you want to analyze \n"
     "\t\t You can also specify multiple files by separating them with a semicolon ';' \n"
     "\t\t and surrounding them with single quotes 'file_path_1;file_path_2;file_path_3'",
     "OPTIONAL: The standard QoS XML files as defined in the User's manual will still be loaded"},
    {"-outputFile", "Filename where the utility will output the QoS XML values",
     "OPTIONAL: If not specified the output will be to the console"},
    {"-profilePath", "The fully qualified path of a QoS Profile\n\t\t e.g. QoSLibraryName::QoSProfileName",
     "OPTIONAL: The <qos_profile> with is_default_qos=\"true\" will be selected\n"
     "\t\t OR the default values will be returned for the -qosTag"},
    {"-qosTag",
     "The XML tag name whose QoS values you want to be fetched\n"
     "\t\t You can also select a subtag by separating it with a '/'\n"
     "\t\t e.g. datawriter_qos/history or participant_qos/property",
     "REQUIRED: Allowed values = \n"
     "\t\t\t \"datawriter_qos\", \n"
     "\t\t\t \"datareader_qos\", \n"
     "\t\t\t \"topic_qos\", \n"
     "\t\t\t \"participant_qos\", \n"
     "\t\t\t \"publisher_qos\", \n"
     "\t\t\t \"subscriber_qos\""},
    {"-topicName", "Can be used with -qosTag = \"datawriter_qos\" | \"datareader_qos\" | \"topic_qos\"",
     "OPTIONAL: The default value used with these types will be NULL"},
};

const char *const QosTool_g_qosTags[QOS_TOOL_QOS_TAG_COUNT] = {
    "datawriter_qos", "datareader_qos", "topic_qos", "participant_qos", "publisher_qos", "subscriber_qos",
};

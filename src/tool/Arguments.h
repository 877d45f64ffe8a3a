#ifndef QEL_TOOL_ARGUMENTS_H
#define QEL_TOOL_ARGUMENTS_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"

/*
 * What the command line asked for. Fields marked "borrowed" point into the
 * process's argument vector; the others are DDS strings owned by the record.
 */
struct QosToolArguments {
    const char *qosFile;    /* borrowed: value of -qosFile */
    const char *outputFile; /* borrowed: value of -outputFile */
    char *libraryName;      /* owned: -profilePath before the first "::" */
    char *profileName;      /* owned: -profilePath after the first "::" */
    char *qosTag;           /* owned: -qosTag before the first "/" */
    const char *topicName;  /* borrowed: value of -topicName */
    char *subTag;           /* owned: -qosTag after the first "/", or null */
};

/* How a parse ended: the caller needs to tell help from a failure for the exit status. */
enum QosToolParseResult {
    QOS_TOOL_PARSE_OK = 0,
    QOS_TOOL_PARSE_HELP = 1,
    QOS_TOOL_PARSE_ERROR = 2,
    QOS_TOOL_PARSE_NO_MEMORY = 3 /* the command line was fine, but a copy of a value could not be made */
};

/* One row of the option table: every message naming an option takes its text from here. */
struct QosToolOption {
    const char *option;
    const char *description;
    const char *note;
};

enum QosToolOptionIndex {
    QOS_TOOL_OPTION_HELP = 0,
    QOS_TOOL_OPTION_QOS_FILE,
    QOS_TOOL_OPTION_OUTPUT_FILE,
    QOS_TOOL_OPTION_PROFILE_PATH,
    QOS_TOOL_OPTION_QOS_TAG,
    QOS_TOOL_OPTION_TOPIC_NAME,
    QOS_TOOL_OPTION_COUNT
};

extern const QosToolOption QosTool_g_options[QOS_TOOL_OPTION_COUNT];

/* The accepted -qosTag values, in the order they are checked. */
#define QOS_TOOL_QOS_TAG_COUNT 6
extern const char *const QosTool_g_qosTags[QOS_TOOL_QOS_TAG_COUNT];

void clearArguments(QosToolArguments *arguments);
void freeArguments(QosToolArguments *arguments);

/* False after -help and after any error; both print their own text. */
DDS_Boolean parseArguments(int argc, char **argv, QosToolArguments *arguments);
/* The same parse, telling -help apart from an error. */
QosToolParseResult parseArgumentsI(int argc, char **argv, QosToolArguments *arguments);

void printUsage(void);
void printParsedArguments(const QosToolArguments *arguments);

/* Fills urls with one "file://" URL per ';'-separated file of the value. */
DDS_Boolean splitQosFileList(const char *qosFile, DDS_StringSeq *urls);

#endif

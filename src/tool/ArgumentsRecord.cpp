#include "dds/infrastructure/String.h"
#include "tool/Arguments.h"

void clearArguments(QosToolArguments *arguments)
{
    arguments->qosFile = nullptr;
    arguments->outputFile = nullptr;
    arguments->libraryName = nullptr;
    arguments->profileName = nullptr;
    arguments->qosTag = nullptr;
    arguments->topicName = nullptr;
    arguments->subTag = nullptr;
}

void freeArguments(QosToolArguments *arguments)
{
    DDS_String_free(arguments->libraryName);
    DDS_String_free(arguments->profileName);
    DDS_String_free(arguments->qosTag);
    DDS_String_free(arguments->subTag);
    clearArguments(arguments);
}

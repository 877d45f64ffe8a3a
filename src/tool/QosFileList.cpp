#include <stdio.h>
#include <string.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/String.h"
#include "tool/Arguments.h"

static const char QOS_TOOL_FILE_URL_PREFIX[] = "file://";

static void QosTool_printQosFileFailure(DDS_Boolean fieldFailure)
{
    const char *option = QosTool_g_options[QOS_TOOL_OPTION_QOS_FILE].option;
    if (fieldFailure) {
        printf("Buffer allocation for '%s' field failed! \n", option);
    } else {
        printf("Buffer allocation failed! \n");
    }
    printf("Parsing of the option '%s' failed! \n", option);
}

/* Stores "file://" + piece as element index of urls and prints it numbered from 1. */
static DDS_Boolean QosTool_addFileUrl(DDS_StringSeq *urls, DDS_Long index, const char *piece)
{
    size_t prefixLength = sizeof(QOS_TOOL_FILE_URL_PREFIX) - 1;
    size_t pieceLength = strlen(piece);
    char *url = DDS_String_alloc(pieceLength + prefixLength);
    if (url == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    memcpy(url, QOS_TOOL_FILE_URL_PREFIX, prefixLength);
    memcpy(url + prefixLength, piece, pieceLength);

    char **slot = DDS_StringSeq_get_reference(urls, index);
    DDS_Boolean stored = (slot != nullptr && DDS_String_replace(slot, url) != nullptr) ? DDS_BOOLEAN_TRUE
                                                                                       : DDS_BOOLEAN_FALSE;
    if (stored) {
        printf("%d. %s \n", (int)index + 1, url);
    }
    DDS_String_free(url);
    return stored;
}

DDS_Boolean splitQosFileList(const char *qosFile, DDS_StringSeq *urls)
{
    DDS_Long fileCount = 1;
    for (const char *c = qosFile; *c != '\0'; ++c) {
        if (*c == ';') {
            ++fileCount;
        }
    }
    printf("QoS file names detected are: \n");

    char *copy = DDS_String_dup(qosFile);
    if (copy == nullptr || !DDS_StringSeq_ensure_length(urls, fileCount, fileCount)) {
        DDS_String_free(copy);
        QosTool_printQosFileFailure(DDS_BOOLEAN_FALSE);
        return DDS_BOOLEAN_FALSE;
    }

    /* Pieces are cut in place; empty pieces are kept, so strtok is no help here. */
    char *piece = copy;
    for (DDS_Long index = 0; index < fileCount; ++index) {
        char *separator = strchr(piece, ';');
        if (separator != nullptr) {
            *separator = '\0';
        }
        if (!QosTool_addFileUrl(urls, index, piece)) {
            DDS_String_free(copy);
            QosTool_printQosFileFailure(DDS_BOOLEAN_TRUE);
            return DDS_BOOLEAN_FALSE;
        }
        if (separator != nullptr) {
            piece = separator + 1;
        }
    }
    DDS_String_free(copy);
    return DDS_BOOLEAN_TRUE;
}

#ifndef QEL_TESTS_DDS_QOS_SAVECONTEXTTESTSUPPORT_H
#define QEL_TESTS_DDS_QOS_SAVECONTEXTTESTSUPPORT_H

#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "dds/qos/SaveContext.h"

/*
 * Runs one save three ways: into a FILE, counting only and into a buffer of
 * the counted size. The file text is returned; the count and the buffer
 * text must agree with it, which each test checks through `consistent`.
 */
struct SavedText {
    std::string text;
    bool consistent;
    int32_t error;
};

inline SavedText saveAllWays(const std::function<void(QELXMLSaveContext *)> &save, int32_t level = 0)
{
    SavedText result{"", false, 0};

    char *data = nullptr;
    size_t dataSize = 0;
    FILE *stream = open_memstream(&data, &dataSize);
    QELXMLSaveContext fileContext = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    fileContext.file = stream;
    fileContext.level = level;
    save(&fileContext);
    fclose(stream);
    result.text.assign(data, dataSize);
    free(data);
    result.error = fileContext.error;

    QELXMLSaveContext counting = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    counting.level = level;
    save(&counting);

    std::string buffer(counting.count + 1u, '\0');
    QELXMLSaveContext filling = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    filling.buffer = &buffer[0];
    filling.size = counting.count + 1u;
    filling.level = level;
    save(&filling);

    result.consistent = counting.count == result.text.size() && filling.count == counting.count &&
                        std::string(buffer.c_str()) == result.text && counting.error == fileContext.error &&
                        fileContext.level == counting.level && filling.level == counting.level;
    return result;
}

#endif

#include <string.h>

#include "dds/domain/ContentFilteredTopic.h"
#include "osapi/Heap.h"

char **DDS_ContentFilteredTopic_pack_parametersI(const DDS_StringSeq *constParameters)
{
    /* The sequence operations take no const sequence; nothing here changes it. */
    DDS_StringSeq *parameters = const_cast<DDS_StringSeq *>(constParameters);
    DDS_Long count = parameters != nullptr ? DDS_StringSeq_get_length(parameters) : 0;
    size_t characters = 0;
    for (DDS_Long i = 0; i < count; ++i) {
        const char *parameter = *DDS_StringSeq_get_reference(parameters, i);
        if (parameter == nullptr) {
            return nullptr;
        }
        characters += strlen(parameter) + 1;
    }
    size_t size = static_cast<size_t>(count) * sizeof(char *) + characters;
    char **block = nullptr;
    /* Never a zero-sized block: an empty list still gets a block of its own for the presentation layer to free. */
    QELOsapiHeap_allocateBufferAligned(&block, static_cast<int32_t>(size > 0 ? size : sizeof(char *)),
                                       static_cast<int32_t>(alignof(char *)));
    if (block == nullptr) {
        return nullptr;
    }
    char *text = reinterpret_cast<char *>(block + count);
    for (DDS_Long i = 0; i < count; ++i) {
        const char *parameter = *DDS_StringSeq_get_reference(parameters, i);
        size_t length = strlen(parameter) + 1;
        memcpy(text, parameter, length);
        block[i] = text;
        text += length;
    }
    return block;
}

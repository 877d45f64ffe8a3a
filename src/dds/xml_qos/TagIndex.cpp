/* Lookup of a tag among the names of a constant table without scanning the whole table. */

#include "dds/xml_qos/TagIndex.h"

#include <ctype.h>
#include <string.h>

#include "reda/String.h"

void DDS_XMLQosTagIndex_initialize(DDS_XMLQosTagIndex *self, const void *rows, size_t count, size_t stride,
                                   size_t nameOffset)
{
    if (count > DDS_XML_QOS_TAG_INDEX_MAX_ROWS) {
        count = DDS_XML_QOS_TAG_INDEX_MAX_ROWS;
    }
    for (int16_t &row : self->first) {
        row = -1;
    }
    int16_t last[DDS_XML_QOS_TAG_INDEX_MAX_LENGTH + 1];
    for (size_t i = 0; i < count; ++i) {
        const char *name = *(const char *const *)((const unsigned char *)rows + i * stride + nameOffset);
        size_t length = strnlen(name, DDS_XML_QOS_TAG_INDEX_MAX_LENGTH);
        self->names[i] = name;
        self->next[i] = -1;
        if (self->first[length] < 0) {
            self->first[length] = (int16_t)i;
        } else {
            self->next[last[length]] = (int16_t)i;
        }
        last[length] = (int16_t)i;
    }
}

/* Tags are mostly written as the tables write them: equal bytes and a differing first letter settle most rows. */
static bool DDS_XMLQosTagIndex_matches(const char *tag, const char *name)
{
    if (strcmp(tag, name) == 0) {
        return true;
    }
    return toupper((unsigned char)tag[0]) == toupper((unsigned char)name[0]) &&
           REDAString_compareIgnoreCase(tag, name) == 0;
}

int32_t DDS_XMLQosTagIndex_find(const DDS_XMLQosTagIndex *self, const char *tag, int32_t after)
{
    int32_t row;
    if (after >= 0) {
        row = self->next[after];
    } else {
        row = self->first[strnlen(tag, DDS_XML_QOS_TAG_INDEX_MAX_LENGTH)];
    }
    for (; row >= 0; row = self->next[row]) {
        if (DDS_XMLQosTagIndex_matches(tag, self->names[row])) {
            return row;
        }
    }
    return -1;
}

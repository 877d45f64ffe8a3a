/* Lookup of a tag among the names of a constant table without scanning the whole table. */

#include "dds/xml_qos/TagIndex.h"

#include <ctype.h>
#include <string.h>

#include "reda/String.h"

/* A key no name has: a tag whose key letters lie outside ASCII is compared with every row of its length. */
#define DDS_XML_QOS_TAG_INDEX_ANY_KEY 0xffffffffu

static unsigned char DDS_XMLQosTagIndex_fold(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? (unsigned char)(c - ('a' - 'A')) : c;
}

/*
 * The first, middle and last letters, ASCII letters folded to upper case.
 * Outside ASCII case folding is the locale's: such a name gets no key.
 */
static uint32_t DDS_XMLQosTagIndex_key(const char *name, size_t length)
{
    if (length == 0) {
        return 0;
    }
    unsigned char first = (unsigned char)name[0];
    unsigned char middle = (unsigned char)name[length / 2];
    unsigned char last = (unsigned char)name[length - 1];
    if (((first | middle | last) & 0x80) != 0) {
        return DDS_XML_QOS_TAG_INDEX_ANY_KEY;
    }
    return (uint32_t)DDS_XMLQosTagIndex_fold(first) | (uint32_t)DDS_XMLQosTagIndex_fold(middle) << 8 |
           (uint32_t)DDS_XMLQosTagIndex_fold(last) << 16;
}

/* The name's chain, and its length in full (the chain of the last length holds longer names too). */
static size_t DDS_XMLQosTagIndex_length(const char *name, size_t *chain)
{
    size_t length = strnlen(name, DDS_XML_QOS_TAG_INDEX_MAX_LENGTH);
    *chain = length;
    return length < DDS_XML_QOS_TAG_INDEX_MAX_LENGTH ? length : strlen(name);
}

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
        size_t chain = 0;
        size_t length = DDS_XMLQosTagIndex_length(name, &chain);
        self->names[i] = name;
        self->keys[i] = DDS_XMLQosTagIndex_key(name, length);
        self->next[i] = -1;
        if (self->first[chain] < 0) {
            self->first[chain] = (int16_t)i;
        } else {
            self->next[last[chain]] = (int16_t)i;
        }
        last[chain] = (int16_t)i;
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
    size_t chain = 0;
    size_t length = DDS_XMLQosTagIndex_length(tag, &chain);
    uint32_t key = DDS_XMLQosTagIndex_key(tag, length);
    int32_t row = after >= 0 ? self->next[after] : self->first[chain];
    for (; row >= 0; row = self->next[row]) {
        /* Rows whose key letters differ, ignoring case, cannot match; a row without a key is compared. */
        if (key != self->keys[row] && key != DDS_XML_QOS_TAG_INDEX_ANY_KEY &&
            self->keys[row] != DDS_XML_QOS_TAG_INDEX_ANY_KEY) {
            continue;
        }
        if (DDS_XMLQosTagIndex_matches(tag, self->names[row])) {
            return row;
        }
    }
    return -1;
}

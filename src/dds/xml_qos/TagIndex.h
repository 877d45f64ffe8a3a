#ifndef QEL_DDS_XML_QOS_TAGINDEX_H
#define QEL_DDS_XML_QOS_TAGINDEX_H

#include <stddef.h>
#include <stdint.h>

/*
 * The rows of a constant table of tag names, chained by name length.
 * Names that are equal but for case have one length, so a lookup only
 * compares (case-insensitively, as a scan of the table would) the few
 * names of the tag's own length, and meets them in table order. Names of
 * the last length and longer share its chain. Each row keeps a key of its
 * first, middle and last letters, so that most rows of the chain are passed
 * over without comparing their names.
 */
#define DDS_XML_QOS_TAG_INDEX_MAX_LENGTH 63
#define DDS_XML_QOS_TAG_INDEX_MAX_ROWS 128

struct DDS_XMLQosTagIndex {
    const char *names[DDS_XML_QOS_TAG_INDEX_MAX_ROWS];
    uint32_t keys[DDS_XML_QOS_TAG_INDEX_MAX_ROWS];
    int16_t next[DDS_XML_QOS_TAG_INDEX_MAX_ROWS];        /* next row of the same length, -1 after the last */
    int16_t first[DDS_XML_QOS_TAG_INDEX_MAX_LENGTH + 1]; /* first row of each length, -1 for none */
};

/* Indexes count (at most DDS_XML_QOS_TAG_INDEX_MAX_ROWS) rows of stride bytes, each naming itself at nameOffset. */
void DDS_XMLQosTagIndex_initialize(DDS_XMLQosTagIndex *self, const void *rows, size_t count, size_t stride,
                                   size_t nameOffset);
/* The first row after `after` (-1: from the start) whose name matches, ignoring case; -1 when none. */
int32_t DDS_XMLQosTagIndex_find(const DDS_XMLQosTagIndex *self, const char *tag, int32_t after);

#endif

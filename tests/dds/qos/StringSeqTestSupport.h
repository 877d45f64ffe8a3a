#ifndef QEL_TESTS_DDS_QOS_STRINGSEQTESTSUPPORT_H
#define QEL_TESTS_DDS_QOS_STRINGSEQTESTSUPPORT_H

#include <initializer_list>

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/String.h"

/* Makes a string sequence hold exactly these texts (a null entry stays null). */
inline bool setStrings(DDS_StringSeq *seq, std::initializer_list<const char *> texts)
{
    if (!DDS_StringSeq_ensure_length(seq, (DDS_Long)texts.size(), (DDS_Long)texts.size())) {
        return false;
    }
    DDS_Long i = 0;
    for (const char *text : texts) {
        char **slot = DDS_StringSeq_get_reference(seq, i++);
        DDS_String_free(*slot);
        *slot = text == nullptr ? nullptr : DDS_String_dup(text);
    }
    return true;
}

#endif

#ifndef QEL_DDS_DOMAIN_CONTENTFILTEREDTOPIC_H
#define QEL_DDS_DOMAIN_CONTENTFILTEREDTOPIC_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"

/*
 * The filter parameters in one aligned heap block, as the presentation layer
 * keeps them: count string pointers, then the strings they point to. The
 * presentation layer takes the block over when it is handed one. NULL for a
 * NULL parameter string or an exhausted heap (nothing logged); an empty
 * sequence gives an empty block.
 */
char **DDS_ContentFilteredTopic_pack_parametersI(const DDS_StringSeq *parameters);

#endif

#ifndef QEL_FUZZ_FUZZXMLSAVE_H
#define QEL_FUZZ_FUZZXMLSAVE_H

#include "dds/xml/Object.h"

/* Saves the tree into a buffer of exactly the counted size; traps unless it writes exactly what it counted. */
void FuzzXmlSave_check(DDS_XMLObject *root);

#endif

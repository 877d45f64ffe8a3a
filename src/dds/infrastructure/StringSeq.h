#ifndef QEL_DDS_INFRASTRUCTURE_STRINGSEQ_H
#define QEL_DDS_INFRASTRUCTURE_STRINGSEQ_H

#include "dds/infrastructure/Sequence.h"

/*
 * Operations of DDS_StringSeq beyond the sequence template: one delimited
 * text to and from a list, values from the environment or a file, and the
 * questions that consistency checks ask of a list of strings.
 */

/* Joins the elements with the delimiter into a buffer that must leave two bytes spare. */
DDS_ReturnCode_t DDS_StringSeq_to_delimited_string(const DDS_StringSeq *self, char *buffer, DDS_UnsignedLong size,
                                                   char delimiter);
/* As above into a new heap character array (freed with QELOsapiHeap_freeArray); size is its allocated size. */
DDS_ReturnCode_t DDS_StringSeq_to_delimited_string_w_alloc(const DDS_StringSeq *self, char **text,
                                                           DDS_UnsignedLong *size, char delimiter);
/* One element per delimited piece; a NULL or empty text empties the sequence. */
DDS_ReturnCode_t DDS_StringSeq_from_delimited_string(DDS_StringSeq *self, const char *text, char delimiter);
/* NO_DATA when neither the file nor the variable gives a value; OUT_OF_RESOURCES when memory ran out splitting it. */
DDS_ReturnCode_t DDS_StringSeq_from_environment_variable_or_file(DDS_StringSeq *self, const char *variableName,
                                                                 const char *fileName, char delimiter,
                                                                 char commentCharacter);
DDS_Boolean DDS_StringSeq_has_null_element(const DDS_StringSeq *self);
/* The sequence must hold no NULL element (test has_null_element first). */
DDS_Boolean DDS_StringSeq_has_empty_element(const DDS_StringSeq *self);
DDS_Boolean DDS_StringSeq_equals(const DDS_StringSeq *self, const DDS_StringSeq *other);

#endif

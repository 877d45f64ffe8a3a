#ifndef QEL_DDS_DOMAIN_BUILTINTOPICDATAI_H
#define QEL_DDS_DOMAIN_BUILTINTOPICDATAI_H

#include "dds/domain/BuiltinTopicData.h"

/* What the four records' operations share. */

/* A zero-filled name buffer of DDS_BUILTIN_TOPIC_NAME_CAPACITY bytes, or NULL. */
char *DDS_BuiltinTopicData_allocate_nameI(void);
/*
 * The source name with its NUL into the destination's existing buffer; false
 * when either is missing or the source has more than 255 characters.
 */
bool DDS_BuiltinTopicData_copy_nameI(char *destination, const char *source);
void DDS_BuiltinTopicData_free_stringI(char **string);
/* Releases the type code through the TypeCode factory and the TypeObject without a factory instance. */
void DDS_BuiltinTopicData_delete_typesI(DDS_TypeCode **typeCode, QELCdrTypeObject **typeObject);
/* Type code, then TypeObject, as the publication and subscription copies take them; logs its own failure. */
bool DDS_BuiltinTopicData_copy_typesI(const char *method, DDS_TypeCode **typeCode, QELCdrTypeObject **typeObject,
                                      const DDS_TypeCode *srcTypeCode, const QELCdrTypeObject *srcTypeObject);
void DDS_BuiltinTopicData_zero_keyI(DDS_BuiltinTopicKey_t *key);

#endif

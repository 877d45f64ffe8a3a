#ifndef QEL_DDS_DOMAIN_BUILTINTRANSFORMI_H
#define QEL_DDS_DOMAIN_BUILTINTRANSFORMI_H

#include "dds/qos/Locator.h"

/* What the transforms of discovery data into builtin topic samples share. */

/* A failed step logged with its description ("!%s"); false. */
bool DDS_BuiltinTransform_failedI(const char *what);
/* A member that could not be converted ("Failed to get"); false. */
bool DDS_BuiltinTransform_get_failedI(const char *member);
/* Storage that could not be had, as a warning; false. */
bool DDS_BuiltinTransform_out_of_resourcesI(const char *what);
/* A locator array the transform lent the sequence: finalised element by element, unloaned and freed. */
void DDS_BuiltinTransform_free_lent_locatorsI(DDS_LocatorSeq *sequence);

#endif

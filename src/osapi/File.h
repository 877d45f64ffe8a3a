#ifndef QEL_OSAPI_FILE_H
#define QEL_OSAPI_FILE_H

#include <stdio.h>

FILE *QELOsapiFile_open(const char *path, const char *mode);
int QELOsapiFile_close(FILE *file);

#endif

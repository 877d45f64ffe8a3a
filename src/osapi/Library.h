#ifndef QEL_OSAPI_LIBRARY_H
#define QEL_OSAPI_LIBRARY_H

#include "osapi/Types.h"

/* Binding modes of QELOsapiLibrary_open. */
#define QEL_OSAPI_LIBRARY_MODE_LAZY 1
#define QEL_OSAPI_LIBRARY_MODE_NOW 2

/* Room beyond the name's length that the full file name may need. */
#define QEL_OSAPI_LIBRARY_NAME_EXTRA 128

typedef void QELOsapiLibrary;

/*
 * Loads a library by base name: "N" loads "libN.so"; a name holding a
 * directory or ".so" is loaded as given. Lazy binding is refused; every
 * other mode binds immediately. Null on failure.
 */
QELOsapiLibrary *QELOsapiLibrary_open(const char *name, int mode);
void *QELOsapiLibrary_getSymbolAddress(QELOsapiLibrary *library, const char *symbolName);
/* 0 when released, 1 when the system refused. */
int QELOsapiLibrary_close(QELOsapiLibrary *library);
/* The file name to load, into room for strlen(name) + 128 characters. */
QELBool QELOsapiLibrary_getFullSharedLibraryName(char *fullName, const char *name);

/* Loads the library (again, never released) and looks the function up; null on failure. */
void *QELOsapi_getFunctionPtr(const char *functionName, const char *libraryName);

#endif

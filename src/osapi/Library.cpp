#include "osapi/Library.h"

#include <dlfcn.h>
#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"

static const char QEL_OSAPI_LIBRARY_PREFIX[] = "lib";
static const char QEL_OSAPI_LIBRARY_EXTENSION[] = ".so";

static void QELOsapiLibrary_logSystemText(void)
{
    const char *text = dlerror();
    if (text != nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, text);
    }
}

QELBool QELOsapiLibrary_getFullSharedLibraryName(char *fullName, const char *name)
{
    if (fullName == nullptr || name == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                   "invalid library name");
        return QEL_FALSE;
    }
    const char *slash = strrchr(name, '/');
    const char *backslash = strrchr(name, '\\');
    const char *separator = slash;
    if (backslash != nullptr && (slash == nullptr || backslash > slash)) {
        separator = backslash;
    }
    const char *file = separator != nullptr ? separator + 1 : name;
    if (*file == '\0') {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                   "invalid library name");
        return QEL_FALSE;
    }
    size_t length = strlen(name);
    if (strstr(name, QEL_OSAPI_LIBRARY_EXTENSION) != nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_WARNING,
                   QEL_OSAPI_LOG_LIBRARY_EXTENSION_GIVEN);
        memcpy(fullName, name, length + 1);
        return QEL_TRUE;
    }
    if (separator != nullptr) {
        /* A path names the file itself. */
        memcpy(fullName, name, length + 1);
        return QEL_TRUE;
    }
    size_t prefix = sizeof(QEL_OSAPI_LIBRARY_PREFIX) - 1;
    memcpy(fullName, QEL_OSAPI_LIBRARY_PREFIX, prefix);
    memcpy(fullName + prefix, name, length);
    memcpy(fullName + prefix + length, QEL_OSAPI_LIBRARY_EXTENSION, sizeof(QEL_OSAPI_LIBRARY_EXTENSION));
    return QEL_TRUE;
}

QELOsapiLibrary *QELOsapiLibrary_open(const char *name, int mode)
{
    if (name == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_PRECONDITION_s, "name == NULL");
        return nullptr;
    }
    size_t room = strlen(name) + QEL_OSAPI_LIBRARY_NAME_EXTRA;
    char *fullName = nullptr;
    if (QELOsapiHeap_allocateString(&fullName, room) == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)room);
        return nullptr;
    }
    QELOsapiLibrary *library = nullptr;
    if (!QELOsapiLibrary_getFullSharedLibraryName(fullName, name)) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR,
                   QEL_LOG_GET_FAILURE_s, "full shared library name");
    } else if (mode == QEL_OSAPI_LIBRARY_MODE_LAZY) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_LIBRARY_MODE_UNSUPPORTED_s, "LAZY");
    } else {
        library = dlopen(fullName, RTLD_NOW);
        if (library == nullptr) {
            QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR,
                       QEL_OSAPI_LOG_LIBRARY_OPEN_FAILURE_s, fullName);
            QELOsapiLibrary_logSystemText();
        }
    }
    QELOsapiHeap_freeString(fullName);
    return library;
}

void *QELOsapiLibrary_getSymbolAddress(QELOsapiLibrary *library, const char *symbolName)
{
    if (library == nullptr || symbolName == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_LIBRARY_SYMBOL_FAILURE_s, symbolName != nullptr ? symbolName : "");
        return nullptr;
    }
    dlerror();
    void *address = dlsym(library, symbolName);
    if (address == nullptr) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_LIBRARY_SYMBOL_FAILURE_s, symbolName);
        QELOsapiLibrary_logSystemText();
    }
    return address;
}

int QELOsapiLibrary_close(QELOsapiLibrary *library)
{
    if (library == nullptr || dlclose(library) != 0) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_LIBRARY, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_LIBRARY_CLOSE_FAILURE);
        if (library != nullptr) {
            QELOsapiLibrary_logSystemText();
        }
        return 1;
    }
    return 0;
}

void *QELOsapi_getFunctionPtr(const char *functionName, const char *libraryName)
{
    if (functionName == nullptr || libraryName == nullptr) {
        return nullptr;
    }
    void *library = dlopen(libraryName, RTLD_NOW);
    void *function = library != nullptr ? dlsym(library, functionName) : nullptr;
    if (function == nullptr) {
        const char *text = dlerror();
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_HOST, QEL_LOG_LEVEL_ERROR, QEL_LOG_OS_FAILURE_sXs,
                   functionName, 0u, text != nullptr ? text : "");
    }
    return function;
}

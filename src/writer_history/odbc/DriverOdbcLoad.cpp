#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

#include "osapi/Library.h"
#include "writer_history/odbc/DriverOdbc.h"
#include "writer_history/odbc/DriverOdbcLog.h"

QEL_LOG_SITE(DLDRIVERLog_g_masks, DLDRIVER_SUBMODULE_MASK_ODBC);

namespace {

const char DLDRIVEROdbc_g_kind[] = "ODBC";
/* The default name is the Windows one; here the system's unixODBC stands in for it. */
const char DLDRIVEROdbc_g_systemLibrary[] = "libodbc.so.2";

/* The entry points' names, in the order of the table's words after the library handle. */
const char *const DLDRIVEROdbc_g_entryNames[] = {
    "SQLAllocConnect", "SQLAllocEnv", "SQLAllocStmt",  "SQLBindCol", "SQLBindParameter", "SQLConnect",
    "SQLDisconnect",   "SQLError",    "SQLExecDirect", "SQLExecute", "SQLFetch",         "SQLFreeConnect",
    "SQLFreeEnv",      "SQLFreeStmt", "SQLGetInfo",    "SQLPrepare", "SQLRowCount",      "SQLSetConnectOption",
    "SQLTransact",
};
const size_t DLDRIVEROdbc_g_entryCount = sizeof(DLDRIVEROdbc_g_entryNames) / sizeof(DLDRIVEROdbc_g_entryNames[0]);

static_assert(sizeof(DLDRIVEROdbc) == 20 * sizeof(void *), "the table is the library handle and 19 entry points");
static_assert(offsetof(DLDRIVEROdbc, SQLAllocConnect) == sizeof(void *) &&
                  offsetof(DLDRIVEROdbc, SQLTransact) == 19 * sizeof(void *),
              "the entry points follow the handle in the order of their names");

/* Logs the file the loader settled on, so that a configuration naming a bare library shows what it got. */
void DLDRIVEROdbc_logResolvedPath(const char *libraryName, void *entryPoint)
{
    Dl_info info;
    memset(&info, 0, sizeof(info));
    const char *path = libraryName;
    if (dladdr(entryPoint, &info) != 0 && info.dli_fname != nullptr) {
        path = info.dli_fname;
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DLDRIVER_LOG_DRIVER_LOADED_ss, DLDRIVEROdbc_g_kind, path);
}

} // namespace

QELBool DLDRIVEROdbc_load(DLDRIVEROdbc *self, const char *libraryName)
{
    memset(self, 0, sizeof(*self));
    const char *name = libraryName;
    if (name == nullptr || strcmp(name, DLDRIVER_ODBC_DEFAULT_LIBRARY_NAME) == 0) {
        name = DLDRIVEROdbc_g_systemLibrary;
    }
    QELOsapiLibrary *library = QELOsapiLibrary_open(name, QEL_OSAPI_LIBRARY_MODE_NOW);
    if (library == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DLDRIVER_LOG_LOAD_DRIVER_FAILURE_s, DLDRIVEROdbc_g_kind);
        return QEL_FALSE;
    }
    void *words[20];
    memset(words, 0, sizeof(words));
    for (size_t i = 0; i < DLDRIVEROdbc_g_entryCount; ++i) {
        void *address = QELOsapiLibrary_getSymbolAddress(library, DLDRIVEROdbc_g_entryNames[i]);
        if (address == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DLDRIVER_LOG_LOAD_SYMBOL_FAILURE_s, DLDRIVEROdbc_g_entryNames[i]);
            QELOsapiLibrary_close(library);
            memset(self, 0, sizeof(*self));
            return QEL_FALSE;
        }
        words[1 + i] = address;
    }
    /* Function and object pointers share one representation on this platform. */
    words[0] = library;
    memcpy(self, words, sizeof(*self));
    DLDRIVEROdbc_logResolvedPath(name, words[1]);
    return QEL_TRUE;
}

QELBool DLDRIVEROdbc_unload(DLDRIVEROdbc *self)
{
    if (self->library == nullptr) {
        return QEL_TRUE;
    }
    if (QELOsapiLibrary_close(self->library) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DLDRIVER_LOG_UNLOAD_DRIVER_FAILURE_s, DLDRIVEROdbc_g_kind);
        return QEL_FALSE;
    }
    memset(self, 0, sizeof(*self));
    return QEL_TRUE;
}

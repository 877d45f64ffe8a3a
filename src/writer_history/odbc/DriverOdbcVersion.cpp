#include <stdlib.h>
#include <string.h>

#include "writer_history/odbc/DriverOdbc.h"

namespace {

/* SQL_DBMS_NAME and SQL_DBMS_VER are read into buffers of this size. */
const int16_t DLDRIVEROdbcHelper_g_infoCapacity = 256;

struct DLDRIVEROdbcDbmsName {
    const char *name;
    QELBool exact; /* else the name need only contain it */
    int32_t kind;
};

/* Tried in this order. */
const DLDRIVEROdbcDbmsName DLDRIVEROdbcHelper_g_dbmsNames[] = {
    {"TimesTen", QEL_TRUE, DLDRIVER_ODBC_DBMS_TIMESTEN},
    {"MySQL", QEL_TRUE, DLDRIVER_ODBC_DBMS_MYSQL},
    {"SQLite", QEL_TRUE, DLDRIVER_ODBC_DBMS_SQLITE},
    {"Postgre", QEL_FALSE, DLDRIVER_ODBC_DBMS_POSTGRESQL},
};

} // namespace

int32_t DLDRIVEROdbcHelper_getDbmsKind(const char *dbmsName)
{
    for (const DLDRIVEROdbcDbmsName &entry : DLDRIVEROdbcHelper_g_dbmsNames) {
        QELBool matches = entry.exact ? strcmp(dbmsName, entry.name) == 0 : strstr(dbmsName, entry.name) != nullptr;
        if (matches) {
            return entry.kind;
        }
    }
    return DLDRIVER_ODBC_DBMS_OTHER;
}

void DLDRIVEROdbcHelper_parseDatabaseVersion(DLDRIVEROdbcDbmsVersion *version, const char *text)
{
    /* Each number is read as far as its digits go, clamped to 32 bits; a missing minor is 0. */
    const char *parts[2] = {text, nullptr};
    const char *dot = strchr(text, '.');
    if (dot != nullptr) {
        parts[1] = dot + 1;
    }
    int32_t numbers[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (parts[i] == nullptr) {
            continue;
        }
        long long value = strtoll(parts[i], nullptr, 10);
        if (value > INT32_MAX) {
            value = INT32_MAX;
        } else if (value < INT32_MIN) {
            value = INT32_MIN;
        }
        numbers[i] = (int32_t)value;
    }
    version->major = numbers[0];
    version->minor = numbers[1];
}

QELBool DLDRIVEROdbcHelper_getDatabaseVersion(DLDRIVEROdbcDbmsVersion *version, const DLDRIVEROdbc *driver,
                                              DLDRIVEROdbcHandle connection)
{
    char text[DLDRIVEROdbcHelper_g_infoCapacity + 1];
    memset(text, 0, sizeof(text));
    int16_t length = 0;
    DLDRIVEROdbcReturn result =
        driver->SQLGetInfo(connection, DLDRIVER_ODBC_INFO_DBMS_VER, text, DLDRIVEROdbcHelper_g_infoCapacity, &length);
    if (!DLDRIVER_ODBC_SUCCEEDED(result)) {
        return QEL_FALSE;
    }
    /* A driver that fills the whole buffer leaves no terminator of its own. */
    text[DLDRIVEROdbcHelper_g_infoCapacity] = '\0';
    DLDRIVEROdbcHelper_parseDatabaseVersion(version, text);
    return QEL_TRUE;
}

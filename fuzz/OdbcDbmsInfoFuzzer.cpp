/*
 * What a database reports about itself: its name (which chooses the SQL
 * dialect) and its version text (read as two numbers), and a table suffix as
 * the durable reader state reads it back. The input is one text used as all
 * three; the version and the suffix check must stay inside the text and the
 * two numbers within 32 bits.
 */

#include <stdint.h>

#include <string>

#include "FuzzSupport.h"
#include "writer_history/odbc/DriverOdbc.h"
#include "writer_history/odbc/WriterHistoryOdbcGuid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = (FuzzSupport_quietLogs(), true);
    (void)quiet;
    std::string text = FuzzSupport_text(data, size);
    int32_t kind = DLDRIVEROdbcHelper_getDbmsKind(text.c_str());
    if (kind < DLDRIVER_ODBC_DBMS_OTHER || kind > DLDRIVER_ODBC_DBMS_POSTGRESQL) {
        __builtin_trap();
    }
    DLDRIVEROdbcDbmsVersion version = {0, 0};
    DLDRIVEROdbcHelper_parseDatabaseVersion(&version, text.c_str());
    if (WriterHistoryOdbcPlugin_isTableSuffix(text.c_str()) && text.size() != WRITERHISTORY_ODBC_TABLE_SUFFIX_LENGTH) {
        __builtin_trap();
    }
    return 0;
}

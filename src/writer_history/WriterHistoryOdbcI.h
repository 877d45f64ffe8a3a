#ifndef QEL_WRITER_HISTORY_WRITERHISTORYODBCI_H
#define QEL_WRITER_HISTORY_WRITERHISTORYODBCI_H

#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryOdbcPlugin.h"

/*
 * A failing step of the database history: the fatal line "!%s\n" with the
 * step's text, in the name of the operation that failed (the ODBC checks
 * report for their callers).
 */
#define WRITERHISTORY_ODBC_FAIL(METHOD, TEXT)                                                   \
    do {                                                                                        \
        if ((WriterHistoryLog_g_masks.verbosityMask & QEL_LOG_LEVEL_ERROR) &&                   \
            (WriterHistoryLog_g_masks.submoduleMask & WRITERHISTORY_SUBMODULE_MASK_DATABASE)) { \
            if (QELLog_g_levelHook != nullptr)                                                  \
                QELLog_g_levelHook(QEL_LOG_LEVEL_ERROR);                                        \
            QELLog_printFatalMessage((METHOD), &WRITERHISTORY_LOG_FAILURE_s, (TEXT));           \
        }                                                                                       \
    } while (0)

/* The same at a level of the caller's choice, not fatal. */
#define WRITERHISTORY_ODBC_LOG(LEVEL, METHOD, RECORD, ...)                                                         \
    QELLog_logWithName(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE, (LEVEL), (METHOD), RECORD, \
                       ##__VA_ARGS__)

/* Bounded copy of text into a buffer of size bytes; false (and nothing copied) when it does not fit. */
QELBool WriterHistoryOdbc_copyText(char *destination, size_t size, const char *text);

struct WriterHistoryOdbc;
/*
 * Prepares a statement of the history under the lock-retry rule (TimesTen
 * lock conflicts roll the regular connection back and try again, six times at
 * most); null when prepared, else the failure text.
 */
const char *WriterHistoryOdbc_prepareWithRetry(WriterHistoryOdbc *history, DLDRIVEROdbcHandle statement,
                                               const char *sql, const char *method);

/* Zeroes memory the compiler may not skip: secrets leave no copy behind. */
void WriterHistoryOdbc_wipe(void *memory, size_t size);

#endif

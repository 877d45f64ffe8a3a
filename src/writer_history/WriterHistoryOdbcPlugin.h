#ifndef QEL_WRITER_HISTORY_WRITERHISTORYODBCPLUGIN_H
#define QEL_WRITER_HISTORY_WRITERHISTORYODBCPLUGIN_H

#include <stdint.h>

#include "event/ActiveGenerator.h"
#include "event/Generator.h"
#include "event/Timer.h"
#include "osapi/NtpTime.h"
#include "osapi/Semaphore.h"
#include "reda/ExclusiveArea.h"
#include "reda/FastBufferPool.h"
#include "reda/Skiplist.h"
#include "writer_history/WriterHistoryPlugin.h"
#include "writer_history/odbc/DriverOdbc.h"

struct HUVA_WriterHistory_AttributeSeq;

/* The prefix of the writer properties that reach this plug-in as attributes. */
#define WRITERHISTORY_ODBC_ATTRIBUTE_PREFIX "dds.data_writer.history.odbc_plugin.builtin."

/* Sizes of the connection's texts, terminator included. */
#define WRITERHISTORY_ODBC_DSN_SIZE 512
#define WRITERHISTORY_ODBC_USERNAME_SIZE 30
#define WRITERHISTORY_ODBC_PASSWORD_SIZE 30
#define WRITERHISTORY_ODBC_DRIVER_NAME_SIZE 255 /* at most 254 characters */

/* Event token values: no commit (or acknowledgement) event pending, one pending. */
#define WRITERHISTORY_ODBC_EVENT_IDLE 'i'
#define WRITERHISTORY_ODBC_EVENT_POSTED 'o'

/*
 * A token is read by the event thread, first without the exclusive area, and written by the thread that owns its
 * connection or history: what was written before it is seen with it.
 */
inline char WriterHistoryOdbc_loadToken(const char *token)
{
    return __atomic_load_n(token, __ATOMIC_ACQUIRE);
}

inline void WriterHistoryOdbc_storeToken(char *token, char value)
{
    __atomic_store_n(token, value, __ATOMIC_RELEASE);
}

/* Handle types of the ODBC error check. */
#define WRITERHISTORY_ODBC_HANDLE_NONE 0
#define WRITERHISTORY_ODBC_HANDLE_ENVIRONMENT 1
#define WRITERHISTORY_ODBC_HANDLE_CONNECTION 2
#define WRITERHISTORY_ODBC_HANDLE_STATEMENT 3

/* Capacity of an ODBC diagnostic message, terminator included. */
#define WRITERHISTORY_ODBC_MESSAGE_CAPACITY 513

/*
 * One open database: an environment and the regular connection (autocommit
 * off), plus in autocommit mode two more connections with autocommit on.
 * Every use happens inside exclusiveArea.
 */
struct WriterHistoryOdbcDatabaseConnection {
    REDAExclusiveArea *exclusiveArea;
    char dsn[WRITERHISTORY_ODBC_DSN_SIZE];
    char username[WRITERHISTORY_ODBC_USERNAME_SIZE];
    char password[WRITERHISTORY_ODBC_PASSWORD_SIZE]; /* zeroed once connected */
    char driverName[WRITERHISTORY_ODBC_DRIVER_NAME_SIZE];
    DLDRIVEROdbc driver;
    DLDRIVEROdbcHandle environment;
    DLDRIVEROdbcHandle connection;
    DLDRIVEROdbcHandle autocommitConnection;
    DLDRIVEROdbcHandle autocommitIterationConnection;
    QELBool shared;
    int32_t dbmsKind;
    DLDRIVEROdbcDbmsVersion dbmsVersion;
    int32_t checkpointVolume;
    QELNtpTime checkpointPeriod;
    QELBool autocommitMode;
    int32_t uncommittedCount;
    char *eventToken;
    int32_t refCount;
    /* A commit of the regular connection failed: its histories cannot know what the database holds. */
    QELBool failed;
    /* The managers' last preparation met a TimesTen lock conflict. */
    QELBool lastLockConflict;
};

/* What initialize needs to run the plug-in's event thread (the periodic commits and acknowledgements). */
struct WriterHistoryOdbcPluginInitializeArg {
    QELClock *clock;
    REDAWorkerFactory *workerFactory;
    QELOsapiThreadFactory *threadFactory; /* null: the generator makes its own */
    REDAWorker *worker;
    QELEventActiveGeneratorProperty threadProperty;
};

/* The data of a posted commit or acknowledgement event. */
struct WriterHistoryOdbcEventData {
    void *target; /* the connection, or the history */
    char *token;
    struct WriterHistoryOdbcPlugin *plugin;
    REDAExclusiveArea *exclusiveArea;
};

struct WriterHistoryOdbcPlugin {
    HUVA_WriterHistory_Plugin parent;
    REDAFastBufferPool *historyPool;
    REDAFastBufferPool *connectionPool;
    REDAFastBufferPool *eventTokenPool;
    REDASkiplistDescription connectionListDescription;
    REDASkiplist *connectionList;
    QELOsapiSemaphore *mutex;
    QELNtpTime mutexTimeout;
    QELOsapiSemaphore *eventThreadSemaphore;
    QELEventSmartTimer *eventTimer;
    QELEventActiveGenerator *eventGenerator;
    QELEventThreadListener eventThreadListener;
    /*
     * The event thread starts with the first event posted, from these settings (initialized with them): a plug-in
     * whose histories post none runs no thread. The mutex guards the start.
     */
    WriterHistoryOdbcPluginInitializeArg eventSettings;
    QELOsapiSemaphore *eventStartMutex;
    QELClock *clock;
    REDAWorker *worker;
    QELEventListener commitTransactionListener;
    QELEventListener ackListener;
};

/* The plug-in (class id 2); 0, or 2 when it cannot be made. */
int32_t HUVA_WriterHistory_OdbcPlugin_create(HUVA_WriterHistory_Plugin **plugin);
int32_t WriterHistoryOdbcPlugin_initialize(HUVA_WriterHistory_Plugin *plugin,
                                           const HUVA_WriterHistory_AttributeSeq *attributes, const void *settings);
int32_t WriterHistoryOdbcPlugin_destroy(HUVA_WriterHistory_Plugin *plugin);
/* Lets the remote reader and durable subscription managers run their statements on a history's connection. */
void WriterHistoryOdbcPlugin_installManagerDatabase(void);
QELBool WriterHistoryOdbcPlugin_cleanup(WriterHistoryOdbcPlugin *plugin, QELBool quiet);
/* The value of the first attribute whose name equals name ignoring case, or null. */
const char *WriterHistoryOdbcPlugin_findAttributeValue(const HUVA_WriterHistory_AttributeSeq *attributes,
                                                       const char *name);

/* The plug-in's event thread, started on first use; false when it was initialized without one or cannot start. */
QELBool WriterHistoryOdbcPlugin_startEventThread(WriterHistoryOdbcPlugin *plugin);

/* Connections: opened, shared and closed under the plug-in mutex. */
QELBool WriterHistoryOdbcPlugin_createDatabaseConnection(const HUVA_WriterHistory_AttributeSeq *attributes,
                                                         WriterHistoryOdbcDatabaseConnection **connection,
                                                         WriterHistoryOdbcPlugin *plugin, QELBool shared,
                                                         REDAExclusiveArea *exclusiveArea);
QELBool WriterHistoryOdbcPlugin_cleanupDatabaseConnection(WriterHistoryOdbcPlugin *plugin,
                                                          WriterHistoryOdbcDatabaseConnection *connection,
                                                          QELBool quiet, QELBool mutexHeld);
/*
 * The connection a history uses: with shared, the listed one of the same DSN
 * and exclusive area (one more reference) or a new listed one; else its own.
 * Called with the plug-in mutex held.
 */
QELBool WriterHistoryOdbcPlugin_getDatabaseConnection(const HUVA_WriterHistory_AttributeSeq *attributes,
                                                      WriterHistoryOdbcDatabaseConnection **connection,
                                                      WriterHistoryOdbcPlugin *plugin, QELBool shared,
                                                      REDAExclusiveArea *exclusiveArea);
void WriterHistoryOdbcPlugin_rollbackTx(WriterHistoryOdbcDatabaseConnection *connection);
/* Commits the regular connection; a failure is logged with its diagnostics and marks the connection failed. */
QELBool WriterHistoryOdbcPlugin_commitTx(WriterHistoryOdbcDatabaseConnection *connection, const char *action);
/*
 * Ends the transaction that preparing statements on the regular connection opened: committed when they were all
 * prepared, rolled back otherwise or when the commit fails. Whether everything went through.
 */
QELBool WriterHistoryOdbcPlugin_finishPreparingTx(WriterHistoryOdbcDatabaseConnection *connection, QELBool prepared,
                                                  const char *method);
/* The periodic acknowledgement event of a history: applies the managers' verdicts to its rows. */
int32_t HistoryOdbcPlugin_onAckEvent(const QELEventListener *listener, QELNtpTime *newTime, QELNtpTime *newSnooze,
                                     const QELNtpTime *now, const QELNtpTime *time, const QELNtpTime *snooze,
                                     void *storage, REDAWorker *worker);
int32_t HistoryOdbcPlugin_onCommitTransactionEvent(const QELEventListener *listener, QELNtpTime *newTime,
                                                   QELNtpTime *newSnooze, const QELNtpTime *now, const QELNtpTime *time,
                                                   const QELNtpTime *snooze, void *storage, REDAWorker *worker);

/* The check every ODBC result goes through; retry (when given) asks for a TimesTen lock-conflict retry. */
QELBool WriterHistoryOdbcPlugin_handleOdbcError(QELBool *retry, int32_t result, int32_t handleType,
                                                DLDRIVEROdbcHandle handle,
                                                const WriterHistoryOdbcDatabaseConnection *connection,
                                                QELBool noDataIsSuccess, QELBool report, const char *methodName,
                                                const char *action);
QELBool WriterHistoryOdbcPlugin_getOdbcError(char *state, int32_t *nativeError, char *message, int32_t messageCapacity,
                                             int32_t result, int32_t handleType, DLDRIVEROdbcHandle handle,
                                             const WriterHistoryOdbcDatabaseConnection *connection,
                                             const char *methodName);
QELBool WriterHistoryOdbcPlugin_logOdbcResult(int32_t result, QELBool noDataIsSuccess, const char *methodName,
                                              const char *state, int32_t nativeError, const char *message,
                                              const char *action);
/* Whether a native error is a TimesTen lock conflict worth a retry. */
QELBool WriterHistoryOdbcPlugin_isLockConflict(const WriterHistoryOdbcDatabaseConnection *connection,
                                               int32_t nativeError);

#endif

#include "pres/readerqueue/OdbcDatabaseConnection.h"

#include <stdio.h>
#include <string.h>

#include "pres/readerqueue/ReaderQueueLog.h"
#include "reda/String.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* Copies a text of at most maxLength characters into a buffer of maxLength + 1; false when longer. */
QELBool PRESOdbcDatabaseConnection_copyText(char *buffer, const char *text, size_t maxLength)
{
    size_t length = strnlen(text, maxLength + 1);
    if (length > maxLength) {
        return QEL_FALSE;
    }
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    return QEL_TRUE;
}

} // namespace

int32_t PRESOdbcDatabaseConnection_dialectFromDbmsName(const char *dbmsName)
{
    static const struct {
        const char *name;
        int32_t dialect;
    } dialects[] = {{"MySQL", PRES_ODBC_DIALECT_MYSQL},
                    {"TimesTen", PRES_ODBC_DIALECT_TIMESTEN},
                    {"PostgreSQL", PRES_ODBC_DIALECT_POSTGRESQL}};
    for (const auto &row : dialects) {
        if (REDAString_compareIgnoreCase(dbmsName, row.name) == 0) {
            return row.dialect;
        }
    }
    return PRES_ODBC_DIALECT_OTHER;
}

void PRESOdbcDatabaseConnection_logError(const PRESOdbcDatabaseConnection *self, DLDRIVEROdbcHandle statement,
                                         const char *method, QELBool fatal, uint32_t level)
{
    unsigned char state[6] = {0};
    int32_t nativeError = 0;
    unsigned char message[1024] = {0};
    int16_t length = 0;
    if (self->driver.SQLError == nullptr || !PRESOdbcDatabaseConnection_succeeded(self->driver.SQLError(
                                                self->environment, self->connection, statement, state, &nativeError,
                                                message, (int16_t)sizeof(message), &length))) {
        snprintf(reinterpret_cast<char *>(message), sizeof(message), "%s", "no diagnostics");
    }
    message[sizeof(message) - 1] = '\0';
    if (fatal) {
        /* A fatal line under the caller's name: the site macros name their own function. */
        if ((QELLogModuleMasks_getVerbosity(PRESLog_g_masks) & QEL_LOG_LEVEL_ERROR) &&
            (QELLogModuleMasks_getSubmodules(PRESLog_g_masks) & PRES_SUBMODULE_MASK_READER_QUEUE)) {
            QELLog_callLevelHook(QEL_LOG_LEVEL_ERROR);
            QELLog_printFatalMessage(method, &PRES_RQ_LOG_ODBC_ERROR_s, reinterpret_cast<const char *>(message));
        }
    } else {
        QEL_LOG_NAMED(level, method, PRES_RQ_LOG_ODBC_ERROR_s, reinterpret_cast<const char *>(message));
    }
}

QELBool PRESOdbcDatabaseConnection_open(const char *driverName, const char *dsn, PRESOdbcDatabaseConnection *self,
                                        const char *username, const char *password, const DLDRIVEROdbc *driverTable)
{
    if (self == nullptr || dsn == nullptr || self->environment != nullptr || self->connection != nullptr ||
        self->connected || self->driverLoaded) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    if (!PRESOdbcDatabaseConnection_copyText(self->dsn, dsn, PRES_ODBC_DSN_MAX_LENGTH)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "DSN too long");
        return QEL_FALSE;
    }
    self->username = nullptr;
    if (username != nullptr) {
        if (!PRESOdbcDatabaseConnection_copyText(self->usernameBuffer, username, PRES_ODBC_USERNAME_MAX_LENGTH)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "username too long");
            return QEL_FALSE;
        }
        self->username = self->usernameBuffer;
    }
    self->password = nullptr;
    if (password != nullptr) {
        if (!PRESOdbcDatabaseConnection_copyText(self->passwordBuffer, password, PRES_ODBC_PASSWORD_MAX_LENGTH)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "password too long");
            return QEL_FALSE;
        }
        self->password = self->passwordBuffer;
    }
    if (!PRESOdbcDatabaseConnection_copyText(self->driverName,
                                             driverName != nullptr ? driverName : DLDRIVER_ODBC_DEFAULT_LIBRARY_NAME,
                                             PRES_ODBC_DRIVER_NAME_MAX_LENGTH)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "driver name too long");
        return QEL_FALSE;
    }
    self->driverTableGiven = driverTable != nullptr;
    if (driverTable != nullptr) {
        self->driver = *driverTable;
    } else {
        if (!DLDRIVEROdbc_load(&self->driver, self->driverName)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "error loading ODBC driver");
            return QEL_FALSE;
        }
    }
    self->driverLoaded = QEL_TRUE;
    /* Nothing below may run without an environment. */
    if (!PRESOdbcDatabaseConnection_succeeded(self->driver.SQLAllocEnv(&self->environment))) {
        self->environment = nullptr;
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_TEXT_s, "error creating ODBC env");
        PRESOdbcDatabaseConnection_close(self);
        return QEL_FALSE;
    }
    QELBool ok = QEL_FALSE;
    char dbmsName[256] = {0};
    int16_t dbmsNameLength = 0;
    if (!PRESOdbcDatabaseConnection_succeeded(self->driver.SQLAllocConnect(self->environment, &self->connection))) {
        self->connection = nullptr;
    } else if (PRESOdbcDatabaseConnection_succeeded(
                   self->driver.SQLConnect(self->connection, reinterpret_cast<unsigned char *>(self->dsn),
                                           DLDRIVER_ODBC_NTS, reinterpret_cast<unsigned char *>(self->username),
                                           self->username != nullptr ? (int16_t)DLDRIVER_ODBC_NTS : (int16_t)0,
                                           reinterpret_cast<unsigned char *>(self->password),
                                           self->password != nullptr ? (int16_t)DLDRIVER_ODBC_NTS : (int16_t)0))) {
        self->connected = QEL_TRUE;
        ok = PRESOdbcDatabaseConnection_succeeded(self->driver.SQLGetInfo(
            self->connection, DLDRIVER_ODBC_INFO_DBMS_NAME, dbmsName, (int16_t)sizeof(dbmsName), &dbmsNameLength));
    }
    if (!ok) {
        PRESOdbcDatabaseConnection_logError(self, nullptr, __func__);
        PRESOdbcDatabaseConnection_close(self);
        return QEL_FALSE;
    }
    dbmsName[sizeof(dbmsName) - 1] = '\0';
    self->dialect = PRESOdbcDatabaseConnection_dialectFromDbmsName(dbmsName);
    return QEL_TRUE;
}

QELBool PRESOdbcDatabaseConnection_close(PRESOdbcDatabaseConnection *self)
{
    if (self == nullptr) {
        return QEL_TRUE;
    }
    if (self->connection != nullptr) {
        if (self->connected) {
            if (!PRESOdbcDatabaseConnection_succeeded(self->driver.SQLDisconnect(self->connection))) {
                PRESOdbcDatabaseConnection_logError(self, nullptr, __func__);
                return QEL_FALSE;
            }
            self->connected = QEL_FALSE;
        }
        if (!PRESOdbcDatabaseConnection_succeeded(self->driver.SQLFreeConnect(self->connection))) {
            PRESOdbcDatabaseConnection_logError(self, nullptr, __func__);
            return QEL_FALSE;
        }
        self->connection = nullptr;
    }
    self->connected = QEL_FALSE;
    if (self->environment != nullptr) {
        if (!PRESOdbcDatabaseConnection_succeeded(self->driver.SQLFreeEnv(self->environment))) {
            PRESOdbcDatabaseConnection_logError(self, nullptr, __func__);
            return QEL_FALSE;
        }
        self->environment = nullptr;
    }
    if (self->driverLoaded) {
        /* A table handed in by the caller has no library of ours to close. */
        if (!self->driverTableGiven) {
            DLDRIVEROdbc_unload(&self->driver);
        }
        memset(&self->driver, 0, sizeof(self->driver));
        self->driverLoaded = QEL_FALSE;
    }
    return QEL_TRUE;
}

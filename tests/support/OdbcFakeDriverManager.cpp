/* The scripted driver manager of OdbcFakeDriverManager.h; built once whole and once without SQLTransact. */
#include <stdint.h>
#include <string.h>

#include "support/OdbcFakeDriverManager.h"

namespace {

OdbcFakeScript g_script;
const OdbcFakeStep *g_pending = nullptr;
uintptr_t g_nextHandle = 0x100;

int16_t OdbcFake_call(int function)
{
    ++g_script.calls[function];
    if (g_script.nextStep < g_script.stepCount && g_script.steps[g_script.nextStep].function == function) {
        const OdbcFakeStep *step = &g_script.steps[g_script.nextStep++];
        g_pending = step;
        return step->result;
    }
    return 0;
}

void *OdbcFake_newHandle()
{
    g_nextHandle += 0x10;
    return reinterpret_cast<void *>(g_nextHandle);
}

void OdbcFake_copyText(char *destination, size_t capacity, const unsigned char *text, int64_t length)
{
    if (text == nullptr) {
        destination[0] = '\0';
        return;
    }
    size_t n = length < 0 ? strlen(reinterpret_cast<const char *>(text)) : static_cast<size_t>(length);
    if (n >= capacity) {
        n = capacity - 1;
    }
    memcpy(destination, text, n);
    destination[n] = '\0';
}

void OdbcFake_record(const unsigned char *text, int32_t length)
{
    OdbcFake_copyText(g_script.lastText, sizeof(g_script.lastText), text, length);
    size_t used = strlen(g_script.allTexts);
    size_t n = strlen(g_script.lastText);
    if (used + n + 2 <= sizeof(g_script.allTexts)) {
        memcpy(g_script.allTexts + used, g_script.lastText, n);
        g_script.allTexts[used + n] = '\n';
        g_script.allTexts[used + n + 1] = '\0';
    }
}

int16_t OdbcFake_info(void *value, int16_t capacity, int16_t *length, const char *text)
{
    size_t n = strlen(text);
    if (length != nullptr) {
        *length = static_cast<int16_t>(n);
    }
    if (capacity > 0) {
        size_t copied = n < static_cast<size_t>(capacity) - 1 ? n : static_cast<size_t>(capacity) - 1;
        memcpy(value, text, copied);
        static_cast<char *>(value)[copied] = '\0';
    }
    return n < static_cast<size_t>(capacity) ? 0 : 1;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) OdbcFakeScript *OdbcFake_script()
{
    return &g_script;
}

__attribute__((visibility("default"))) int16_t SQLAllocConnect(void *, void **connection)
{
    *connection = OdbcFake_newHandle();
    return OdbcFake_call(ODBC_FAKE_ALLOC_CONNECT);
}
__attribute__((visibility("default"))) int16_t SQLAllocEnv(void **environment)
{
    *environment = OdbcFake_newHandle();
    return OdbcFake_call(ODBC_FAKE_ALLOC_ENV);
}
__attribute__((visibility("default"))) int16_t SQLAllocStmt(void *, void **statement)
{
    *statement = OdbcFake_newHandle();
    return OdbcFake_call(ODBC_FAKE_ALLOC_STMT);
}
__attribute__((visibility("default"))) int16_t SQLBindCol(void *, uint16_t, int16_t, void *, int64_t, int64_t *)
{
    return OdbcFake_call(ODBC_FAKE_BIND_COL);
}
__attribute__((visibility("default"))) int16_t SQLBindParameter(void *, uint16_t, int16_t, int16_t, int16_t, uint64_t,
                                                                int16_t, void *, int64_t, int64_t *)
{
    return OdbcFake_call(ODBC_FAKE_BIND_PARAMETER);
}
__attribute__((visibility("default"))) int16_t SQLConnect(void *, unsigned char *, int16_t, unsigned char *user,
                                                          int16_t userLength, unsigned char *password,
                                                          int16_t passwordLength)
{
    OdbcFake_copyText(g_script.lastUser, sizeof(g_script.lastUser), user, userLength);
    OdbcFake_copyText(g_script.lastPassword, sizeof(g_script.lastPassword), password, passwordLength);
    return OdbcFake_call(ODBC_FAKE_CONNECT);
}
__attribute__((visibility("default"))) int16_t SQLDisconnect(void *)
{
    return OdbcFake_call(ODBC_FAKE_DISCONNECT);
}
__attribute__((visibility("default"))) int16_t SQLError(void *, void *, void *, unsigned char *state,
                                                        int32_t *nativeError, unsigned char *message, int16_t capacity,
                                                        int16_t *length)
{
    const OdbcFakeStep *pending = g_pending;
    int16_t scripted = OdbcFake_call(ODBC_FAKE_ERROR);
    if (scripted != 0) {
        return scripted;
    }
    g_pending = pending;
    if (g_pending == nullptr) {
        return 100;
    }
    memcpy(state, g_pending->state, 6);
    *nativeError = g_pending->nativeError;
    OdbcFake_info(message, capacity, length, g_pending->message);
    g_pending = nullptr;
    return 0;
}
__attribute__((visibility("default"))) int16_t SQLExecDirect(void *, unsigned char *text, int32_t length)
{
    OdbcFake_record(text, length);
    return OdbcFake_call(ODBC_FAKE_EXEC_DIRECT);
}
__attribute__((visibility("default"))) int16_t SQLExecute(void *)
{
    return OdbcFake_call(ODBC_FAKE_EXECUTE);
}
__attribute__((visibility("default"))) int16_t SQLFetch(void *)
{
    return OdbcFake_call(ODBC_FAKE_FETCH);
}
__attribute__((visibility("default"))) int16_t SQLFreeConnect(void *)
{
    return OdbcFake_call(ODBC_FAKE_FREE_CONNECT);
}
__attribute__((visibility("default"))) int16_t SQLFreeEnv(void *)
{
    return OdbcFake_call(ODBC_FAKE_FREE_ENV);
}
__attribute__((visibility("default"))) int16_t SQLFreeStmt(void *, uint16_t)
{
    return OdbcFake_call(ODBC_FAKE_FREE_STMT);
}
__attribute__((visibility("default"))) int16_t SQLGetInfo(void *, uint16_t infoType, void *value, int16_t capacity,
                                                          int16_t *length)
{
    int16_t result = OdbcFake_call(ODBC_FAKE_GET_INFO);
    if (result != 0) {
        return result;
    }
    return OdbcFake_info(value, capacity, length, infoType == 17 ? g_script.dbmsName : g_script.dbmsVersion);
}
__attribute__((visibility("default"))) int16_t SQLPrepare(void *, unsigned char *text, int32_t length)
{
    OdbcFake_record(text, length);
    return OdbcFake_call(ODBC_FAKE_PREPARE);
}
__attribute__((visibility("default"))) int16_t SQLRowCount(void *, int64_t *rows)
{
    *rows = 0;
    return OdbcFake_call(ODBC_FAKE_ROW_COUNT);
}
__attribute__((visibility("default"))) int16_t SQLSetConnectOption(void *, uint16_t option, uint64_t value)
{
    g_script.lastConnectOption = option;
    g_script.lastConnectOptionValue = value;
    return OdbcFake_call(ODBC_FAKE_SET_CONNECT_OPTION);
}
#ifndef ODBC_FAKE_WITHOUT_TRANSACT
__attribute__((visibility("default"))) int16_t SQLTransact(void *, void *, uint16_t completion)
{
    g_script.lastTransactCompletion = completion;
    return OdbcFake_call(ODBC_FAKE_TRANSACT);
}
#endif
}

#ifndef QEL_TESTS_SUPPORT_ODBCFAKEDRIVERMANAGER_H
#define QEL_TESTS_SUPPORT_ODBCFAKEDRIVERMANAGER_H

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/*
 * A scripted ODBC driver manager, built as a library of its own and loaded by
 * the code under test like the real one. Every entry point succeeds (handles
 * are distinct small tokens) unless the script's next step names it: then it
 * returns the step's result, and a following SQLError reports the step's
 * diagnostics once. The test reaches the script of the loaded copy through
 * OdbcFakeDriverManager_script.
 */
enum OdbcFakeFunction {
    ODBC_FAKE_ALLOC_CONNECT,
    ODBC_FAKE_ALLOC_ENV,
    ODBC_FAKE_ALLOC_STMT,
    ODBC_FAKE_BIND_COL,
    ODBC_FAKE_BIND_PARAMETER,
    ODBC_FAKE_CONNECT,
    ODBC_FAKE_DISCONNECT,
    ODBC_FAKE_ERROR,
    ODBC_FAKE_EXEC_DIRECT,
    ODBC_FAKE_EXECUTE,
    ODBC_FAKE_FETCH,
    ODBC_FAKE_FREE_CONNECT,
    ODBC_FAKE_FREE_ENV,
    ODBC_FAKE_FREE_STMT,
    ODBC_FAKE_GET_INFO,
    ODBC_FAKE_PREPARE,
    ODBC_FAKE_ROW_COUNT,
    ODBC_FAKE_SET_CONNECT_OPTION,
    ODBC_FAKE_TRANSACT,
    ODBC_FAKE_FUNCTION_COUNT
};

struct OdbcFakeStep {
    int function;
    int16_t result;
    char state[6];
    int32_t nativeError;
    char message[256];
};

struct OdbcFakeScript {
    char dbmsName[300];
    char dbmsVersion[300];
    OdbcFakeStep steps[64];
    int stepCount;
    int nextStep;
    int calls[ODBC_FAKE_FUNCTION_COUNT];
    /* Texts of the statements executed directly or prepared: the last one, and all of them, one a line. */
    char lastText[4096];
    char allTexts[32768];
    /* Values handed to the calls that take them. */
    uint16_t lastConnectOption;
    uint64_t lastConnectOptionValue;
    uint16_t lastTransactCompletion;
    char lastUser[64];
    char lastPassword[64];
};

/* The script of a fake already loaded from path (it stays loaded while the code under test holds it). */
inline OdbcFakeScript *OdbcFakeDriverManager_script(const char *path)
{
    void *library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    auto get = reinterpret_cast<OdbcFakeScript *(*)()>(dlsym(library, "OdbcFake_script"));
    OdbcFakeScript *script = get != nullptr ? get() : nullptr;
    dlclose(library);
    return script;
}

/* Clears the script: no steps, no calls counted, the given DBMS name and version. */
inline void OdbcFakeScript_reset(OdbcFakeScript *script, const char *dbmsName, const char *dbmsVersion)
{
    memset(script, 0, sizeof(*script));
    snprintf(script->dbmsName, sizeof(script->dbmsName), "%s", dbmsName);
    snprintf(script->dbmsVersion, sizeof(script->dbmsVersion), "%s", dbmsVersion);
}

inline void OdbcFakeScript_addStep(OdbcFakeScript *script, int function, int16_t result, const char *state = "",
                                   int32_t nativeError = 0, const char *message = "")
{
    OdbcFakeStep &step = script->steps[script->stepCount++];
    step.function = function;
    step.result = result;
    snprintf(step.state, sizeof(step.state), "%s", state);
    step.nativeError = nativeError;
    snprintf(step.message, sizeof(step.message), "%s", message);
}

#endif

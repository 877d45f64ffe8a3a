#ifndef QEL_TESTS_PRES_READERQUEUE_READERQUEUEFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_READERQUEUEFIXTURE_H

#include <dlfcn.h>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "support/OdbcFakeDriverManager.h"

/* Every line the presentation module prints, the reader queues' among them. */
using ReaderQueueLog = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

/*
 * The scripted driver manager, kept loaded for the test's life so that its
 * script (calls counted, results chosen) can be read before and after the code
 * under test loads and unloads it.
 */
class ReaderQueueFakeDriver {
public:
    ReaderQueueFakeDriver()
    {
        library_ = dlopen(QEL_ODBC_FAKE_PATH, RTLD_NOW);
        script_ = OdbcFakeDriverManager_script(QEL_ODBC_FAKE_PATH);
        if (script_ != nullptr) {
            OdbcFakeScript_reset(script_, "SQLite", "3.40.1");
        }
    }
    ~ReaderQueueFakeDriver()
    {
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }
    ReaderQueueFakeDriver(const ReaderQueueFakeDriver &) = delete;
    ReaderQueueFakeDriver &operator=(const ReaderQueueFakeDriver &) = delete;

    OdbcFakeScript *script() const { return script_; }
    int calls() const
    {
        int total = 0;
        for (int count : script_->calls) {
            total += count;
        }
        return total;
    }
    static const char *path() { return QEL_ODBC_FAKE_PATH; }

private:
    void *library_ = nullptr;
    OdbcFakeScript *script_ = nullptr;
};

#endif

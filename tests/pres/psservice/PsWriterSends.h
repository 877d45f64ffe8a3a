#ifndef QEL_TESTS_PRES_PSSERVICE_PSWRITERSENDS_H
#define QEL_TESTS_PRES_PSSERVICE_PSWRITERSENDS_H

#include <mutex>
#include <vector>

#include "commend/Commend.h"
#include "mig/Generator.h"

/*
 * Records what reaches the protocol writers' write operation of the services it is installed in, in place of the
 * real operations, which it puts back when it goes.
 */
struct PsWriterSends {
    struct Send {
        const COMMENDWriterService *service;
        REDASequenceNumber sn;
        REDASequenceNumber first;
        REDASequenceNumber second;
    };
    static std::vector<Send> &sends()
    {
        static std::vector<Send> recorded;
        return recorded;
    }
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    /* Sends so far; the protocol writers may be called from an event thread. */
    static size_t total()
    {
        std::lock_guard<std::mutex> guard(lock());
        return sends().size();
    }
    static QELBool &accept()
    {
        static QELBool value = QEL_TRUE;
        return value;
    }
    static QELBool record(COMMENDWriterService *self, REDASequenceNumber *snOut, const REDAWeakReference *,
                          const REDASequenceNumber *first, const REDASequenceNumber *second, MIGGeneratorSample *sample,
                          int32_t, void *, const void *, REDAWorker *)
    {
        std::lock_guard<std::mutex> guard(lock());
        sends().push_back({self, sample->writerSn, *first, *second});
        snOut->high = 0;
        snOut->low = 0;
        return accept();
    }
    explicit PsWriterSends(std::initializer_list<COMMENDWriterService *> services)
    {
        sends().clear();
        accept() = QEL_TRUE;
        for (COMMENDWriterService *s : services) {
            installed.push_back({s, s->write});
            s->write = record;
        }
    }
    ~PsWriterSends()
    {
        for (auto &i : installed) {
            i.first->write = i.second;
        }
    }
    size_t count(const COMMENDWriterService *service) const
    {
        std::lock_guard<std::mutex> guard(lock());
        size_t n = 0;
        for (const Send &s : sends()) {
            n += s.service == service ? 1 : 0;
        }
        return n;
    }
    std::vector<std::pair<COMMENDWriterService *, COMMENDWriterServiceWriteFcn>> installed;
};

#endif

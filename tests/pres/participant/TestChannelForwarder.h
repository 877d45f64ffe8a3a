#ifndef QEL_TESTS_PRES_PARTICIPANT_TESTCHANNELFORWARDER_H
#define QEL_TESTS_PRES_PARTICIPANT_TESTCHANNELFORWARDER_H

#include <string>
#include <vector>

#include "dds/qos/DataHolder.h"
#include "pres/participant/BuiltinChannelForwarder.h"
#include "pres/participant/SecurityChannel.h"

/*
 * A forwarder with the six operations whose samples are small heap records
 * {data holder, kind, copied-from}; it records each call as "<operation>
 * <type> <kind>" and keeps the last presentation data it was given. A
 * sample asked for as a token (kind -1) holds a shallow copy of the token it
 * is made from in front, as the remote participant record reads such a
 * sample; message kinds copy no token, as the user layer's do not.
 */
/* What a test's security channel hands back to the forwarder as its sample context: three distinct addresses. */
inline int g_testChannelContext[3];

struct TestChannelForwarder {
    PRESPsServiceBuiltinChannelForwarder parent;
    std::vector<std::string> calls;
    int liveSamples = 0;
    bool failCreate = false;
    const void *lastPresentation = nullptr;

    struct Sample {
        DDS_DataHolder_t holder;
        int32_t kind;
        const void *copiedFrom;
    };

    TestChannelForwarder()
    {
        parent.createSample = &create;
        parent.deleteSample = &destroy;
        parent.transformSampleFromPres = &fromPres;
        parent.returnSampleLoan = &returnLoan;
        parent.transformSampleToPres = &toPres;
        parent.returnPresSampleLoan = &returnPresLoan;
    }
    static TestChannelForwarder *of(PRESPsServiceBuiltinChannelForwarder *self) { return (TestChannelForwarder *)self; }
    void record(const char *operation, const char *typeName, int32_t kind)
    {
        calls.push_back(std::string(operation) + " " + typeName + " " + std::to_string(kind));
    }
    static void *create(PRESPsServiceBuiltinChannelForwarder *self, const char *typeName, int32_t kind,
                        const PRESPsServiceBuiltinChannelSampleSource *source)
    {
        TestChannelForwarder *forwarder = of(self);
        forwarder->record("create", typeName, kind);
        if (forwarder->failCreate) {
            return nullptr;
        }
        ++forwarder->liveSamples;
        Sample *sample = new Sample();
        sample->kind = kind;
        sample->copiedFrom = source->data;
        if (kind == PRES_SECURITY_CHANNEL_DATA_HOLDER_KIND && source->data != nullptr) {
            sample->holder = *(const DDS_DataHolder_t *)source->data;
        }
        return sample;
    }
    static void destroy(PRESPsServiceBuiltinChannelForwarder *self, const char *typeName, int32_t kind, const void *,
                        void *sample)
    {
        TestChannelForwarder *forwarder = of(self);
        forwarder->record("delete", typeName, kind);
        --forwarder->liveSamples;
        delete (Sample *)sample;
    }
    static QELBool fromPres(PRESPsServiceBuiltinChannelForwarder *self, const char *typeName, int32_t kind, int32_t,
                            void *, const void *presentation)
    {
        of(self)->record("fromPres", typeName, kind);
        of(self)->lastPresentation = presentation;
        return QEL_TRUE;
    }
    static QELBool returnLoan(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, void *)
    {
        return QEL_TRUE;
    }
    static QELBool toPres(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, const void *, void *,
                          const void *)
    {
        return QEL_TRUE;
    }
    static QELBool returnPresLoan(PRESPsServiceBuiltinChannelForwarder *, const char *, int32_t, const void *, void *)
    {
        return QEL_TRUE;
    }
};

#endif

#ifndef QEL_TESTS_COMMEND_SRWRITERWRITEFIXTURE_H
#define QEL_TESTS_COMMEND_SRWRITERWRITEFIXTURE_H

#include <string>

#include "SrWriterServiceFixture.h"

/*
 * A writer with live listeners and locator records of the test's making,
 * written through the operation table.
 */
class SrWriterWriteFixture : public SrWriterLocatorFixture {
protected:
    void SetUp() override
    {
        SrWriterLocatorFixture::SetUp();
        /* The fixture's writer has no activity listener; a writer without one is being destroyed. */
        modifyWriter([this](COMMENDSrLocalWriterRW *w) { w->activityListener = &activity; });
        payload.assign(64, 'x');
    }
    template <typename F>
    void modifyWriter(F f)
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(service->writerCursor[1], worker);
        ASSERT_TRUE(REDACursor_start(cursor, nullptr));
        ASSERT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &writer));
        COMMENDSrLocalWriterRW *w = (COMMENDSrLocalWriterRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
        ASSERT_NE(nullptr, w);
        f(w);
        REDACursor_finishReadWriteArea(cursor);
        REDACursor_finish(cursor);
    }
    /* A multicast locator record with one reader, ready to send in the writer's only encapsulation. */
    REDAWeakReference multicastLocator(uint32_t port, uint32_t readerId, int32_t sizeMax = 65000)
    {
        const REDAWeakReference d = destination(port, 239);
        Reader r = reader(readerId, 0, COMMEND_FILTER_INDEX_NONE, 1);
        REDAWeakReference record = REDA_WEAK_REFERENCE_INITIALIZER;
        EXPECT_TRUE(COMMENDSrWriterService_assertMulticastLocator(service, &record, &kWriterKey, &ro, &rw, &r.ro, &r.rw,
                                                                  &d, locators, worker));
        COMMENDSrWriterServiceLocatorKey key;
        memset(&key, 0, sizeof(key));
        key.writerObjectId = kWriter;
        key.destination = d;
        key.multicast = 1;
        EXPECT_TRUE(REDACursor_gotoKeyEqual(locators, nullptr, &key));
        COMMENDSrWriterServiceLocatorRW *l =
            (COMMENDSrWriterServiceLocatorRW *)REDACursor_modifyReadWriteArea(locators, nullptr);
        EXPECT_NE(nullptr, l);
        l->designatedEncapsulation = 1;
        l->designatedEncapsulationIndex = 0;
        l->destinationMessageSizeMax = sizeMax;
        REDACursor_finishReadWriteArea(locators);
        return d;
    }
    MIGGeneratorSample sampleAt(int64_t sn)
    {
        MIGGeneratorSample s;
        memset(&s, 0, sizeof(s));
        s.writerSn = REDASequenceNumber_fromInt64(sn);
        s.secondSn = s.writerSn;
        s.flags = MIG_RTPS_DATA_FLAG_D;
        s.data.pointer = &payload[0];
        s.data.length = (int32_t)payload.size();
        return s;
    }
    QELBool write(int64_t sn, REDASequenceNumber *firstUnacked = nullptr)
    {
        MIGGeneratorSample s = sampleAt(sn);
        pause();
        const QELBool ok = COMMENDSrWriterService_writeAt(&service->base, firstUnacked, &writer, nullptr, nullptr, &s,
                                                          &clock.now, nullptr, nullptr, worker);
        resume();
        return ok;
    }
    void configureWriter() override { encapsulation = {1}; }

    COMMENDWriterActivityListener activity = {};
    std::string payload;
};

#endif

#include <gtest/gtest.h>

#include <string.h>

#include "writer_history/WriterHistoryOdbc.h"

namespace {

WriterHistoryOdbcSample storedSample(char *parameters, char *stored, int32_t length)
{
    WriterHistoryOdbcSample sample;
    memset(&sample, 0, sizeof(sample));
    sample.parent.inlineQos = parameters;
    sample.parent.inlineQosLength = length;
    sample.oldProtocolParameters = stored;
    sample.oldProtocolParametersLength = length;
    sample.parent.flags = sample.oldFlags = 2;
    sample.signatureOffset = sample.oldSignatureOffset = 4;
    sample.bitmap = sample.oldBitmap = 8;
    return sample;
}

TEST(WriterHistoryOdbcReclaimableTest, ASampleIsChangedWhenAFieldOrItsParametersDifferFromTheStoredOnes)
{
    struct Case {
        const char *name;
        void (*change)(WriterHistoryOdbcSample *sample);
        bool changed;
    };
    const Case cases[] = {
        {"as stored", [](WriterHistoryOdbcSample *) {}, false},
        {"flags", [](WriterHistoryOdbcSample *s) { s->parent.flags = 3; }, true},
        {"signature offset", [](WriterHistoryOdbcSample *s) { s->signatureOffset = 0; }, true},
        {"bitmap", [](WriterHistoryOdbcSample *s) { s->bitmap = 0; }, true},
        {"one parameter octet", [](WriterHistoryOdbcSample *s) { s->parent.inlineQos[3] ^= 1; }, true},
        {"parameter length", [](WriterHistoryOdbcSample *s) { s->parent.inlineQosLength = 2; }, true},
        {"parameters gone", [](WriterHistoryOdbcSample *s) { s->parent.inlineQos = nullptr; }, true},
        {"no stored buffer, none now",
         [](WriterHistoryOdbcSample *s) {
             s->oldProtocolParameters = nullptr;
             s->parent.inlineQos = nullptr;
         },
         false},
        {"no stored buffer, one now", [](WriterHistoryOdbcSample *s) { s->oldProtocolParameters = nullptr; }, true},
        {"stored empty, empty now",
         [](WriterHistoryOdbcSample *s) {
             s->oldProtocolParametersLength = 0;
             s->parent.inlineQosLength = 0;
         },
         false},
        {"stored empty, some now", [](WriterHistoryOdbcSample *s) { s->oldProtocolParametersLength = 0; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char parameters[4] = {1, 2, 3, 4};
        char stored[4] = {1, 2, 3, 4};
        WriterHistoryOdbcSample sample = storedSample(parameters, stored, 4);
        c.change(&sample);
        EXPECT_EQ(c.changed, WriterHistoryOdbcPlugin_isSampleChanged(&sample) != QEL_FALSE);
    }
}

TEST(WriterHistoryOdbcReclaimableTest, ASampleStaysWhileAcknowledgementsOrKeepDurationArePending)
{
    WriterHistoryOdbc history;
    memset(&history, 0, sizeof(history));
    WriterHistoryOdbcSample sample;
    memset(&sample, 0, sizeof(sample));
    struct StateCase {
        uint8_t state, appAck, durAck;
        bool nonReclaimable, protocolUnacked;
    };
    /* From the row's state: protocol acknowledgement pending below 4, anything pending otherwise. */
    const StateCase states[] = {{1, 1, 1, true, true},  {3, 1, 1, true, true},  {4, 1, 1, false, false},
                                {4, 0, 1, true, false}, {4, 1, 0, true, false}, {5, 1, 1, false, false}};
    for (const StateCase &c : states) {
        SCOPED_TRACE(int(c.state) * 100 + c.appAck * 10 + c.durAck);
        sample.sampleState = c.state;
        sample.isAppAck = c.appAck;
        sample.isDurAck = c.durAck;
        EXPECT_EQ(c.nonReclaimable, WriterHistoryOdbcPlugin_isSampleNonReclaimable(&history, &sample, QEL_FALSE) != 0);
        EXPECT_EQ(c.protocolUnacked, WriterHistoryOdbcPlugin_isSampleNonReclaimable(&history, &sample, QEL_TRUE) != 0);
    }
    /* In memory, from the marks: the reclaim mark 10 and the keep-duration mark 20. */
    history.inMemoryState = QEL_TRUE;
    history.firstNonReclaimableSn = {0, 10};
    history.firstKeepDurationSn = {0, 20};
    struct MarkCase {
        QELBool keepDuration, withAck;
        uint32_t sn;
        bool nonReclaimable;
    };
    const MarkCase marks[] = {{0, 0, 9, false}, {0, 0, 10, true}, {1, 0, 15, false},
                              {1, 0, 20, true}, {1, 1, 15, true}, {1, 1, 9, false}};
    for (const MarkCase &c : marks) {
        SCOPED_TRACE(c.keepDuration * 1000 + c.withAck * 100 + c.sn);
        history.keepDurationEnabled = c.keepDuration;
        history.keepDurationWithAck = c.withAck;
        sample.parent.sn = {0, c.sn};
        EXPECT_EQ(c.nonReclaimable, WriterHistoryOdbcPlugin_isSampleNonReclaimable(&history, &sample, QEL_FALSE) != 0);
        EXPECT_EQ(c.nonReclaimable, WriterHistoryOdbcPlugin_isSnNonReclaimable(&history, &sample.parent.sn) != 0);
    }
}

} // namespace

#include <gtest/gtest.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/qos/DomainParticipantQos.h"

namespace {

TEST(ParticipantClock, FirstAvailableClockOfTheList)
{
    DDS_DomainParticipantGlobals globals{};
    QELClock *monotonic = reinterpret_cast<QELClock *>(0x1000);
    QELClock *system = reinterpret_cast<QELClock *>(0x2000);
    globals.monotonicClock = monotonic;
    globals.systemClock = system;
    struct Case {
        const char *list;
        QELClock *expected;
    };
    const Case cases[] = {
        {" monotonic , system ", monotonic},
        {"Monotonic", nullptr},
        {"realtime", system},
        {"unknown,,  system", system},
        {"", nullptr},
        {nullptr, nullptr},
        {"monotonicx,system", system},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DDS_DomainParticipant_select_clockI(&globals, c.list), c.expected) << (c.list ? c.list : "(null)");
    }
    /* A known name whose clock the globals lack moves on to the next. */
    globals.monotonicClock = nullptr;
    EXPECT_EQ(DDS_DomainParticipant_select_clockI(&globals, "monotonic, realtime"), system);
    EXPECT_EQ(DDS_DomainParticipant_select_clockI(&globals, "monotonic"), nullptr);
}

TEST(ParticipantClock, InternalClockFromThePropertyElseTheSystemClock)
{
    DDS_DomainParticipantGlobals globals{};
    QELClock *monotonic = reinterpret_cast<QELClock *>(0x1000);
    QELClock *system = reinterpret_cast<QELClock *>(0x2000);
    globals.monotonicClock = monotonic;
    globals.systemClock = system;
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    EXPECT_EQ(DDS_DomainParticipant_select_internal_clockI(&globals, &qos), system);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.clock.internal_clock", "monotonic", DDS_BOOLEAN_FALSE);
    EXPECT_EQ(DDS_DomainParticipant_select_internal_clockI(&globals, &qos), monotonic);
    DDS_PropertyQosPolicyHelper_assert_property(&qos.property, "dds.clock.internal_clock", "Monotonic",
                                                DDS_BOOLEAN_FALSE);
    EXPECT_EQ(DDS_DomainParticipant_select_internal_clockI(&globals, &qos), nullptr);
    DDS_DomainParticipantQos_finalize(&qos);
}

} // namespace

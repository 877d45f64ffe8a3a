#include <gtest/gtest.h>

#include "dds/factory/ExternalServices.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/SqlFilterGlue.h"

/*
 * The program links every layer beneath the tool; the layers above the
 * factory and the QoS policies (TypeCode, dynamic data, participant,
 * presentation, entities, SQL filter) reach them only through the service
 * tables they register. Here stand-ins of those layers register full tables:
 * every service the factory and QoS code can call must then be present, and
 * withdrawn again afterwards.
 */

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

int standInData;

#define STAND_IN_FUNCTION(RETURN, NAME, PARAMETERS) \
    services.NAME = [] PARAMETERS -> RETURN { return static_cast<RETURN>(0); };
#define STAND_IN_DATA(TYPE, NAME) services.NAME = reinterpret_cast<const TYPE *>(&standInData);

template <typename Table>
struct ServiceTableCase {
    const Table *(*get)(void);
    void (*registerTable)(const Table *);
    const char *(*firstMissing)(const Table *);
    Table full;
};

template <typename Table>
void expectRegistrationMakesEveryServicePresent(const char *tableName, const ServiceTableCase<Table> &table)
{
    SCOPED_TRACE(tableName);
    /* The layers' own tables go back in the end: later tests of this program make participants through them. */
    const Table *const registered = table.get();
    table.registerTable(nullptr);
    const char *missing = table.firstMissing(table.get());
    ASSERT_NE(nullptr, missing) << "nothing registered, yet every service reports present";

    ASSERT_EQ(nullptr, table.firstMissing(&table.full)) << "the stand-in table misses a service";
    table.registerTable(&table.full);
    EXPECT_EQ(&table.full, table.get());
    EXPECT_EQ(nullptr, table.firstMissing(table.get()));

    table.registerTable(nullptr);
    EXPECT_STREQ(missing, table.firstMissing(table.get()));
    table.registerTable(registered);
}

#define SERVICE_TABLE_CASE(TABLE, LIST)                                                         \
    [] {                                                                                        \
        ServiceTableCase<TABLE> table{TABLE##_get, TABLE##_register, TABLE##_firstMissing, {}}; \
        TABLE &services = table.full;                                                           \
        LIST(STAND_IN_FUNCTION, STAND_IN_DATA)                                                  \
        return table;                                                                           \
    }()

TEST(ServiceTables, EveryServiceOfTheFactoryAndQosIsPresentOnceItsLayerRegisters)
{
    expectRegistrationMakesEveryServicePresent("participant",
                                               SERVICE_TABLE_CASE(DDS_ParticipantServices, DDS_PARTICIPANT_SERVICES));
    expectRegistrationMakesEveryServicePresent("presentation",
                                               SERVICE_TABLE_CASE(PRESParticipantServices, PRES_PARTICIPANT_SERVICES));
    expectRegistrationMakesEveryServicePresent("sql filter",
                                               SERVICE_TABLE_CASE(DDS_SqlFilterServices, DDS_SQL_FILTER_SERVICES));
    expectRegistrationMakesEveryServicePresent("type code",
                                               SERVICE_TABLE_CASE(DDS_TypeCodeServices, DDS_TYPE_CODE_SERVICES));
    expectRegistrationMakesEveryServicePresent("dynamic data",
                                               SERVICE_TABLE_CASE(DDS_DynamicDataServices, DDS_DYNAMIC_DATA_SERVICES));
    expectRegistrationMakesEveryServicePresent("domain", SERVICE_TABLE_CASE(DDS_DomainServices, DDS_DOMAIN_SERVICES));
    expectRegistrationMakesEveryServicePresent("entity", SERVICE_TABLE_CASE(DDS_EntityServices, DDS_ENTITY_SERVICES));
}

/* A table with one service left out names it: a layer that forgets one is caught, not silently null. */
TEST(ServiceTables, AMissingServiceIsNamed)
{
    ServiceTableCase<DDS_EntityServices> table = SERVICE_TABLE_CASE(DDS_EntityServices, DDS_ENTITY_SERVICES);
    table.full.DDS_EntityHooks_topicCleanupI = nullptr;
    EXPECT_STREQ("DDS_EntityHooks_topicCleanupI", DDS_EntityServices_firstMissing(&table.full));
}

} // namespace

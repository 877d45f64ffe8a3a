#include "pres/common/PropertyQosPolicy.h"
#include "pres/psservice/PsServiceLoopbackFixture.h"
#include "support/OdbcTestDatabase.h"

namespace {

struct PsOdbcCase {
    const char *name;
    const char *dsn;
    bool restore;
};

/*
 * A keyless reader enabled through the service with its durable state in an ODBC data source (unixODBC over the
 * SQLite driver, the DSN file in a scratch folder): a reachable source gives the queue a connection and restore on;
 * an unknown one is logged, restore goes off, and the reader still enables.
 */
class PsServiceReaderOdbcEnableTest : public PsServiceLoopbackFixture,
                                      public ::testing::WithParamInterface<PsOdbcCase> {
protected:
    void SetUp() override
    {
        keyed = false;
        PsServiceLoopbackFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        /* The connections the subscriber's readers share: its creation made them. */
        ASSERT_NE(nullptr, groupArea()->odbcConnectionGroup);
        memset(&list, 0, sizeof(list));
        list.maximum = 4;
        list.entries = entries;
        list.stringArea = strings;
        list.stringCapacity = sizeof(strings);
        ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&list, "dds.data_reader.state.odbc.dsn", GetParam().dsn));
        ASSERT_TRUE(
            PRESPropertyQosPolicy_addStringProperty(&list, "dds.data_reader.state.odbc.driver", "libodbc.so.2"));
        readerProperties = &list;
    }
    PRESPsReaderGroup *groupArea()
    {
        return (PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity));
    }

    PRESPropertyQosPolicy list;
    PRESProperty entries[4];
    char strings[256];
};

} // namespace

TEST_P(PsServiceReaderOdbcEnableTest, TheReaderEnablesWithRestoreOnlyWhenTheSourceAnswers)
{
    PsServiceLogCapture log;
    reader = enabledReader();
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(1, reader->endpointEntity.state) << "enabled";
    ASSERT_NE(nullptr, reader->enabled.queue) << "a keyless reader keeps a plain queue";
    EXPECT_EQ(GetParam().restore ? QEL_TRUE : QEL_FALSE, reader->enabled.queue->property.restoreState);
    EXPECT_EQ(!GetParam().restore, log.contains("!create ODBC database connection")) << log.output();
}

namespace {

const PsOdbcCase kPsOdbcCases[] = {
    {"SqliteSource", OdbcTestDatabase::sqliteDsn, true},
    {"UnknownSource", "QelNoSuchSource", false},
};

INSTANTIATE_TEST_SUITE_P(Sources, PsServiceReaderOdbcEnableTest, ::testing::ValuesIn(kPsOdbcCases),
                         [](const ::testing::TestParamInfo<PsOdbcCase> &info) { return std::string(info.param.name); });

} // namespace

#ifndef QEL_TESTS_PRES_READERQUEUE_DURABLEREADERFIXTURE_H
#define QEL_TESTS_PRES_READERQUEUE_DURABLEREADERFIXTURE_H

#include <string.h>

#include <string>

#include "pres/readerqueue/OdbcDatabaseConnection.h"
#include "pres/readerqueue/VirtualReaderOdbc.h"
#include "pres/readerqueue/VirtualWriterFixture.h"
#include "support/OdbcTestDatabase.h"

/* A list whose one virtual reader keeps its state on a connection of a group of its own. */
struct DurableReader {
    PRESOdbcDatabaseConnectionGroup *group = nullptr;
    PRESOdbcDatabaseConnection *connection = nullptr;
    PRESReaderQueueVirtualWriterList *list = nullptr;
    PRESReaderQueueVirtualReader *reader = nullptr;

    DurableReader(const char *dsn, int32_t ackKind, QELBool restore, int32_t checkpointFrequency = 1,
                  int32_t orderKind = PRES_READER_QUEUE_DESTINATION_ORDER_BY_RECEPTION)
    {
        group = PRESOdbcDatabaseConnectionGroup_new();
        const char *user = strcmp(dsn, OdbcTestDatabase::postgresDsn) == 0 ? "postgres" : nullptr;
        connection =
            PRESOdbcDatabaseConnectionGroup_assertDatabaseConnection(group, dsn, user, nullptr, nullptr, nullptr);
        PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
        property.acknowledgmentKind = ackKind;
        list = PRESReaderQueueVirtualWriterList_new(&property, nullptr, nullptr);
        PRESReaderQueueVirtualReaderProperty readerProperty = PRES_READER_QUEUE_VIRTUAL_READER_PROPERTY_DEFAULT;
        readerProperty.restore = restore;
        readerProperty.checkpointFrequency = checkpointFrequency;
        readerProperty.destinationOrderKind = orderKind;
        MIGRtpsGuid guid = VirtualWriterFixture_guid(0x1C7u, 0x0102A0B0u);
        if (connection != nullptr && list != nullptr) {
            reader = PRESReaderQueueVirtualWriterList_assertVirtualReader(list, &guid, &readerProperty, connection);
        }
    }
    ~DurableReader()
    {
        PRESReaderQueueVirtualWriterList_delete(list);
        PRESOdbcDatabaseConnectionGroup_delete(group);
    }
    DurableReader(const DurableReader &) = delete;
    DurableReader &operator=(const DurableReader &) = delete;

    PRESReaderQueueVirtualWriter *writer(uint32_t id, QELBool persist = QEL_TRUE)
    {
        MIGRtpsGuid guid = VirtualWriterFixture_guid(id, 0xF00Du);
        return PRESReaderQueueVirtualWriterList_assertVirtualWriter(list, reader, nullptr, &guid, persist);
    }
    std::string stateTable() const { return list->odbc.stateTableName; }
};

#endif

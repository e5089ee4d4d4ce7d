// The size protocol of the members' output buffers.
#include <gtest/gtest.h>

#include "entry/OutputLength.h"

using Tarnel::Pkcs11::AnswerNeededLength;

TEST(OutputLength, NoBufferOrAShortOneGetsTheNeededLength)
{
    CK_BYTE buffer[8];
    struct Row {
        const char* name;
        const CK_BYTE* out;
        CK_ULONG given;
        bool answered;
        CK_RV rv;
        CK_ULONG length;
    } rows[] = {
        {"no buffer", nullptr, 0, true, CKR_OK, 6},
        {"no buffer, any length", nullptr, 100, true, CKR_OK, 6},
        {"one byte short", buffer, 5, true, CKR_BUFFER_TOO_SMALL, 6},
        {"just right", buffer, 6, false, CKR_GENERAL_ERROR, 6},
        {"larger", buffer, 8, false, CKR_GENERAL_ERROR, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CK_ULONG length = row.given;
        CK_RV rv = CKR_GENERAL_ERROR;
        EXPECT_EQ(AnswerNeededLength(row.out, &length, 6, rv), row.answered);
        EXPECT_EQ(rv, row.rv);
        EXPECT_EQ(length, row.length);
    }
}

// ExtensionList's search policies over one decoded list that holds an
// unregistered extension between two registered ones.
#include "national/certs/extension_list.h"

#include <gtest/gtest.h>

#include "asn1/sequence_of.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

// { keyUsage 03 02 01 06 }, { 1.2.3.4 critical, empty }, { subjectKeyIdentifier 04 01 AA }
constexpr char kListHex[] =
    "3026"
    "300B0603551D0F040403020106"
    "300A06032A03040101FF0400"
    "300B0603551D0E0404040201AA";

// Decodes one three-element list, then runs a table of searches by identifier, followed by
// searches by code and calls with a null out-pointer. The list is shared and the searches only
// read it, so each expected index is a position in the encoded order, counted from 0.
TEST(ExtensionList, SearchPoliciesOverOneList) {
    // Declared before the list, so it is destroyed after the list has let go of its elements.
    test::LiveObjectGuard live;
    test::Owned<asn1::ASN1SequenceOf> list;
    // The element type has to be set before decoding, which creates the elements from it.
    list->SetElementTypeOf(asn1::FactoryOf<UAExtension>(), 0);
    ASSERT_EQ(test::DecodeAll(list.get(), test::FromHex(kListHex)), QMK_OK);
    // The outer length 0x26 is 38 bytes, which is 13 + 12 + 13 for the three elements. The indexes
    // below rely on this count, so a mismatch ends the test here.
    ASSERT_EQ(list->ElementCount(), 3);

    struct Row {
        const char* what;
        ExtensionSearch search;
        const char* oid;
        uint32_t result;
        int32_t index;
    };
    const Row rows[] = {
        {"text finds a registered type", ExtensionSearch::kByText, "2.5.29.14", QMK_OK, 2},
        {"text finds an unregistered type", ExtensionSearch::kByText, "1.2.3.4", QMK_OK, 1},
        {"skipping passes over the unregistered one", ExtensionSearch::kRegisteredSkipUnregistered,
         "2.5.29.14", QMK_OK, 2},
        {"skipping never finds an unregistered type", ExtensionSearch::kRegisteredSkipUnregistered,
         "1.2.3.4", QMK_E_ABSENT, -1},
        {"stopping finds what comes before the unregistered one",
         ExtensionSearch::kRegisteredStopAtUnregistered, "2.5.29.15", QMK_OK, 0},
        {"stopping ends at the unregistered one", ExtensionSearch::kRegisteredStopAtUnregistered,
         "2.5.29.14", QMK_E_ABSENT, -1},
        {"a type that is not in the list", ExtensionSearch::kByText, "2.5.29.19", QMK_E_ABSENT, -1},
        {"no identifier", ExtensionSearch::kRegisteredSkipUnregistered, nullptr, QMK_E_INVALIDARG,
         -1},
    };
    for (const Row& row : rows) {
        // Reset for each row, so an index found by an earlier row cannot leak into a row that
        // expects -1.
        int32_t index = -1;
        EXPECT_EQ(ExtensionList::FindByOID(*list.get(), row.search, row.oid, &index), row.result)
            << row.what;
        EXPECT_EQ(index, row.index) << row.what;
    }

    // By code: the registry's identifier, then the same policy.
    int32_t index = -1;
    // The search ends at index 1, before it reaches the match at index 2.
    EXPECT_EQ(ExtensionList::FindByCode(*list.get(), ExtensionSearch::kRegisteredStopAtUnregistered,
                                        QMK_EXT_SUBJECT_KEY_ID, &index),
              QMK_E_ABSENT);
    EXPECT_EQ(ExtensionList::FindByCode(*list.get(), ExtensionSearch::kRegisteredSkipUnregistered,
                                        QMK_EXT_SUBJECT_KEY_ID, &index),
              QMK_OK);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(ExtensionList::FindByCode(*list.get(), ExtensionSearch::kByText, 0x1214, &index),
              QMK_E_INVALIDARG)
        << "a code without a registry row";

    // A null out-pointer is refused before any search, found or not.
    EXPECT_EQ(ExtensionList::GetByOID(*list.get(), ExtensionSearch::kByText, "2.5.29.19", nullptr),
              QMK_E_INVALIDARG);
    EXPECT_EQ(ExtensionList::GetByCode(*list.get(), ExtensionSearch::kByText,
                                       QMK_EXT_SUBJECT_KEY_ID, nullptr),
              QMK_E_INVALIDARG);
}

}  // namespace
}  // namespace qmk::national

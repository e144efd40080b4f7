// The time-stamp interfaces against their published slot tables, pinned at
// the first and last slot and at every group boundary.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/tsp.h"

namespace qmk::test {
namespace {

// Selected methods stand in for whole interfaces here: their hand-written slots are compared with
// the declared ones, and methods between two rows are covered only by the distance those rows fix.
// An added or dropped declaration shifts the next listed method and is caught there, while two
// unlisted neighbours could trade places unnoticed. The three base slots have no rows, but a
// change in their number would move every row that follows.
TEST(SlotTable, ITSPRequest) {
    // The group boundaries are 3-6, 7-10, 11-14, 15-16 and 17-24. HasReqPolicy at 7 and
    // RemoveReqPolicy at 10, for instance, leave exactly two slots between them.
    const SlotRow rows[] = {
        QMK_SLOT(ITSPRequest, GetHashAlgorithm, 3),
        QMK_SLOT(ITSPRequest, SetHashedMessage, 6),
        QMK_SLOT(ITSPRequest, HasReqPolicy, 7),
        QMK_SLOT(ITSPRequest, RemoveReqPolicy, 10),
        QMK_SLOT(ITSPRequest, HasNonce, 11),
        QMK_SLOT(ITSPRequest, RemoveNonce, 14),
        QMK_SLOT(ITSPRequest, GetCertReq, 15),
        QMK_SLOT(ITSPRequest, SetCertReq, 16),
        QMK_SLOT(ITSPRequest, GetExtensionCount, 17),
        QMK_SLOT(ITSPRequest, FindExtension, 20),
        QMK_SLOT(ITSPRequest, RemoveAllExtensions, 24),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, ITSPResponse) {
    // After the status slots at 3-4 come three groups of four: 5-8, 9-12 and 13-16. A method added
    // to one group would shift the first row of the next.
    const SlotRow rows[] = {
        QMK_SLOT(ITSPResponse, GetStatus, 3),
        QMK_SLOT(ITSPResponse, HasFailInfo, 5),
        QMK_SLOT(ITSPResponse, RemoveFailInfo, 8),
        QMK_SLOT(ITSPResponse, GetStatusStringCount, 9),
        QMK_SLOT(ITSPResponse, RemoveStatusStrings, 12),
        QMK_SLOT(ITSPResponse, HasTimeStampToken, 13),
        QMK_SLOT(ITSPResponse, RemoveTimeStampToken, 16),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, ITSPStampInfo) {
    // The TSA name takes three slots, 21-23, where accuracy and nonce take four each, at 13-16 and
    // 17-20. Extensions fill the eight slots from 24 to 31, as many as in ITSPRequest.
    const SlotRow rows[] = {
        QMK_SLOT(ITSPStampInfo, GetPolicy, 3),
        QMK_SLOT(ITSPStampInfo, GetHashAlgorithm, 5),
        QMK_SLOT(ITSPStampInfo, GetSerialNumber, 9),
        QMK_SLOT(ITSPStampInfo, GetGenTime, 11),
        QMK_SLOT(ITSPStampInfo, HasAccuracy, 13),
        QMK_SLOT(ITSPStampInfo, RemoveAccuracy, 16),
        QMK_SLOT(ITSPStampInfo, HasNonce, 17),
        QMK_SLOT(ITSPStampInfo, RemoveNonce, 20),
        QMK_SLOT(ITSPStampInfo, GetTSAName, 21),
        QMK_SLOT(ITSPStampInfo, RemoveTSAName, 23),
        QMK_SLOT(ITSPStampInfo, GetExtensionCount, 24),
        QMK_SLOT(ITSPStampInfo, RemoveAllExtensions, 31),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUATSPSignData) {
    // All six methods are listed, so any reordering among them fails. Encode and Decode are at 7
    // and 8 here, not at 3 and 4 as in IUATimeStamp.
    const SlotRow rows[] = {
        QMK_SLOT(IUATSPSignData, Sign, 3),      QMK_SLOT(IUATSPSignData, Verify, 4),
        QMK_SLOT(IUATSPSignData, GetSigner, 5), QMK_SLOT(IUATSPSignData, SetSigner, 6),
        QMK_SLOT(IUATSPSignData, Encode, 7),    QMK_SLOT(IUATSPSignData, Decode, 8),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUATimeStamp) {
    // From HasAccuracy to GetExtensionCount the slots are those of ITSPStampInfo plus 3, for
    // example 13 to 16 and 24 to 27. The extension block is longer, though: twelve slots, 27-38,
    // instead of eight.
    const SlotRow rows[] = {
        QMK_SLOT(IUATimeStamp, Encode, 3),
        QMK_SLOT(IUATimeStamp, Decode, 4),
        QMK_SLOT(IUATimeStamp, GetPolicy, 5),
        QMK_SLOT(IUATimeStamp, GetImprintHashKind, 7),
        QMK_SLOT(IUATimeStamp, SetImprintHash, 11),
        QMK_SLOT(IUATimeStamp, GetSerialNumber, 12),
        QMK_SLOT(IUATimeStamp, GetGenTime, 14),
        QMK_SLOT(IUATimeStamp, HasAccuracy, 16),
        QMK_SLOT(IUATimeStamp, HasNonce, 20),
        QMK_SLOT(IUATimeStamp, GetTSAName, 24),
        QMK_SLOT(IUATimeStamp, RemoveTSAName, 26),
        QMK_SLOT(IUATimeStamp, GetExtensionCount, 27),
        QMK_SLOT(IUATimeStamp, FindExtensionByCode, 31),
        QMK_SLOT(IUATimeStamp, AddExtension, 33),
        QMK_SLOT(IUATimeStamp, RemoveExtensionByCode, 36),
        QMK_SLOT(IUATimeStamp, RemoveAllExtensions, 38),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUATSPRequest) {
    // The extension block has the same spacing as in IUATimeStamp, counted from GetExtensionCount:
    // FindExtensionByCode is 4 further (18 to 22), AddExtension 6 (24) and RemoveAllExtensions 11
    // (29). The signature methods start directly after it at 30.
    const SlotRow rows[] = {
        QMK_SLOT(IUATSPRequest, GetImprintHashKind, 5),
        QMK_SLOT(IUATSPRequest, SetImprintHash, 9),
        QMK_SLOT(IUATSPRequest, GetNonce, 10),
        QMK_SLOT(IUATSPRequest, HasPolicy, 13),
        QMK_SLOT(IUATSPRequest, GetCertReq, 16),
        QMK_SLOT(IUATSPRequest, GetExtensionCount, 18),
        QMK_SLOT(IUATSPRequest, FindExtensionByCode, 22),
        QMK_SLOT(IUATSPRequest, AddExtension, 24),
        QMK_SLOT(IUATSPRequest, RemoveAllExtensions, 29),
        QMK_SLOT(IUATSPRequest, HasRequestSignature, 30),
        QMK_SLOT(IUATSPRequest, SignRequest, 32),
        QMK_SLOT(IUATSPRequest, GetRequestSigner, 34),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUATSPResponse) {
    // GetStatusStringCount at 7 directly follows SetStatus at 6, so there is no room for the four
    // fail-info slots that ITSPResponse has at 5-8. The string and token groups therefore start at
    // 7 and 11 instead of 9 and 13.
    const SlotRow rows[] = {
        QMK_SLOT(IUATSPResponse, Encode, 3),
        QMK_SLOT(IUATSPResponse, GetStatus, 5),
        QMK_SLOT(IUATSPResponse, SetStatus, 6),
        QMK_SLOT(IUATSPResponse, GetStatusStringCount, 7),
        QMK_SLOT(IUATSPResponse, RemoveStatusStrings, 10),
        QMK_SLOT(IUATSPResponse, HasTimeStampToken, 11),
        QMK_SLOT(IUATSPResponse, RemoveTimeStampToken, 14),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test

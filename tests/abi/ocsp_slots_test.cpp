// The OCSP interfaces against their published slot tables: every slot of
// each table, the extended interfaces through their most derived one.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/ocsp.h"

namespace qmk::test {
namespace {
// A caller built against a binary interface reaches a method by its position in the table, not by
// its name, so swapping two declarations in the header still compiles but sends existing callers
// to the wrong method. Pinning each name to a number turns such a reorder into a test failure.
TEST(SlotTable, IOCSPInnerReq) {
    // Numbers are zero-based and start at 3, since in a COM interface slots 0 to 2 belong to
    // QueryInterface, AddRef and Release of IUnknown. With 8-byte pointers, GetHashAlgorithm at
    // slot 3 sits 24 bytes into the table and SetHashAlgorithm at 32. From 3 to 10 the getters
    // take the odd slots and their setters the even slot that follows.
    const SlotRow rows[] = {
        QMK_SLOT(IOCSPInnerReq, GetHashAlgorithm, 3),
        QMK_SLOT(IOCSPInnerReq, SetHashAlgorithm, 4),
        QMK_SLOT(IOCSPInnerReq, GetIssuerNameHash, 5),
        QMK_SLOT(IOCSPInnerReq, SetIssuerNameHash, 6),
        QMK_SLOT(IOCSPInnerReq, GetIssuerKeyHash, 7),
        QMK_SLOT(IOCSPInnerReq, SetIssuerKeyHash, 8),
        QMK_SLOT(IOCSPInnerReq, GetSerialNumber, 9),
        QMK_SLOT(IOCSPInnerReq, SetSerialNumber, 10),
        QMK_SLOT(IOCSPInnerReq, GetExtensionCount, 11),
        QMK_SLOT(IOCSPInnerReq, GetExtension, 12),
        QMK_SLOT(IOCSPInnerReq, GetExtensionByOID, 13),
        QMK_SLOT(IOCSPInnerReq, FindExtension, 14),
        QMK_SLOT(IOCSPInnerReq, AddExtension, 15),
        QMK_SLOT(IOCSPInnerReq, InsertExtension, 16),
        QMK_SLOT(IOCSPInnerReq, RemoveExtension, 17),
        QMK_SLOT(IOCSPInnerReq, RemoveAllExtensions, 18),
    };
    // The array has no written size, so its length follows the rows and a new row needs no other
    // edit. A method without a row is not compared by name, so the list has to grow together with
    // the interface.
    ExpectSlots(rows);
}

// Covers slots 3 to 33 without a gap, 31 rows. The groups run in order: requestor name and request
// list up to 10, extensions 11 to 18, certificates 19 to 24, then encoding and signature 25 to 33.
// A method added in the middle would push down all that follow it; one inserted before
// GetCertificateCount, for example, would move that from 19 to 20.
TEST(SlotTable, IOCSPRequest) {
    // The eight extension methods carry the same names and numbers, 11 to 18, as in IOCSPInnerReq.
    // That is a coincidence of position, as both interfaces have eight methods ahead of the block,
    // so a change to one table does not imply a change to the other.
    const SlotRow rows[] = {
        QMK_SLOT(IOCSPRequest, GetRequestorName, 3),
        QMK_SLOT(IOCSPRequest, SetRequestorName, 4),
        QMK_SLOT(IOCSPRequest, GetRequestCount, 5),
        QMK_SLOT(IOCSPRequest, GetRequest, 6),
        QMK_SLOT(IOCSPRequest, AddRequest, 7),
        QMK_SLOT(IOCSPRequest, InsertRequest, 8),
        QMK_SLOT(IOCSPRequest, RemoveRequest, 9),
        QMK_SLOT(IOCSPRequest, RemoveAllRequests, 10),
        QMK_SLOT(IOCSPRequest, GetExtensionCount, 11),
        QMK_SLOT(IOCSPRequest, GetExtension, 12),
        QMK_SLOT(IOCSPRequest, GetExtensionByOID, 13),
        QMK_SLOT(IOCSPRequest, FindExtension, 14),
        QMK_SLOT(IOCSPRequest, AddExtension, 15),
        QMK_SLOT(IOCSPRequest, InsertExtension, 16),
        QMK_SLOT(IOCSPRequest, RemoveExtension, 17),
        QMK_SLOT(IOCSPRequest, RemoveAllExtensions, 18),
        QMK_SLOT(IOCSPRequest, GetCertificateCount, 19),
        QMK_SLOT(IOCSPRequest, GetCertificate, 20),
        QMK_SLOT(IOCSPRequest, AddCertificate, 21),
        QMK_SLOT(IOCSPRequest, InsertCertificate, 22),
        QMK_SLOT(IOCSPRequest, RemoveCertificate, 23),
        QMK_SLOT(IOCSPRequest, RemoveAllCertificates, 24),
        QMK_SLOT(IOCSPRequest, EncodeTBSRequest, 25),
        QMK_SLOT(IOCSPRequest, HasSignature, 26),
        QMK_SLOT(IOCSPRequest, RemoveSignature, 27),
        QMK_SLOT(IOCSPRequest, GetSignatureAlgorithm, 28),
        QMK_SLOT(IOCSPRequest, SetSignatureAlgorithm, 29),
        QMK_SLOT(IOCSPRequest, GetSignature, 30),
        QMK_SLOT(IOCSPRequest, GetSignatureBits, 31),
        QMK_SLOT(IOCSPRequest, SetSignature, 32),
        QMK_SLOT(IOCSPRequest, SetSignatureBits, 33),
    };
    // The interface is named in each row rather than passed here, so a block copied from another
    // test must have its first macro argument changed on each line.
    ExpectSlots(rows);
}

// Slots 3 to 10. HasResponseBytes at 5 stands between the status pair and the type pair, so the
// simple get/set alternation does not hold across the table, and numbers can't be worked out from
// a pairing rule.
TEST(SlotTable, IOCSPResponse) {
    // GetResponseAs and SetResponseFromType form the pair at 8 and 9 though their names differ in
    // shape; the getter still comes first.
    const SlotRow rows[] = {
        QMK_SLOT(IOCSPResponse, GetResponseStatus, 3),
        QMK_SLOT(IOCSPResponse, SetResponseStatus, 4),
        QMK_SLOT(IOCSPResponse, HasResponseBytes, 5),
        QMK_SLOT(IOCSPResponse, GetResponseType, 6),
        QMK_SLOT(IOCSPResponse, SetResponseType, 7),
        QMK_SLOT(IOCSPResponse, GetResponseAs, 8),
        QMK_SLOT(IOCSPResponse, SetResponseFromType, 9),
        QMK_SLOT(IOCSPResponse, RemoveResponseBytes, 10),
    };
    ExpectSlots(rows);
}

// Two get/set pairs fill slots 3 to 6, the Nonce20 pair ahead of the NonceBytes pair. Exchanging
// the pairs would leave the names intact and change all four positions.
TEST(SlotTable, IUAOCSPNonce) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPNonce, GetNonce20, 3),
        QMK_SLOT(IUAOCSPNonce, SetNonce20, 4),
        QMK_SLOT(IUAOCSPNonce, GetNonceBytes, 5),
        QMK_SLOT(IUAOCSPNonce, SetNonceBytes, 6),
    };
    ExpectSlots(rows);
}

// Slots 3 to 6, with the count first, then access by item, then the two methods that change the
// list. There is no row for removing a single OID; RemoveAll directly follows AddOID.
TEST(SlotTable, IUAOCSPAcceptResps) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPAcceptResps, GetCount, 3),
        QMK_SLOT(IUAOCSPAcceptResps, GetOID, 4),
        QMK_SLOT(IUAOCSPAcceptResps, AddOID, 5),
        QMK_SLOT(IUAOCSPAcceptResps, RemoveAll, 6),
    };
    ExpectSlots(rows);
}

// Three properties, each taking three consecutive slots in the order get, set, remove: URL at 3 to
// 5, number at 6 to 8, time at 9 to 11.
TEST(SlotTable, IUAOCSPCRLID) {
    // Rows are set two to a line here, so the slot order reads left to right and then down, and a
    // get/set/remove triple can break across lines.
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPCRLID, GetCrlUrl, 3),      QMK_SLOT(IUAOCSPCRLID, SetCrlUrl, 4),
        QMK_SLOT(IUAOCSPCRLID, RemoveCrlUrl, 5),   QMK_SLOT(IUAOCSPCRLID, GetCrlNum, 6),
        QMK_SLOT(IUAOCSPCRLID, SetCrlNum, 7),      QMK_SLOT(IUAOCSPCRLID, RemoveCrlNum, 8),
        QMK_SLOT(IUAOCSPCRLID, GetCrlTime, 9),     QMK_SLOT(IUAOCSPCRLID, SetCrlTime, 10),
        QMK_SLOT(IUAOCSPCRLID, RemoveCrlTime, 11),
    };
    ExpectSlots(rows);
}

// Only one get/set pair, at 3 and 4, so swapping the two declarations is the one reorder these
// rows can meet.
TEST(SlotTable, IUAOCSPStatusTime) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPStatusTime, GetTime, 3),
        QMK_SLOT(IUAOCSPStatusTime, SetTime, 4),
    };
    ExpectSlots(rows);
}

// Slots 3 to 28. GetHashKind stands alone at 3 with no setter, so from 4 to 13 getters fall on
// even slots and setters on odd ones, the reverse of the start of IOCSPInnerReq. Extensions follow
// at 14 to 25 and the CRL ID triple at 26 to 28.
TEST(SlotTable, IUAOCSPRequestEntry) {
    // The getters at 8 and 10 end in Hash64 while the setters at 9 and 11 end in HashSHA1, so
    // these rows must be copied from the declarations and not formed by replacing Get with Set.
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPRequestEntry, GetHashKind, 3),
        QMK_SLOT(IUAOCSPRequestEntry, GetIssuerNameHash32, 4),
        QMK_SLOT(IUAOCSPRequestEntry, SetIssuerNameHash32, 5),
        QMK_SLOT(IUAOCSPRequestEntry, GetIssuerKeyHash32, 6),
        QMK_SLOT(IUAOCSPRequestEntry, SetIssuerKeyHash32, 7),
        QMK_SLOT(IUAOCSPRequestEntry, GetIssuerNameHash64, 8),
        QMK_SLOT(IUAOCSPRequestEntry, SetIssuerNameHashSHA1, 9),
        QMK_SLOT(IUAOCSPRequestEntry, GetIssuerKeyHash64, 10),
        QMK_SLOT(IUAOCSPRequestEntry, SetIssuerKeyHashSHA1, 11),
        QMK_SLOT(IUAOCSPRequestEntry, GetSerialNumber, 12),
        QMK_SLOT(IUAOCSPRequestEntry, SetSerialNumber, 13),
        QMK_SLOT(IUAOCSPRequestEntry, GetExtensionCount, 14),
        QMK_SLOT(IUAOCSPRequestEntry, GetExtension, 15),
        QMK_SLOT(IUAOCSPRequestEntry, GetExtensionByCode, 16),
        QMK_SLOT(IUAOCSPRequestEntry, GetExtensionByOID, 17),
        QMK_SLOT(IUAOCSPRequestEntry, FindExtensionByCode, 18),
        QMK_SLOT(IUAOCSPRequestEntry, FindExtensionByOID, 19),
        QMK_SLOT(IUAOCSPRequestEntry, AddExtension, 20),
        QMK_SLOT(IUAOCSPRequestEntry, InsertExtension, 21),
        QMK_SLOT(IUAOCSPRequestEntry, RemoveExtension, 22),
        QMK_SLOT(IUAOCSPRequestEntry, RemoveExtensionByCode, 23),
        QMK_SLOT(IUAOCSPRequestEntry, RemoveExtensionByOID, 24),
        QMK_SLOT(IUAOCSPRequestEntry, RemoveAllExtensions, 25),
        QMK_SLOT(IUAOCSPRequestEntry, GetCrlID, 26),
        QMK_SLOT(IUAOCSPRequestEntry, SetCrlID, 27),
        QMK_SLOT(IUAOCSPRequestEntry, RemoveCrlID, 28),
    };
    // The twelve extension methods keep one relative order in the IUAOCSP tables that have them,
    // with the ByCode form just ahead of its ByOID form. Only the start differs: 14 here, 15 in
    // IUAOCSPRequestEx, 3 in IUAOCSPBasicResp and 29 in IUAOCSPResponseEC.
    ExpectSlots(rows);
}

// One unbroken run from 3 to 44, 42 rows, checked through this one interface name. If some of
// these methods come from a base interface, adding a method to that base shifts the derived ones
// too, and the later rows here would show it.
TEST(SlotTable, IUAOCSPRequestEx) {
    // The request methods are ordered differently from IOCSPRequest: there GetRequest precedes
    // AddRequest and InsertRequest, at 6, 7 and 8, while here the order is AddRequest 10,
    // InsertRequest 11, GetRequest 12. The certificate group also has no InsertCertificate row, so
    // neither block can be carried over with a fixed offset.
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPRequestEx, Encode, 3),
        QMK_SLOT(IUAOCSPRequestEx, Decode, 4),
        QMK_SLOT(IUAOCSPRequestEx, Sign, 5),
        QMK_SLOT(IUAOCSPRequestEx, Verify, 6),
        QMK_SLOT(IUAOCSPRequestEx, GetRequestorName, 7),
        QMK_SLOT(IUAOCSPRequestEx, SetRequestorName, 8),
        QMK_SLOT(IUAOCSPRequestEx, GetRequestCount, 9),
        QMK_SLOT(IUAOCSPRequestEx, AddRequest, 10),
        QMK_SLOT(IUAOCSPRequestEx, InsertRequest, 11),
        QMK_SLOT(IUAOCSPRequestEx, GetRequest, 12),
        QMK_SLOT(IUAOCSPRequestEx, RemoveRequest, 13),
        QMK_SLOT(IUAOCSPRequestEx, RemoveAllRequests, 14),
        QMK_SLOT(IUAOCSPRequestEx, GetExtensionCount, 15),
        QMK_SLOT(IUAOCSPRequestEx, GetExtension, 16),
        QMK_SLOT(IUAOCSPRequestEx, GetExtensionByCode, 17),
        QMK_SLOT(IUAOCSPRequestEx, GetExtensionByOID, 18),
        QMK_SLOT(IUAOCSPRequestEx, FindExtensionByCode, 19),
        QMK_SLOT(IUAOCSPRequestEx, FindExtensionByOID, 20),
        QMK_SLOT(IUAOCSPRequestEx, AddExtension, 21),
        QMK_SLOT(IUAOCSPRequestEx, InsertExtension, 22),
        QMK_SLOT(IUAOCSPRequestEx, RemoveExtension, 23),
        QMK_SLOT(IUAOCSPRequestEx, RemoveExtensionByCode, 24),
        QMK_SLOT(IUAOCSPRequestEx, RemoveExtensionByOID, 25),
        QMK_SLOT(IUAOCSPRequestEx, RemoveAllExtensions, 26),
        QMK_SLOT(IUAOCSPRequestEx, HasSignature, 27),
        QMK_SLOT(IUAOCSPRequestEx, RemoveSignature, 28),
        QMK_SLOT(IUAOCSPRequestEx, GetCertificateCount, 29),
        QMK_SLOT(IUAOCSPRequestEx, GetCertificate, 30),
        QMK_SLOT(IUAOCSPRequestEx, AddCertificate, 31),
        QMK_SLOT(IUAOCSPRequestEx, RemoveCertificate, 32),
        QMK_SLOT(IUAOCSPRequestEx, RemoveAllCertificates, 33),
        QMK_SLOT(IUAOCSPRequestEx, SignRSA, 34),
        QMK_SLOT(IUAOCSPRequestEx, VerifyRSA, 35),
        QMK_SLOT(IUAOCSPRequestEx, GetNonce, 36),
        QMK_SLOT(IUAOCSPRequestEx, SetNonce, 37),
        QMK_SLOT(IUAOCSPRequestEx, RemoveNonce, 38),
        QMK_SLOT(IUAOCSPRequestEx, GetAcceptableResponses, 39),
        QMK_SLOT(IUAOCSPRequestEx, SetAcceptableResponses, 40),
        QMK_SLOT(IUAOCSPRequestEx, RemoveAcceptableResponses, 41),
        QMK_SLOT(IUAOCSPRequestEx, GetStatusTime, 42),
        QMK_SLOT(IUAOCSPRequestEx, SetStatusTime, 43),
        QMK_SLOT(IUAOCSPRequestEx, RemoveStatusTime, 44),
    };
    // The table ends in three get/set/remove triples: nonce at 36 to 38, acceptable responses at
    // 39 to 41 and status time at 42 to 44.
    ExpectSlots(rows);
}

// The method names and numbers are the same as for IUAOCSPSingleResp, so the interface argument is
// all that tells the two sets of rows apart. Leaving the wrong one in would test the other
// interface twice.
TEST(SlotTable, IUAOCSPRevInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPRevInfo, Get, 3),
        QMK_SLOT(IUAOCSPRevInfo, Set, 4),
    };
    ExpectSlots(rows);
}

// Get and Set are short names that other interfaces share, which is why each row qualifies the
// method with its interface.
TEST(SlotTable, IUAOCSPSingleResp) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPSingleResp, Get, 3),
        QMK_SLOT(IUAOCSPSingleResp, Set, 4),
    };
    ExpectSlots(rows);
}

// Slots 3 to 39, 37 rows. Extensions come first, then encoding and signature settings at 15 to 19,
// responder and production time at 20 to 28, single responses at 29 to 31 and certificates at 32
// to 36.
TEST(SlotTable, IUAOCSPBasicResp) {
    // GetSignature, SetSignature and GetResponderID sit at 37 to 39, away from the signature group
    // at 16 and the responder group at 20. Moving them beside their relatives would look tidier in
    // the header but would renumber the methods after the new place.
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPBasicResp, GetExtensionCount, 3),
        QMK_SLOT(IUAOCSPBasicResp, GetExtension, 4),
        QMK_SLOT(IUAOCSPBasicResp, GetExtensionByCode, 5),
        QMK_SLOT(IUAOCSPBasicResp, GetExtensionByOID, 6),
        QMK_SLOT(IUAOCSPBasicResp, FindExtensionByCode, 7),
        QMK_SLOT(IUAOCSPBasicResp, FindExtensionByOID, 8),
        QMK_SLOT(IUAOCSPBasicResp, AddExtension, 9),
        QMK_SLOT(IUAOCSPBasicResp, InsertExtension, 10),
        QMK_SLOT(IUAOCSPBasicResp, RemoveExtension, 11),
        QMK_SLOT(IUAOCSPBasicResp, RemoveExtensionByCode, 12),
        QMK_SLOT(IUAOCSPBasicResp, RemoveExtensionByOID, 13),
        QMK_SLOT(IUAOCSPBasicResp, RemoveAllExtensions, 14),
        QMK_SLOT(IUAOCSPBasicResp, EncodeToBeSigned, 15),
        QMK_SLOT(IUAOCSPBasicResp, GetSignatureAlgorithm, 16),
        QMK_SLOT(IUAOCSPBasicResp, SetSignatureAlgorithm, 17),
        QMK_SLOT(IUAOCSPBasicResp, GetSignatureBits, 18),
        QMK_SLOT(IUAOCSPBasicResp, SetSignatureBits, 19),
        QMK_SLOT(IUAOCSPBasicResp, GetResponderIDType, 20),
        QMK_SLOT(IUAOCSPBasicResp, GetResponderName, 21),
        QMK_SLOT(IUAOCSPBasicResp, SetResponderName, 22),
        QMK_SLOT(IUAOCSPBasicResp, GetResponderKeyHash32, 23),
        QMK_SLOT(IUAOCSPBasicResp, SetResponderKeyHash32, 24),
        QMK_SLOT(IUAOCSPBasicResp, GetResponderKeyHash20, 25),
        QMK_SLOT(IUAOCSPBasicResp, SetResponderKeyHash20, 26),
        QMK_SLOT(IUAOCSPBasicResp, GetProducedAt, 27),
        QMK_SLOT(IUAOCSPBasicResp, SetProducedAt, 28),
        QMK_SLOT(IUAOCSPBasicResp, AddSingleResponse, 29),
        QMK_SLOT(IUAOCSPBasicResp, GetSingleResponseCount, 30),
        QMK_SLOT(IUAOCSPBasicResp, GetSingleResponse, 31),
        QMK_SLOT(IUAOCSPBasicResp, GetCertificateCount, 32),
        QMK_SLOT(IUAOCSPBasicResp, GetCertificate, 33),
        QMK_SLOT(IUAOCSPBasicResp, AddCertificate, 34),
        QMK_SLOT(IUAOCSPBasicResp, RemoveCertificate, 35),
        QMK_SLOT(IUAOCSPBasicResp, RemoveAllCertificates, 36),
        QMK_SLOT(IUAOCSPBasicResp, GetSignature, 37),
        QMK_SLOT(IUAOCSPBasicResp, SetSignature, 38),
        QMK_SLOT(IUAOCSPBasicResp, GetResponderID, 39),
    };
    // AddSingleResponse at 29 comes before the count at 30 and the getter at 31, unlike the
    // certificate group, where the count leads.
    ExpectSlots(rows);
}

// The longest table, 47 rows from 3 to 49. It opens with Encode, Decode, Sign and Verify at 3 to
// 6, the same four slots as IUAOCSPRequestEx, and ends with the ECDSA pair at 48 and 49, well
// apart from the RSA pair at 41 and 42.
TEST(SlotTable, IUAOCSPResponseEC) {
    // Responder and production time methods keep the order they have in IUAOCSPBasicResp but sit
    // five slots lower, so GetResponderIDType is 15 here and 20 there. Certificates sit eight
    // lower, 24 against 32, so no single offset converts one table to the other.
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPResponseEC, Encode, 3),
        QMK_SLOT(IUAOCSPResponseEC, Decode, 4),
        QMK_SLOT(IUAOCSPResponseEC, Sign, 5),
        QMK_SLOT(IUAOCSPResponseEC, Verify, 6),
        QMK_SLOT(IUAOCSPResponseEC, Init, 7),
        QMK_SLOT(IUAOCSPResponseEC, SetBasicResponse, 8),
        QMK_SLOT(IUAOCSPResponseEC, AddSingleResponse, 9),
        QMK_SLOT(IUAOCSPResponseEC, GetSingleResponseCount, 10),
        QMK_SLOT(IUAOCSPResponseEC, GetSingleResponse, 11),
        QMK_SLOT(IUAOCSPResponseEC, GetBasicResponse, 12),
        QMK_SLOT(IUAOCSPResponseEC, GetResponseStatus, 13),
        QMK_SLOT(IUAOCSPResponseEC, HasBasicResponse, 14),
        QMK_SLOT(IUAOCSPResponseEC, GetResponderIDType, 15),
        QMK_SLOT(IUAOCSPResponseEC, GetResponderName, 16),
        QMK_SLOT(IUAOCSPResponseEC, SetResponderName, 17),
        QMK_SLOT(IUAOCSPResponseEC, GetResponderKeyHash32, 18),
        QMK_SLOT(IUAOCSPResponseEC, SetResponderKeyHash32, 19),
        QMK_SLOT(IUAOCSPResponseEC, GetResponderKeyHash20, 20),
        QMK_SLOT(IUAOCSPResponseEC, SetResponderKeyHash20, 21),
        QMK_SLOT(IUAOCSPResponseEC, GetProducedAt, 22),
        QMK_SLOT(IUAOCSPResponseEC, SetProducedAt, 23),
        QMK_SLOT(IUAOCSPResponseEC, GetCertificateCount, 24),
        QMK_SLOT(IUAOCSPResponseEC, GetCertificate, 25),
        QMK_SLOT(IUAOCSPResponseEC, AddCertificate, 26),
        QMK_SLOT(IUAOCSPResponseEC, RemoveCertificate, 27),
        QMK_SLOT(IUAOCSPResponseEC, RemoveAllCertificates, 28),
        QMK_SLOT(IUAOCSPResponseEC, GetExtensionCount, 29),
        QMK_SLOT(IUAOCSPResponseEC, GetExtension, 30),
        QMK_SLOT(IUAOCSPResponseEC, GetExtensionByCode, 31),
        QMK_SLOT(IUAOCSPResponseEC, GetExtensionByOID, 32),
        QMK_SLOT(IUAOCSPResponseEC, FindExtensionByCode, 33),
        QMK_SLOT(IUAOCSPResponseEC, FindExtensionByOID, 34),
        QMK_SLOT(IUAOCSPResponseEC, AddExtension, 35),
        QMK_SLOT(IUAOCSPResponseEC, InsertExtension, 36),
        QMK_SLOT(IUAOCSPResponseEC, RemoveExtension, 37),
        QMK_SLOT(IUAOCSPResponseEC, RemoveExtensionByCode, 38),
        QMK_SLOT(IUAOCSPResponseEC, RemoveExtensionByOID, 39),
        QMK_SLOT(IUAOCSPResponseEC, RemoveAllExtensions, 40),
        QMK_SLOT(IUAOCSPResponseEC, SignRSA, 41),
        QMK_SLOT(IUAOCSPResponseEC, VerifyRSA, 42),
        QMK_SLOT(IUAOCSPResponseEC, GetSignatureKind, 43),
        QMK_SLOT(IUAOCSPResponseEC, GetNonce, 44),
        QMK_SLOT(IUAOCSPResponseEC, SetNonce, 45),
        QMK_SLOT(IUAOCSPResponseEC, RemoveNonce, 46),
        QMK_SLOT(IUAOCSPResponseEC, GetResponderID, 47),
        QMK_SLOT(IUAOCSPResponseEC, SignECDSA, 48),
        QMK_SLOT(IUAOCSPResponseEC, VerifyECDSA, 49),
    };
    // The final rows are the sensitive ones: a method added or removed anywhere earlier moves
    // SignECDSA and VerifyECDSA off 48 and 49, even when their own declarations are untouched.
    ExpectSlots(rows);
}


// Slots 3 to 32, 30 rows. The first seventeen, 3 to 19, match IUAOCSPBasicResp in name and number;
// the tables part at 20, where this one has GetStatus and the other GetResponderIDType.
TEST(SlotTable, IUAOCSPStatusRecord) {
    // Certificate and revocation info each take four slots in the order has, get, set, remove, at
    // 22 to 25 and 26 to 29. The status extension has no Has method, so its group is three long
    // and ends the table at 32.
    const SlotRow rows[] = {
        QMK_SLOT(IUAOCSPStatusRecord, GetExtensionCount, 3),
        QMK_SLOT(IUAOCSPStatusRecord, GetExtension, 4),
        QMK_SLOT(IUAOCSPStatusRecord, GetExtensionByCode, 5),
        QMK_SLOT(IUAOCSPStatusRecord, GetExtensionByOID, 6),
        QMK_SLOT(IUAOCSPStatusRecord, FindExtensionByCode, 7),
        QMK_SLOT(IUAOCSPStatusRecord, FindExtensionByOID, 8),
        QMK_SLOT(IUAOCSPStatusRecord, AddExtension, 9),
        QMK_SLOT(IUAOCSPStatusRecord, InsertExtension, 10),
        QMK_SLOT(IUAOCSPStatusRecord, RemoveExtension, 11),
        QMK_SLOT(IUAOCSPStatusRecord, RemoveExtensionByCode, 12),
        QMK_SLOT(IUAOCSPStatusRecord, RemoveExtensionByOID, 13),
        QMK_SLOT(IUAOCSPStatusRecord, RemoveAllExtensions, 14),
        QMK_SLOT(IUAOCSPStatusRecord, EncodeToBeSigned, 15),
        QMK_SLOT(IUAOCSPStatusRecord, GetSignatureAlgorithm, 16),
        QMK_SLOT(IUAOCSPStatusRecord, SetSignatureAlgorithm, 17),
        QMK_SLOT(IUAOCSPStatusRecord, GetSignatureBits, 18),
        QMK_SLOT(IUAOCSPStatusRecord, SetSignatureBits, 19),
        QMK_SLOT(IUAOCSPStatusRecord, GetStatus, 20),
        QMK_SLOT(IUAOCSPStatusRecord, SetStatus, 21),
        QMK_SLOT(IUAOCSPStatusRecord, HasCertificate, 22),
        QMK_SLOT(IUAOCSPStatusRecord, GetCertificate, 23),
        QMK_SLOT(IUAOCSPStatusRecord, SetCertificate, 24),
        QMK_SLOT(IUAOCSPStatusRecord, RemoveCertificate, 25),
        QMK_SLOT(IUAOCSPStatusRecord, HasRevocationInfo, 26),
        QMK_SLOT(IUAOCSPStatusRecord, GetRevocationInfo, 27),
        QMK_SLOT(IUAOCSPStatusRecord, SetRevocationInfo, 28),
        QMK_SLOT(IUAOCSPStatusRecord, RemoveRevocationInfo, 29),
        QMK_SLOT(IUAOCSPStatusRecord, GetStatusExtension, 30),
        QMK_SLOT(IUAOCSPStatusRecord, SetStatusExtension, 31),
        QMK_SLOT(IUAOCSPStatusRecord, RemoveStatusExtension, 32),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test

// The DVCS, CMP status and national form interfaces against their published
// slot tables.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/dvcs.h"
#include "qmk/national_forms.h"

namespace qmk::test {
namespace {

// Pins the vtable position of interface methods, so that a host calling by number keeps reaching
// the method it means. Each test fills a local array with rows of interface, method and expected
// slot, then hands the array to ExpectSlots. The tests share no state and can run in any order.
// Rows count from zero and rise by one without gaps inside a table, so a virtual method put in the
// middle of an interface moves the ones behind it and breaks their rows.
TEST(SlotTable, ICMPStatusInfo) {
    // The array length comes from the initializer, so a new method needs one more row here and no
    // other change in the test.
    const SlotRow rows[] = {
        QMK_SLOT(ICMPStatusInfo, GetStatus, 3),
        QMK_SLOT(ICMPStatusInfo, SetStatus, 4),
        QMK_SLOT(ICMPStatusInfo, GetFailInfo, 5),
        QMK_SLOT(ICMPStatusInfo, SetFailInfo, 6),
        QMK_SLOT(ICMPStatusInfo, RemoveFailInfo, 7),
    };
    ExpectSlots(rows);
}

// The eight methods from GetExtensionCount to RemoveAllExtensions come back in the same order in
// IDVCSCertInfo, 15 slots higher: 7 becomes 22 and 14 becomes 29. SetExtensionFactory follows them
// here but has no row there.
TEST(SlotTable, IDVCSRequestInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(IDVCSRequestInfo, GetService, 3),
        QMK_SLOT(IDVCSRequestInfo, SetService, 4),
        QMK_SLOT(IDVCSRequestInfo, GetRequestTime, 5),
        QMK_SLOT(IDVCSRequestInfo, SetRequestTime, 6),
        QMK_SLOT(IDVCSRequestInfo, GetExtensionCount, 7),
        QMK_SLOT(IDVCSRequestInfo, GetExtension, 8),
        QMK_SLOT(IDVCSRequestInfo, GetExtensionByOID, 9),
        QMK_SLOT(IDVCSRequestInfo, FindExtension, 10),
        QMK_SLOT(IDVCSRequestInfo, AddExtension, 11),
        QMK_SLOT(IDVCSRequestInfo, InsertExtension, 12),
        QMK_SLOT(IDVCSRequestInfo, RemoveExtension, 13),
        QMK_SLOT(IDVCSRequestInfo, RemoveAllExtensions, 14),
        QMK_SLOT(IDVCSRequestInfo, SetExtensionFactory, 15),
    };
    ExpectSlots(rows);
}

// GetType has no setter row beside it, so the message pair starts at 4. Counting in get and set
// pairs from 3 would put it one slot too far.
TEST(SlotTable, IDVCSData) {
    const SlotRow rows[] = {
        QMK_SLOT(IDVCSData, GetType, 3),
        QMK_SLOT(IDVCSData, GetMessage, 4),
        QMK_SLOT(IDVCSData, SetMessage, 5),
    };
    ExpectSlots(rows);
}

// GetData stands alone at 5, which puts the three transaction identifier methods at 6 to 8. A
// setter added next to GetData would push them to 7 to 9 and break hosts that already call by
// number.
TEST(SlotTable, IDVCSRequest) {
    const SlotRow rows[] = {
        QMK_SLOT(IDVCSRequest, GetRequestInformation, 3),
        QMK_SLOT(IDVCSRequest, SetRequestInformation, 4),
        QMK_SLOT(IDVCSRequest, GetData, 5),
        QMK_SLOT(IDVCSRequest, GetTransactionIdentifier, 6),
        QMK_SLOT(IDVCSRequest, SetTransactionIdentifier, 7),
        QMK_SLOT(IDVCSRequest, RemoveTransactionIdentifier, 8),
    };
    ExpectSlots(rows);
}

// Two plain pairs: the getters take the odd slots 3 and 5, and the setters follow at 4 and 6.
TEST(SlotTable, IDVCSDigestInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(IDVCSDigestInfo, GetDigestAlgorithm, 3),
        QMK_SLOT(IDVCSDigestInfo, SetDigestAlgorithm, 4),
        QMK_SLOT(IDVCSDigestInfo, GetDigest, 5),
        QMK_SLOT(IDVCSDigestInfo, SetDigest, 6),
    };
    ExpectSlots(rows);
}

// IDVCSTargetEtcChain uses the same two numbers for a different pair. A slot number has a meaning
// only together with its interface, and a call through the wrong table would still land on some
// method.
TEST(SlotTable, IDVCSCertEtcToken) {
    const SlotRow rows[] = {
        QMK_SLOT(IDVCSCertEtcToken, GetStatusInfo, 3),
        QMK_SLOT(IDVCSCertEtcToken, SetStatusInfo, 4),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IDVCSTargetEtcChain) {
    const SlotRow rows[] = {
        QMK_SLOT(IDVCSTargetEtcChain, GetTarget, 3),
        QMK_SLOT(IDVCSTargetEtcChain, SetTarget, 4),
    };
    ExpectSlots(rows);
}

// The rows run from 3 to 29, which makes 27 methods. The groups follow one another, so a change to
// an early group, such as the fail info methods at 13 to 15, shifts the certificate methods from
// 16 on and the extension methods from 22 on.
TEST(SlotTable, IDVCSCertInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(IDVCSCertInfo, GetRequestInformation, 3),
        QMK_SLOT(IDVCSCertInfo, SetRequestInformation, 4),
        QMK_SLOT(IDVCSCertInfo, GetMessageImprint, 5),
        QMK_SLOT(IDVCSCertInfo, SetMessageImprint, 6),
        QMK_SLOT(IDVCSCertInfo, GetSerialNumber, 7),
        QMK_SLOT(IDVCSCertInfo, SetSerialNumber, 8),
        QMK_SLOT(IDVCSCertInfo, GetResponseTime, 9),
        QMK_SLOT(IDVCSCertInfo, SetResponseTime, 10),
        QMK_SLOT(IDVCSCertInfo, GetStatus, 11),
        QMK_SLOT(IDVCSCertInfo, SetStatus, 12),
        QMK_SLOT(IDVCSCertInfo, GetFailInfo, 13),
        QMK_SLOT(IDVCSCertInfo, SetFailInfo, 14),
        QMK_SLOT(IDVCSCertInfo, RemoveFailInfo, 15),
        QMK_SLOT(IDVCSCertInfo, GetCertCount, 16),
        QMK_SLOT(IDVCSCertInfo, GetCert, 17),
        QMK_SLOT(IDVCSCertInfo, AddCert, 18),
        QMK_SLOT(IDVCSCertInfo, InsertCert, 19),
        QMK_SLOT(IDVCSCertInfo, RemoveCert, 20),
        QMK_SLOT(IDVCSCertInfo, RemoveAllCerts, 21),
        QMK_SLOT(IDVCSCertInfo, GetExtensionCount, 22),
        QMK_SLOT(IDVCSCertInfo, GetExtension, 23),
        QMK_SLOT(IDVCSCertInfo, GetExtensionByOID, 24),
        QMK_SLOT(IDVCSCertInfo, FindExtension, 25),
        QMK_SLOT(IDVCSCertInfo, AddExtension, 26),
        QMK_SLOT(IDVCSCertInfo, InsertExtension, 27),
        QMK_SLOT(IDVCSCertInfo, RemoveExtension, 28),
        QMK_SLOT(IDVCSCertInfo, RemoveAllExtensions, 29),
    };
    ExpectSlots(rows);
}

// The first five rows repeat the order and numbers of ICMPStatusInfo. The transaction identifier
// methods then start at 8, two slots later than in IDVCSRequest, so their numbers can't be carried
// over from one interface to the other.
TEST(SlotTable, IDVCSErrorNotice) {
    const SlotRow rows[] = {
        QMK_SLOT(IDVCSErrorNotice, GetStatus, 3),
        QMK_SLOT(IDVCSErrorNotice, SetStatus, 4),
        QMK_SLOT(IDVCSErrorNotice, GetFailInfo, 5),
        QMK_SLOT(IDVCSErrorNotice, SetFailInfo, 6),
        QMK_SLOT(IDVCSErrorNotice, RemoveFailInfo, 7),
        QMK_SLOT(IDVCSErrorNotice, GetTransactionIdentifier, 8),
        QMK_SLOT(IDVCSErrorNotice, SetTransactionIdentifier, 9),
        QMK_SLOT(IDVCSErrorNotice, RemoveTransactionIdentifier, 10),
    };
    ExpectSlots(rows);
}

// IsErrorNotice comes before both pairs, so the certificate pair begins at 4 and the error pair at
// 6.
TEST(SlotTable, IDVCSResponse) {
    const SlotRow rows[] = {
        QMK_SLOT(IDVCSResponse, IsErrorNotice, 3),
        QMK_SLOT(IDVCSResponse, GetCertInfo, 4),
        QMK_SLOT(IDVCSResponse, SetCertInfo, 5),
        QMK_SLOT(IDVCSResponse, GetErrorNotice, 6),
        QMK_SLOT(IDVCSResponse, SetErrorNotice, 7),
    };
    ExpectSlots(rows);
}

// The rows begin at 5 and not at 3. Extensions can be reached by index, by code and by OID, and
// each way has its own slot: removal, for example, takes 17, 18 and 19, with RemoveAllExtensions
// behind them at 20.
TEST(SlotTable, IUADVCSRequest) {
    const SlotRow rows[] = {
        QMK_SLOT(IUADVCSRequest, GetData, 5),
        QMK_SLOT(IUADVCSRequest, SetData, 6),
        QMK_SLOT(IUADVCSRequest, GetRequestTime, 7),
        QMK_SLOT(IUADVCSRequest, SetRequestTime, 8),
        QMK_SLOT(IUADVCSRequest, GetExtensionCount, 9),
        QMK_SLOT(IUADVCSRequest, GetExtension, 10),
        QMK_SLOT(IUADVCSRequest, GetExtensionByCode, 11),
        QMK_SLOT(IUADVCSRequest, GetExtensionByOID, 12),
        QMK_SLOT(IUADVCSRequest, FindExtensionByCode, 13),
        QMK_SLOT(IUADVCSRequest, FindExtensionByOID, 14),
        QMK_SLOT(IUADVCSRequest, AddExtension, 15),
        QMK_SLOT(IUADVCSRequest, InsertExtension, 16),
        QMK_SLOT(IUADVCSRequest, RemoveExtension, 17),
        QMK_SLOT(IUADVCSRequest, RemoveExtensionByCode, 18),
        QMK_SLOT(IUADVCSRequest, RemoveExtensionByOID, 19),
        QMK_SLOT(IUADVCSRequest, RemoveAllExtensions, 20),
    };
    ExpectSlots(rows);
}

// The twelve extension methods keep the order they have in IUADVCSRequest and sit 16 slots higher:
// GetExtensionCount moves from 9 to 25 and RemoveAllExtensions from 20 to 36. SetCertInfo at 8 has
// no getter row, so the request pair starts at 9.
TEST(SlotTable, IUADVCSResponse) {
    const SlotRow rows[] = {
        QMK_SLOT(IUADVCSResponse, IsError, 5),
        QMK_SLOT(IUADVCSResponse, GetError, 6),
        QMK_SLOT(IUADVCSResponse, SetError, 7),
        QMK_SLOT(IUADVCSResponse, SetCertInfo, 8),
        QMK_SLOT(IUADVCSResponse, GetRequest, 9),
        QMK_SLOT(IUADVCSResponse, SetRequest, 10),
        QMK_SLOT(IUADVCSResponse, GetMessageImprint, 11),
        QMK_SLOT(IUADVCSResponse, SetMessageImprint, 12),
        QMK_SLOT(IUADVCSResponse, GetSerialNumber, 13),
        QMK_SLOT(IUADVCSResponse, SetSerialNumber, 14),
        QMK_SLOT(IUADVCSResponse, GetResponseTime, 15),
        QMK_SLOT(IUADVCSResponse, SetResponseTime, 16),
        QMK_SLOT(IUADVCSResponse, GetStatus, 17),
        QMK_SLOT(IUADVCSResponse, SetStatus, 18),
        QMK_SLOT(IUADVCSResponse, GetStatusTokenCount, 19),
        QMK_SLOT(IUADVCSResponse, GetStatusToken, 20),
        QMK_SLOT(IUADVCSResponse, AddStatusToken, 21),
        QMK_SLOT(IUADVCSResponse, InsertStatusToken, 22),
        QMK_SLOT(IUADVCSResponse, RemoveStatusToken, 23),
        QMK_SLOT(IUADVCSResponse, RemoveAllStatusTokens, 24),
        QMK_SLOT(IUADVCSResponse, GetExtensionCount, 25),
        QMK_SLOT(IUADVCSResponse, GetExtension, 26),
        QMK_SLOT(IUADVCSResponse, GetExtensionByCode, 27),
        QMK_SLOT(IUADVCSResponse, GetExtensionByOID, 28),
        QMK_SLOT(IUADVCSResponse, FindExtensionByCode, 29),
        QMK_SLOT(IUADVCSResponse, FindExtensionByOID, 30),
        QMK_SLOT(IUADVCSResponse, AddExtension, 31),
        QMK_SLOT(IUADVCSResponse, InsertExtension, 32),
        QMK_SLOT(IUADVCSResponse, RemoveExtension, 33),
        QMK_SLOT(IUADVCSResponse, RemoveExtensionByCode, 34),
        QMK_SLOT(IUADVCSResponse, RemoveExtensionByOID, 35),
        QMK_SLOT(IUADVCSResponse, RemoveAllExtensions, 36),
    };
    ExpectSlots(rows);
}

// DeletingDestructor takes a numbered slot like the other methods, so a virtual method declared
// behind it would land at 7.
TEST(SlotTable, IUATypeEncodable) {
    const SlotRow rows[] = {
        QMK_SLOT(IUATypeEncodable, SetObject, 5),
        QMK_SLOT(IUATypeEncodable, DeletingDestructor, 6),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IUACertReqType) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACertReqType, GetValue, 3),
        QMK_SLOT(IUACertReqType, SetValue, 4),
    };
    ExpectSlots(rows);
}

// The setters are separate methods, one for each kind, and the slot is 5 plus the number in the
// name: SetObjectKind2 is at 5 + 2 = 7.
TEST(SlotTable, IUACMPMessage) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACMPMessage, GetKind, 3),
        QMK_SLOT(IUACMPMessage, GetObject, 4),
        QMK_SLOT(IUACMPMessage, SetObjectKind0, 5),
        QMK_SLOT(IUACMPMessage, SetObjectKind1, 6),
        QMK_SLOT(IUACMPMessage, SetObjectKind2, 7),
    };
    ExpectSlots(rows);
}

// The rows begin at 7. The two optional references take three slots each, so the methods for
// reference n start at 13 + 3n: for n = 1 the getter is at 16, the setter at 17 and the removal at
// 18. The reference and the two numbers before them have no removal row.
TEST(SlotTable, IUACertCSRequest) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACertCSRequest, GetCertificateRef, 7),
        QMK_SLOT(IUACertCSRequest, SetCertificateRef, 8),
        QMK_SLOT(IUACertCSRequest, GetFirstNumber, 9),
        QMK_SLOT(IUACertCSRequest, SetFirstNumber, 10),
        QMK_SLOT(IUACertCSRequest, GetSecondNumber, 11),
        QMK_SLOT(IUACertCSRequest, SetSecondNumber, 12),
        QMK_SLOT(IUACertCSRequest, GetOptionalRef0, 13),
        QMK_SLOT(IUACertCSRequest, SetOptionalRef0, 14),
        QMK_SLOT(IUACertCSRequest, RemoveOptionalRef0, 15),
        QMK_SLOT(IUACertCSRequest, GetOptionalRef1, 16),
        QMK_SLOT(IUACertCSRequest, SetOptionalRef1, 17),
        QMK_SLOT(IUACertCSRequest, RemoveOptionalRef1, 18),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test

/*
 * Turns a numeric class id into a new object through a constant table that pairs ids with creation
 * functions. At compile time the table is condensed into a byte index from id to row, so
 * CreateObject reaches an indexed id's row with a subtraction and an array read, while ids outside
 * the indexed range fall back to a walk over the rows. Both paths hand the row to CreateFromTable,
 * which decides the result code. The tables are constant data, so a lookup needs no lock and no
 * setup call.
 */
#include "frame/class_table.h"

#include <iterator>

#include "frame/object.h"
#include "national/certs/alt_name.h"
#include "national/certs/attribute.h"
#include "national/certs/basic_constraints.h"
#include "national/certs/cert_cs_request.h"
#include "national/certs/cert_policies.h"
#include "national/certs/cert_request.h"
#include "national/certs/certificate.h"
#include "national/certs/crl.h"
#include "national/certs/crl_distr_points.h"
#include "national/certs/crl_values.h"
#include "national/certs/ext_key_usage.h"
#include "national/certs/extension.h"
#include "national/certs/extension_request.h"
#include "national/certs/holders.h"
#include "national/certs/info_access.h"
#include "national/certs/key_id.h"
#include "national/certs/key_usage.h"
#include "national/certs/key_usage_period.h"
#include "national/certs/qc_statements.h"
#include "national/certs/subj_dir_attrs.h"
#include "national/cms/cades_refs.h"
#include "national/cms/cades_values.h"
#include "national/cms/content_info.h"
#include "national/cms/dvcs.h"
#include "national/cms/encrypted_data.h"
#include "national/cms/enveloped_data.h"
#include "national/cms/key_agree_recip_info.h"
#include "national/keystore/enc_priv_key.h"
#include "national/keystore/pfx.h"
#include "national/keystore/pfx_bags.h"
#include "national/keystore/private_key_info.h"
#include "national/cms/signed_data.h"
#include "national/cms/small_values.h"
#include "national/cms/signer_info.h"
#include "national/cms/sign_ext_info.h"
#include "national/cms/signing_cert.h"
#include "national/ocsp/basic_response.h"
#include "national/ocsp/request.h"
#include "national/ocsp/request_entry.h"
#include "national/ocsp/response.h"
#include "national/ocsp/values.h"
#include "national/params/dstu4145_params.h"
#include "national/params/ecdh_params.h"
#include "national/params/gost28147_params.h"
#include "national/params/gost34311_params.h"
#include "national/params/private_key.h"
#include "national/params/public_key.h"
#include "national/params/shared_info.h"
#include "national/params/signature.h"
#include "national/tsp/request.h"
#include "national/tsp/response.h"
#include "national/tsp/time_stamp.h"
#include "qmk/ids.h"

namespace qmk::frame {

namespace {

// One row per class id: the id and the class's creation function, null
// while the class is not built (CreateObject then answers 2 for the id and
// does not write `out`). Row order is the search order; no id occurs twice.
// 0x133A-0x133F are not assigned. UAPublicKeyID (0x1320, 0x1327) and
// UATimeStamp (0x1328, 0x1333) have two rows each.
constexpr ClassRow kRows[kClassCount] = {
    {QMK_CLSID_UAAltName, asn1::FactoryOf<national::UAAltName>()},
    {QMK_CLSID_UAAttribute, asn1::FactoryOf<national::UAAttribute>()},
    {QMK_CLSID_UAAuthorityKeyID, asn1::FactoryOf<national::UAAuthorityKeyID>()},
    {QMK_CLSID_UABasicConstraints, asn1::FactoryOf<national::UABasicConstraints>()},
    {QMK_CLSID_UACertCSRequest, asn1::FactoryOf<national::UACertCSRequest>()},
    {QMK_CLSID_UACertificate, asn1::FactoryOf<national::UACertificate>()},
    {QMK_CLSID_UACertPolicies, asn1::FactoryOf<national::UACertPolicies>()},
    {QMK_CLSID_UACertReqType, asn1::FactoryOf<national::UACertReqType>()},
    {QMK_CLSID_UACertRequest, asn1::FactoryOf<national::UACertRequest>()},
    {QMK_CLSID_UACMPMessage, &national::UACMPMessage::Create},
    {QMK_CLSID_UACRL, asn1::FactoryOf<national::UACRL>()},
    {QMK_CLSID_UACRLDistrPoints, asn1::FactoryOf<national::UACRLDistrPoints>()},
    {QMK_CLSID_UACRLNumber, asn1::FactoryOf<national::UACRLNumber>()},
    {QMK_CLSID_UACRLReasons, asn1::FactoryOf<national::UACRLReasons>()},
    {QMK_CLSID_UAContentInfo, asn1::FactoryOf<national::UAContentInfo>()},
    {QMK_CLSID_UADSTU4145Params, asn1::FactoryOf<national::UADSTU4145Params>()},
    {QMK_CLSID_UAECDHParams, asn1::FactoryOf<national::UAECDHParams>()},
    {QMK_CLSID_UAEncPrivKeyInfo, asn1::FactoryOf<national::UAEncPrivKeyInfo>()},
    {QMK_CLSID_UAEnvelopedData, asn1::FactoryOf<national::UAEnvelopedData>()},
    {QMK_CLSID_UAExtension, asn1::FactoryOf<national::UAExtension>()},
    {QMK_CLSID_UAExtKeyUsage, asn1::FactoryOf<national::UAExtKeyUsage>()},
    {QMK_CLSID_UAInvalidityDate, asn1::FactoryOf<national::UAInvalidityDate>()},
    {QMK_CLSID_UAIssuerAndSerial, asn1::FactoryOf<national::UAIssuerAndSerial>()},
    {QMK_CLSID_UAKeyUsage, asn1::FactoryOf<national::UAKeyUsage>()},
    {QMK_CLSID_UAKeyUsagePeriod, asn1::FactoryOf<national::UAKeyUsagePeriod>()},
    {QMK_CLSID_UAOCSPRequest, asn1::FactoryOf<national::UAOCSPRequest>()},
    {QMK_CLSID_UAOCSPResponse, asn1::FactoryOf<national::UAOCSPResponse>()},
    {QMK_CLSID_UAPrivateKey, asn1::FactoryOf<national::UAPrivateKey>()},
    {QMK_CLSID_UAPrivateKeyInfo, asn1::FactoryOf<national::UAPrivateKeyInfo>()},
    {QMK_CLSID_UAPRNGParams, asn1::FactoryOf<national::UAPRNGParams>()},
    {QMK_CLSID_UAPublicKey, asn1::FactoryOf<national::UAPublicKey>()},
    {QMK_CLSID_UAPublicKeyID, asn1::FactoryOf<national::UAPublicKeyID>()},
    {QMK_CLSID_UAQCStatements, asn1::FactoryOf<national::UAQCStatements>()},
    {QMK_CLSID_UARevoked, asn1::FactoryOf<national::UARevoked>()},
    {QMK_CLSID_UASignExtInfo, asn1::FactoryOf<national::UASignExtInfo>()},
    {QMK_CLSID_UASignedData, asn1::FactoryOf<national::UASignedData>()},
    {QMK_CLSID_UASimpleData, asn1::FactoryOf<national::UASimpleData>()},
    {QMK_CLSID_UASubjDirAttrs, asn1::FactoryOf<national::UASubjDirAttrs>()},
    {QMK_CLSID_UAPublicKeyID2, asn1::FactoryOf<national::UAPublicKeyID>()},
    {QMK_CLSID_UATimeStamp, asn1::FactoryOf<national::UATimeStamp>()},
    {QMK_CLSID_UATSPRequest, asn1::FactoryOf<national::UATSPRequest>()},
    {QMK_CLSID_UATSPResponse, asn1::FactoryOf<national::UATSPResponse>()},
    {QMK_CLSID_UASignature, asn1::FactoryOf<national::UASignature>()},
    {QMK_CLSID_UAPublicKeyX, asn1::FactoryOf<national::UAPublicKeyX>()},
    {QMK_CLSID_UAOCSPStatusTime, asn1::FactoryOf<national::UAOCSPStatusTime>()},
    {QMK_CLSID_UADVCSRequest, asn1::FactoryOf<national::UADVCSRequest>()},
    {QMK_CLSID_UADVCSResponse, asn1::FactoryOf<national::UADVCSResponse>()},
    {QMK_CLSID_UAExtensionRequest, asn1::FactoryOf<national::UAExtensionRequest>()},
    {QMK_CLSID_UAInfoAccess, asn1::FactoryOf<national::UAInfoAccess>()},
    {QMK_CLSID_UAOCSPRequestEntry, asn1::FactoryOf<national::UAOCSPRequestEntry>()},
    {QMK_CLSID_UATimeStamp2, asn1::FactoryOf<national::UATimeStamp>()},
    {QMK_CLSID_UAOCSPNonce, asn1::FactoryOf<national::UAOCSPNonce>()},
    {QMK_CLSID_UAOCSPCRLID, asn1::FactoryOf<national::UAOCSPCRLID>()},
    {QMK_CLSID_UASignerInfo, asn1::FactoryOf<national::UASignerInfo>()},
    {QMK_CLSID_UASigningCertV2, asn1::FactoryOf<national::UASigningCertV2>()},
    {QMK_CLSID_UAKeyAgreeRecipInfo, asn1::FactoryOf<national::UAKeyAgreeRecipInfo>()},
    {QMK_CLSID_UACRLOCSPRefs, asn1::FactoryOf<national::UACRLOCSPRefs>()},
    {QMK_CLSID_UATypeEncodable, &national::UATypeEncodable::Create},
    {QMK_CLSID_UASharedInfo, asn1::FactoryOf<national::UASharedInfo>()},
    {QMK_CLSID_UAEncryptedData, asn1::FactoryOf<national::UAEncryptedData>()},
    {QMK_CLSID_UASafeContents, asn1::FactoryOf<national::UASafeContents>()},
    {QMK_CLSID_UAPFX, asn1::FactoryOf<national::UAPFX>()},
    {QMK_CLSID_UAGOST28147SBox, asn1::FactoryOf<national::UAGOST28147SBox>()},
    {QMK_CLSID_UAGOST34311ParamsEx, asn1::FactoryOf<national::UAGOST34311ParamsEx>()},
    {QMK_CLSID_UAOCSPBasicResp, asn1::FactoryOf<national::UAOCSPBasicResp>()},
    {QMK_CLSID_UACompleteRevocationRefs, asn1::FactoryOf<national::UACompleteRevocationRefs>()},
    {QMK_CLSID_UARevocationValues, asn1::FactoryOf<national::UARevocationValues>()},
    {QMK_CLSID_UACompleteCertRefs, asn1::FactoryOf<national::UACompleteCertRefs>()},
    {QMK_CLSID_UACertValues, asn1::FactoryOf<national::UACertValues>()},
    {QMK_CLSID_UAGenericData, asn1::FactoryOf<national::UAGenericData>()},
};

// The row of each id of the national range 0x1301-0x134B (kNoRow for an
// id without one), worked out from the rows at compile time, so that
// CreateObject finds a row without walking the table. No id occurs twice,
// so the row found is the one the search in table order finds.
constexpr uint32_t kFirstIndexedId = 0x1301;
// Both ends are inclusive. A row with an id past this end, such as 0x134C, is still found, but by
// the walk in CreateObject instead of the index.
constexpr uint32_t kLastIndexedId = 0x134B;
// Marks a slot whose id has no row. It shares the byte with real row numbers, so it must stay
// above the highest of them.
constexpr uint8_t kNoRow = 0xFF;
// With 70 rows the highest row number is 69, so none can equal the marker 255 and each survives
// the narrowing to uint8_t in IndexRows.
static_assert(kClassCount < kNoRow);

// The array sits in a struct because a function cannot return a bare array, and IndexRows has to
// return it by value.
struct RowIndex {
    // One byte per id, at position id minus kFirstIndexedId: 0x134B - 0x1301 + 1 gives 75 slots,
    // the + 1 counting the last id itself.
    uint8_t row[kLastIndexedId - kFirstIndexedId + 1];
};

// Inverts kRows: the table maps row to id, the result maps id to row. For example, UAPublicKeyID's
// second id 0x1327 is in row 38, counted from 0, and lands in slot 0x1327 - 0x1301 = 38. The two
// numbers part after the unassigned ids, so a slot must not be used as a row number directly.
constexpr RowIndex IndexRows() {
    RowIndex index{};
    // The braces above leave zeros, and 0 is a valid row number. Without this fill the repeat
    // check below would take an untouched slot for an occupied one.
    for (uint8_t& row : index.row) row = kNoRow;
    for (size_t i = 0; i < kClassCount; ++i) {
        // The subtraction is unsigned, so an id below 0x1301 wraps to a huge value: 0x1300 gives
        // 0xFFFFFFFF. The single comparison that follows therefore rejects ids on both sides of
        // the range.
        const uint32_t slot = static_cast<uint32_t>(kRows[i].classId) - kFirstIndexedId;
        // A row outside the range is left out of the index without an error, because CreateObject
        // walks the table for such ids.
        if (slot >= std::size(index.row)) continue;
        // A repeated id would make the index disagree with the search.
        if (index.row[slot] != kNoRow) throw "class id repeated";
        index.row[slot] = static_cast<uint8_t>(i);
    }
    return index;
}

// Declaring this constexpr forces IndexRows to run during compilation. Reaching its throw is not
// allowed in a constant expression, so a repeated id within the range stops the build and nothing
// can be thrown at run time.
constexpr RowIndex kRowIndex = IndexRows();

}  // namespace

// The span views the static array and owns nothing, so it stays valid as long as the library is
// loaded. Its fixed extent carries the row count in the type and converts to the unsized span that
// CreateFromTable takes.
std::span<const ClassRow, kClassCount> ClassTable() {
    return kRows;
}

// Takes the rows as a parameter so that the same code serves the whole table and the single row
// CreateObject picks from the index. An empty span ends in the final return.
uint32_t CreateFromTable(std::span<const ClassRow> rows, int32_t classId, int32_t iid, void** out) {
    for (const ClassRow& row : rows) {
        if (row.classId != classId) continue;
        // This test has to come before CreateFromFactory, which answers a null creation function
        // differently: it sets a non-null out to null and returns QMK_E_NOVALUE. The return also
        // ends the search, so a later row with the same id is not tried.
        if (row.create == nullptr) return QMK_E_INVALIDARG;
        return CreateFromFactory(row.create, iid, out);
    }
    return QMK_E_INVALIDARG;
}

uint32_t CreateObject(int32_t classId, int32_t iid, void** out) {
    // Same wrapping arithmetic as in IndexRows, so negative ids are covered too: -1 becomes
    // 0xFFFFECFE, far above the last slot 74.
    const uint32_t slot = static_cast<uint32_t>(classId) - kFirstIndexedId;
    // Not being in the index does not mean an id is unknown here, since rows outside the range
    // were skipped when it was built. Only the walk can tell.
    if (slot >= std::size(kRowIndex.row)) return CreateFromTable(ClassTable(), classId, iid, out);
    const uint8_t row = kRowIndex.row[slot];
    // An id in the range without a row, such as 0x133A in slot 57, gets the code an unsuccessful
    // walk would return, and out is likewise left alone. The test must precede the use of row, as
    // 255 lies beyond the end of kRows.
    if (row == kNoRow) return QMK_E_INVALIDARG;
    // A one-row span keeps the handling of a null creation function in CreateFromTable. The id
    // comparison there succeeds at once, because the slot was filled from this very row.
    return CreateFromTable(std::span<const ClassRow>(&kRows[row], 1), classId, iid, out);
}

}  // namespace qmk::frame

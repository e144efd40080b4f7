// The object slots of the national classes whose own interface stands in
// front of a runtime or standard base: which ids QueryInterface answers and
// with which view, one count through every view, the creation function
// GetFactory reports, and Clone's refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "asn1/value.h"
#include "frame/ref.h"
#include "national/certs/attribute.h"
#include "national/certs/cert_cs_request.h"
#include "national/certs/cert_request.h"
#include "national/certs/certificate.h"
#include "national/certs/crl.h"
#include "national/certs/extension.h"
#include "national/certs/revoked.h"
#include "national/certs/subj_dir_attrs.h"
#include "national/cms/content_info.h"
#include "national/cms/dvcs.h"
#include "national/cms/encrypted_data.h"
#include "national/cms/enveloped_data.h"
#include "national/cms/key_agree_recip_info.h"
#include "national/cms/key_trans_recip_info.h"
#include "national/cms/sign_ext_info.h"
#include "national/cms/signed_data.h"
#include "national/cms/signer_info.h"
#include "national/cms/small_values.h"
#include "national/keystore/enc_priv_key.h"
#include "national/keystore/pfx.h"
#include "national/keystore/pfx_bags.h"
#include "national/keystore/private_key_info.h"
#include "national/ocsp/request.h"
#include "national/ocsp/request_entry.h"
#include "national/ocsp/response.h"
#include "national/params/pbe_params.h"
#include "national/tsp/request.h"
#include "national/tsp/response.h"
#include "national/tsp/sign_data.h"
#include "national/tsp/time_stamp.h"
#include "qmk/ids.h"
#include "support/asn1_test_util.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using asn1::FactoryOf;
using namespace qmk::national;

// Runs one table of classes through a shared set of interface ids and checks that the answers lead
// back to one reference-counted object. A row gives a class's creation function and the ids it
// must answer, and Probes merges the ids of the rows, so an id that belongs to one class also
// serves as a refusal check for classes that don't list it. The test makes one object per row,
// sorts each probed id into own, view or refused, and passes it to the matching helper. Afterwards
// it checks the factory and Clone through the object's ASN.1 view.
struct BesideRow {
    const char* name;
    QmkCreateFunction create;
    std::vector<int32_t> ids;  // answered with the class interface, as id 1 is
    int32_t baseIid = 0;       // answered with the standard base's interface
    bool typeEx = false;       // 276 answered as 275
    bool holder = false;       // 4215 answered with the key-context holder
};

// Rows fill the fields in declaration order and omitted trailing fields keep their defaults. A
// later field therefore needs the earlier ones written out: UAGenericData writes 0 for baseIid to
// reach typeEx, and UAKeyAgreeRecipInfo writes false for typeEx to reach holder. Each row needs at
// least one id, because the test calls ids.front().
const BesideRow kRows[] = {
    {"UAPBKDF2Params",
     FactoryOf<UAPBKDF2Params>(),
     {QMK_IID_IUAPBKDF2Params},
     QMK_IID_IPKCS5PBKDF2Params},
    {"UAPBES2Params",
     FactoryOf<UAPBES2Params>(),
     {QMK_IID_IUAPBES2Params},
     QMK_IID_IPKCS5PBES2Params},
    {"UAContentInfo",
     FactoryOf<UAContentInfo>(),
     {QMK_IID_IUAContentInfo},
     QMK_IID_ICMSContentInfo},
    {"UASignExtInfo", FactoryOf<UASignExtInfo>(), {QMK_IID_IUASignExtInfo}},
    {"UAKeyAgreeRecipInfo",
     FactoryOf<UAKeyAgreeRecipInfo>(),
     {QMK_IID_IUAKeyAgreeRecipInfo},
     QMK_IID_ICMSKeyAgreeRecipInfo,
     false,
     true},
    {"UAEncryptedData",
     FactoryOf<UAEncryptedData>(),
     {QMK_IID_IUAEncryptedData},
     QMK_IID_ICMSEncryptedData},
    {"UASimpleData", FactoryOf<UASimpleData>(), {QMK_IID_IUASimpleData}},
    {"UAGenericData", FactoryOf<UAGenericData>(), {QMK_IID_IUAGenericData}, 0, true},
    {"UADVCSRequest", FactoryOf<UADVCSRequest>(), {QMK_IID_IUADVCSRequest}, QMK_IID_IDVCSRequest},
    {"UADVCSResponse",
     FactoryOf<UADVCSResponse>(),
     {QMK_IID_IUADVCSResponse},
     QMK_IID_IDVCSResponse},
    {"UAKeyTransRecipInfo",
     FactoryOf<UAKeyTransRecipInfo>(),
     {QMK_IID_IUAKeyTransRecipInfo},
     QMK_IID_ICMSKeyTransRecipInfo},
    {"UARecipientInfo",
     FactoryOf<UARecipientInfo>(),
     {QMK_IID_IUARecipientInfo},
     QMK_IID_ICMSRecipientInfo},
    {"UAEnvelopedData",
     FactoryOf<UAEnvelopedData>(),
     {QMK_IID_IUAEnvelopedData},
     QMK_IID_ICMSEnvelopedData,
     true},
    {"UASignerInfo",
     FactoryOf<UASignerInfo>(),
     {QMK_IID_IUASignerInfoAlt, QMK_IID_IUASignerInfo, QMK_IID_IUASignerInfoEC},
     QMK_IID_ICMSSignerInfo},
    {"UASignedData",
     FactoryOf<UASignedData>(),
     {QMK_IID_IUASignedData, QMK_IID_IUASignedDataEx, QMK_IID_IUASignedDataEx2},
     QMK_IID_ICMSSignedData,
     true},
    {"UASafeBag", FactoryOf<UASafeBag>(), {QMK_IID_IUASafeBag}, QMK_IID_IPKCS12SafeBag},
    {"UASafeContents",
     FactoryOf<UASafeContents>(),
     {QMK_IID_IUASafeContents},
     QMK_IID_IPKCS12SafeContents},
    {"UAPrivateKeyInfo",
     FactoryOf<UAPrivateKeyInfo>(),
     {QMK_IID_IUAPrivateKeyInfo, QMK_IID_IUAPrivateKeyInfoEx, QMK_IID_IUAPrivateKeyInfoContainer,
      QMK_IID_IUAPrivateKeyInfoEC, QMK_IID_IUAPrivateKeyInfoCache},
     QMK_IID_IPKCS8PrivateKeyInfo,
     false,
     true},
    {"UAEncPrivKeyInfo", FactoryOf<UAEncPrivKeyInfo>(), {QMK_IID_IUAEncPrivKeyInfo}},
    {"UAPFX", FactoryOf<UAPFX>(), {QMK_IID_IUAPFX}, QMK_IID_IPKCS12PFX},
    {"UASubjDirAttrs",
     FactoryOf<UASubjDirAttrs>(),
     {QMK_IID_IUASubjDirAttrs, QMK_IID_IUASubjDirAttrsEx, QMK_IID_IUASubjDirAttrsCollection}},
    {"UACRL",
     FactoryOf<UACRL>(),
     {QMK_IID_IUACRL, QMK_IID_IUACRLEx, QMK_IID_IUACRLEC},
     QMK_IID_IX509CertificateList},
    {"UACertificate",
     FactoryOf<UACertificate>(),
     {QMK_IID_IUACertificate, QMK_IID_IUACertificateEx, QMK_IID_IUASignedType, QMK_IID_IUAType,
      QMK_IID_IUACertificateEC},
     QMK_IID_IX509Certificate},
    {"UACertCSRequest", FactoryOf<UACertCSRequest>(), {QMK_IID_IUACertCSRequest}},
    {"UAAttribute",
     FactoryOf<UAAttribute>(),
     {QMK_IID_IUAAttribute, QMK_IID_IUAAttributeEx},
     QMK_IID_IX509Attribute},
    {"UAExtension", FactoryOf<UAExtension>(), {QMK_IID_IUAExtension}, QMK_IID_IX509Extension},
    {"UACertRequest",
     FactoryOf<UACertRequest>(),
     {QMK_IID_IUACertRequest, QMK_IID_IUACertRequestEx, QMK_IID_IUACertRequestSignable,
      QMK_IID_IUACertRequestEC},
     QMK_IID_IPKCS10CertRequest},
    {"UARevoked",
     FactoryOf<UARevoked>(),
     {QMK_IID_IUARevoked, QMK_IID_IUARevokedEx},
     QMK_IID_IX509Revoked},
    {"UATSPSignData", FactoryOf<UATSPSignData>(), {QMK_IID_IUATSPSignData}},
    {"UATimeStamp", FactoryOf<UATimeStamp>(), {QMK_IID_IUATimeStamp}},
    {"UATSPRequest",
     FactoryOf<UATSPRequest>(),
     {QMK_IID_IUATSPRequest, QMK_IID_IUATSPRequestEx},
     QMK_IID_ITSPRequest},
    {"UATSPResponse", FactoryOf<UATSPResponse>(), {QMK_IID_IUATSPResponse}, QMK_IID_ITSPResponse},
    {"UAOCSPRequestEntry",
     FactoryOf<UAOCSPRequestEntry>(),
     {QMK_IID_IUAOCSPRequestEntry},
     QMK_IID_IOCSPInnerReq},
    {"UAOCSPRequest",
     FactoryOf<UAOCSPRequest>(),
     {QMK_IID_IUAOCSPRequest, QMK_IID_IUAOCSPRequestEx}},
    {"UAOCSPResponse",
     FactoryOf<UAOCSPResponse>(),
     {QMK_IID_IUAOCSPResponse, QMK_IID_IUAOCSPResponseEx, QMK_IID_IUAOCSPResponseEC}},
};

// Every id some row answers, and ids no row answers: each row is asked all.
std::set<int32_t> Probes() {
    // IQmkInterface and IASN1Type are expected from each row, while IASN1TypeEx and the holder id
    // depend on the row's flags. The last three are listed in no row, so they end in the refusal
    // branch for each class.
    std::set<int32_t> probes{QMK_IID_IQmkInterface,
                             QMK_IID_IASN1Type,
                             QMK_IID_IASN1TypeEx,
                             QMK_IID_IUACSPCtxHolder,
                             QMK_IID_IUATypeEncodable,
                             0,
                             0x7FFE};
    // The set drops duplicates, so an id shared by several rows is still asked once per object.
    for (const BesideRow& row : kRows) {
        probes.insert(row.ids.begin(), row.ids.end());
        if (row.baseIid != 0) probes.insert(row.baseIid);
    }
    return probes;
}

// The view `iid` of `object` and the id-1 pointer it leads back to; the
// view's AddRef and Release move the object's one count.
void ExpectViewOfSameObject(IQmkInterface* object, int32_t iid, const char* name) {
    Ref<IQmkInterface> view;
    // A failed ASSERT leaves only this helper; the caller goes on with the next id, and the
    // streamed name and id tell which one failed.
    ASSERT_EQ(view.Query(object, iid), QMK_OK) << name << " id " << iid;
    Ref<IQmkInterface> primary;
    // A view may sit at another address inside the object, so comparing it with object directly
    // would prove nothing. The id-1 pointer serves as the object's identity, and reaching it from
    // the view shows that both belong to the same object.
    ASSERT_EQ(primary.Query(view.Get(), QMK_IID_IQmkInterface), QMK_OK);
    EXPECT_EQ(primary.Get(), object) << name << " id " << iid;
    // The value of before already includes this extra reference. If the count stood at 3, before
    // is 4, the view's AddRef gives 5, its Release 4, and the object's Release 3, which is before
    // - 1. A view with a count of its own would break this sequence.
    const uint32_t before = object->AddRef();
    EXPECT_EQ(view->AddRef(), before + 1) << name << " id " << iid;
    EXPECT_EQ(view->Release(), before) << name << " id " << iid;
    EXPECT_EQ(object->Release(), before - 1) << name << " id " << iid;
}

TEST(BesideSlots, EachClassAnswersItsIdsThroughOneCount) {
    const std::set<int32_t> probes = Probes();
    // Declared ahead of the guard and so destroyed after it: the provider stays registered for the
    // guard's whole lifetime, and the objects of the loop are gone before either ends.
    RegisteredNationalProvider provider;  // a new certification request takes its S-box
    LiveObjectGuard live;
    for (const BesideRow& row : kRows) {
        SCOPED_TRACE(row.name);
        Ref<IQmkInterface> object;
        ASSERT_EQ(object.Create(row.create, QMK_IID_IQmkInterface), QMK_OK);
        // A null result pointer is refused even for an id that the object does answer.
        EXPECT_EQ(object->QueryInterface(QMK_IID_IQmkInterface, nullptr), QMK_E_INVALIDARG);
        for (int32_t iid : probes) {
            const bool own = iid == QMK_IID_IQmkInterface ||
                             std::find(row.ids.begin(), row.ids.end(), iid) != row.ids.end();
            // The test for 0 matters because 0 is itself a probe: without it, a row with no
            // standard base would be expected to answer id 0 instead of refusing it.
            const bool view = iid == QMK_IID_IASN1Type ||
                              (row.baseIid != 0 && iid == row.baseIid) ||
                              (row.typeEx && iid == QMK_IID_IASN1TypeEx) ||
                              (row.holder && iid == QMK_IID_IUACSPCtxHolder);
            if (own) {
                // Own ids are held to the stricter check, the same interface as id 1, while views
                // need only lead back to the same object.
                ExpectSameInterface(object.Get(), iid);
            } else if (view) {
                ExpectViewOfSameObject(object.Get(), iid, row.name);
            } else {
                ExpectNoInterfaces(object.Get(), {iid});
            }
        }
        // 275 and 276 give the one ASN.1 view.
        Ref<IASN1Type> type;
        // This reference is held to the end of the iteration, since the factory and Clone checks
        // below both go through it.
        ASSERT_EQ(type.Query(object.Get(), QMK_IID_IASN1Type), QMK_OK);
        if (row.typeEx) {
            Ref<IQmkInterface> typeEx;
            ASSERT_EQ(typeEx.Query(object.Get(), QMK_IID_IASN1TypeEx), QMK_OK);
            // The two pointers have different static types, so both are turned into void* to
            // compare the bare addresses.
            EXPECT_EQ(static_cast<void*>(typeEx.Get()), static_cast<void*>(type.Get()));
        }
        // The function reported through the ASN.1 view must be the very one this object was
        // created with.
        ExpectFactory(type.Get(), row.create);
        // One id of each sort, the primary, the ASN.1 view and the class's own, shows that the
        // refusal does not depend on the interface asked for.
        for (int32_t iid : {QMK_IID_IQmkInterface, QMK_IID_IASN1Type, row.ids.front()}) {
            ExpectCloneRefused(type.Get(), iid, QMK_E_NOTSUPPORTED);
        }
    }
}

}  // namespace
}  // namespace qmk::test

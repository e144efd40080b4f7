// Live objects called the way a host built from the published slot tables
// calls them: through the vtable by slot number, never by member name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "asn1/value.h"
#include "frame/object.h"
#include "national/certs/alt_name.h"
#include "national/certs/basic_constraints.h"
#include "national/certs/cert_policies.h"
#include "national/certs/crl.h"
#include "national/certs/crl_distr_points.h"
#include "national/certs/crl_values.h"
#include "national/certs/ext_key_usage.h"
#include "national/certs/extension.h"
#include "national/certs/extension_request.h"
#include "national/certs/info_access.h"
#include "national/certs/key_id.h"
#include "national/certs/key_usage.h"
#include "national/certs/revoked.h"
#include "national/cms/key_agree_recip_info.h"
#include "national/cms/key_trans_recip_info.h"
#include "national/params/cipher_params.h"
#include "national/params/dstu4145_params.h"
#include "national/params/ec_binary.h"
#include "national/params/ec_parameters.h"
#include "national/params/ec_private_key.h"
#include "national/params/ec_signature.h"
#include "national/params/ecdh_params.h"
#include "national/params/gost28147_params.h"
#include "national/params/pentanomial.h"
#include "national/params/private_key.h"
#include "national/params/public_key.h"
#include "national/params/rsa_keys.h"
#include "national/params/shared_info.h"
#include "national/params/signature.h"
#include "qmk/ids.h"
#include "qmk/national_crl.h"
#include "qmk/national_ext.h"
#include "qmk/national_ext_registry.h"
#include "qmk/national_keys.h"
#include "qmk/national_params.h"
#include "qmk/x509.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/attribute.h"
#include "structures/x509/attributes.h"
#include "structures/x509/atv.h"
#include "structures/x509/crl.h"
#include "structures/x509/extension.h"
#include "structures/x509/general_name.h"
#include "structures/x509/general_names.h"
#include "structures/x509/name.h"
#include "structures/x509/other_name.h"
#include "structures/x509/rdn.h"
#include "structures/x509/revoked.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

// Drives live objects through raw slot numbers and checks the status codes, the values read back
// and, in many tests, the DER bytes. Each test opens a LiveObjectGuard, creates its objects from
// class factories, directly or through Held, and gives every reference back before the guard goes
// out of scope. ExpectCountingSlots covers the three slots that the tables have in common, and
// HexBySlot reads an object's encoding through its ASN.1 interface. CallSlot is given only the
// return type and the arguments, so literals and casts must have the exact width and pointer type
// that the called slot takes.
constexpr int kAddRef = 0;
constexpr int kRelease = 1;
constexpr int kQueryInterface = 2;

// Slots 0-2 on an object that holds one reference: counts go up and down by
// one, QueryInterface for the object's own id hands back the same table, and
// an id it does not implement gives `unknownCode` and null.
void ExpectCountingSlots(void* object, int32_t iid, uint32_t unknownCode = QMK_E_NOINTERFACE) {
    // Both counting calls answer with the new count. The caller must come in with exactly one
    // reference, so the first AddRef gives 2; an object that is already shared would fail here.
    EXPECT_EQ(CallSlot<uint32_t>(object, kAddRef), 2u);
    EXPECT_EQ(CallSlot<uint32_t>(object, kAddRef), 3u);
    EXPECT_EQ(CallSlot<uint32_t>(object, kRelease), 2u);
    void* again = nullptr;
    // The count is 2 before this query and 3 after it, so the next Release answers 2. If the query
    // did not add a reference, that Release would answer 1 and the one after it would destroy the
    // caller's object.
    EXPECT_EQ(CallSlot<uint32_t>(object, kQueryInterface, iid, &again), QMK_OK);
    EXPECT_EQ(again, object);
    EXPECT_EQ(CallSlot<uint32_t>(object, kRelease), 2u);  // the query's reference
    EXPECT_EQ(CallSlot<uint32_t>(object, kRelease), 1u);  // the AddRef above
    // The start value is a non-null pattern that is never dereferenced. It makes the null check
    // below meaningful: the refused query has to write null itself and can't just leave the
    // variable alone.
    void* none = reinterpret_cast<void*>(1);
    // A refused query must not add a reference either. Callers go on to a Release that expects 0,
    // and a stray count would make it answer 1.
    EXPECT_EQ(CallSlot<uint32_t>(object, kQueryInterface, int32_t{0x7FFF}, &none), unknownCode);
    EXPECT_EQ(none, nullptr);
}

TEST(HostCall, X509AlgorithmBySlot) {
    // Declared before the objects, because locals are destroyed in reverse order and the guard has
    // to outlast them. Where a test uses Held, the guard is thus still there when the Held
    // destructors run their last Release.
    LiveObjectGuard guard;
    void* out = nullptr;
    ASSERT_EQ(CreateFromFactory(asn1::FactoryOf<structures::X509Algorithm>(),
                                QMK_IID_IX509Algorithm, &out),
              QMK_OK);
    // A cast from void* does no conversion, so it is valid only because the factory was asked for
    // exactly this interface. Both names then stand for one reference, and there is just one
    // Release at the end.
    auto* direct = static_cast<IX509Algorithm*>(out);
    ExpectCountingSlots(out, QMK_IID_IX509Algorithm);

    // Slot 4 SetAlgorithmOID, read back through slot 3 and the member.
    const char oid[] = "1.2.804.2.1.1.1.1.3.1.1";
    ASSERT_EQ(CallSlot<uint32_t>(out, 4, oid), QMK_OK);
    char bySlot[64] = {};
    // The size goes in as the room in the buffer and is then compared with the member's result as
    // an output. Each read therefore has its own variable, set afresh before the call.
    int32_t slotSize = sizeof bySlot;
    ASSERT_EQ(CallSlot<uint32_t>(out, 3, bySlot, &slotSize), QMK_OK);
    char byMember[64] = {};
    int32_t memberSize = sizeof byMember;
    ASSERT_EQ(direct->GetAlgorithmOID(byMember, &memberSize), QMK_OK);
    EXPECT_STREQ(bySlot, oid);
    EXPECT_STREQ(bySlot, byMember);
    EXPECT_EQ(slotSize, memberSize);

    // Slot 5 HasParameters agrees with the member.
    int32_t presentBySlot = -1, presentByMember = -2;
    // The two results start at different values, -1 and -2, so the comparison below can't succeed
    // if neither call writes its output.
    ASSERT_EQ(CallSlot<uint32_t>(out, 5, &presentBySlot), QMK_OK);
    ASSERT_EQ(direct->HasParameters(&presentByMember), QMK_OK);
    EXPECT_EQ(presentBySlot, presentByMember);
    // This gives up the only reference, so neither `out` nor `direct` may be used after it.
    EXPECT_EQ(CallSlot<uint32_t>(out, kRelease), 0u);
}

TEST(HostCall, BasicConstraintsBySlot) {
    LiveObjectGuard guard;
    void* out = nullptr;
    ASSERT_EQ(CreateFromFactory(asn1::FactoryOf<national::UABasicConstraints>(),
                                QMK_IID_IUABasicConstraints, &out),
              QMK_OK);
    auto* direct = static_cast<IUABasicConstraints*>(out);
    ExpectCountingSlots(out, QMK_IID_IUABasicConstraints);

    // Slot 6 SetPathLen without cA answers 1; slot 4 SetCA, then slot 6 again.
    EXPECT_EQ(CallSlot<uint32_t>(out, 6, int32_t{3}), QMK_E_SPECIAL);
    // The order matters: a path length is accepted only once cA is set. The refused call passed 3
    // and the accepted one passes 2, so the value read back shows which of them took effect.
    ASSERT_EQ(CallSlot<uint32_t>(out, 4, int32_t{1}), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(out, 6, int32_t{2}), QMK_OK);
    int32_t ca = 0, path = 0;
    ASSERT_EQ(CallSlot<uint32_t>(out, 3, &ca), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(out, 5, &path), QMK_OK);
    int32_t caMember = 0, pathMember = 0;
    ASSERT_EQ(direct->GetCA(&caMember), QMK_OK);
    ASSERT_EQ(direct->GetPathLen(&pathMember), QMK_OK);
    // The flag is checked for being nonzero and then against the member, so the test doesn't fix
    // the number that stands for true.
    EXPECT_NE(ca, 0);
    EXPECT_EQ(ca, caMember);
    EXPECT_EQ(path, 2);
    EXPECT_EQ(path, pathMember);
    // Slot 7 RemovePathLen: slot 5 then reports the length absent.
    ASSERT_EQ(CallSlot<uint32_t>(out, 7), QMK_OK);
    EXPECT_EQ(CallSlot<uint32_t>(out, 5, &path), QMK_E_ABSENT);
    EXPECT_EQ(CallSlot<uint32_t>(out, kRelease), 0u);
}

// One value goes in through slot 4 and is read back by two routes. Both outputs start at 0, so
// reading 5 shows that each getter wrote its result.
TEST(HostCall, CRLReasonsBySlot) {
    LiveObjectGuard guard;
    void* out = nullptr;
    ASSERT_EQ(
        CreateFromFactory(asn1::FactoryOf<national::UACRLReasons>(), QMK_IID_IUACRLReasons, &out),
        QMK_OK);
    auto* direct = static_cast<IUACRLReasons*>(out);
    ExpectCountingSlots(out, QMK_IID_IUACRLReasons);

    ASSERT_EQ(CallSlot<uint32_t>(out, 4, int32_t{5}), QMK_OK);  // SetReason
    int32_t bySlot = 0, byMember = 0;
    ASSERT_EQ(CallSlot<uint32_t>(out, 3, &bySlot), QMK_OK);  // GetReason
    ASSERT_EQ(direct->GetReason(&byMember), QMK_OK);
    EXPECT_EQ(bySlot, 5);
    EXPECT_EQ(byMember, 5);
    EXPECT_EQ(CallSlot<uint32_t>(out, kRelease), 0u);
}

// An object created by slot-free means and released through slot 1 at scope
// exit, where it must be the last reference.
class Held {
public:
    // GoogleTest's ASSERT macros return from the enclosing function and can't be used in a
    // constructor. The status is kept instead, and a test must check rc() before it uses get() or
    // As().
    Held(QmkCreateFunction create, int32_t iid) : rc_(CreateFromFactory(create, iid, &object_)) {}
    // A failed creation leaves null and there is nothing to release. Otherwise a test must already
    // have given back the extra references it took, or this Release answers more than 0. Held
    // objects go in reverse order of declaration, so a container declared after its element is
    // destroyed first and drops any reference to the element before the element is checked.
    ~Held() {
        if (object_ != nullptr) {
            EXPECT_EQ(CallSlot<uint32_t>(object_, kRelease), 0u);
        }
    }
    // A copy would hold the same pointer without a reference of its own, and the second destructor
    // would release an object that is already gone.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    uint32_t rc() const { return rc_; }
    void* get() const { return object_; }
    template <class I>
    I* As() const {
        return static_cast<I*>(object_);
    }

private:
    // Must stay declared before rc_. Members are initialized in declaration order, and the
    // initializer of rc_ creates the object and writes its address here; in the opposite order the
    // null initializer would run afterwards and wipe the pointer.
    void* object_ = nullptr;
    uint32_t rc_;
};

// The DER of `object` through the IASN1Type its slot 2 hands out for 275.
std::string HexBySlot(void* object) {
    void* type = nullptr;
    // A failed query returns a text that can't be mistaken for hex, so the comparison in the test
    // fails with a readable reason and no null pointer is used.
    if (CallSlot<uint32_t>(object, kQueryInterface, QMK_IID_IASN1Type, &type) != QMK_OK)
        return "no ASN.1 view";
    std::string hex = EncodeHex(static_cast<IASN1Type*>(type));
    // The query added a reference. It has to go before returning, because callers still expect
    // their own last Release to answer 0.
    CallSlot<uint32_t>(type, kRelease);
    return hex;
}

// One line of the class table. A class can have several rows with different ids, since the
// counting check compares pointers for the id under which the object was created.
struct ClassRow {
    const char* name;
    QmkCreateFunction create;
    int32_t iid;
    // What slot 2 answers for an id the class doesn't know. The classes differ in this, so the
    // code belongs to the row and not to the test.
    uint32_t unknownCode;
};

// The # operator makes the trace name out of the class argument, so the name always fits the
// factory beside it. The class is written without its namespace, which relies on the using
// directives in the test.
#define QMK_CLASS_ROW(Class, iid, unknown) \
    { #Class, asn1::FactoryOf < Class>(), iid, unknown }

// Every class of the published interface families, called on slots 0-2.
TEST(HostCall, CountingSlotsOfEveryFamily) {
    using namespace structures;
    using namespace national;
    // Most rows take k7. A few classes, such as X509RDN and UAECSignature, refuse an unknown id
    // with the invalid argument code and take k2.
    constexpr uint32_t k7 = QMK_E_NOINTERFACE, k2 = QMK_E_INVALIDARG;
    // UARevoked, UACRL, UAExtensionRequest and UACertPolicies appear twice, once for each
    // interface they can be created under. In the other direction, UAPublicKey and UAPublicKeyX
    // share one id, as do UAPublicKeyID and UAAuthorityKeyID, so the id alone doesn't tell the
    // class.
    const ClassRow rows[] = {
        QMK_CLASS_ROW(X509Name, QMK_IID_IX509Name, k7),
        QMK_CLASS_ROW(X509RDN, QMK_IID_IX509RDN, k2),
        QMK_CLASS_ROW(X509ATV, QMK_IID_IX509ATV, k2),
        QMK_CLASS_ROW(X509Attribute, QMK_IID_IX509Attribute, k7),
        QMK_CLASS_ROW(X509Attributes, QMK_IID_IX509Attributes, k7),
        QMK_CLASS_ROW(X509GeneralName, QMK_IID_IX509GeneralName, k7),
        QMK_CLASS_ROW(X509GeneralNames, QMK_IID_IX509GeneralNames, k7),
        QMK_CLASS_ROW(X509OtherName, QMK_IID_IX509OtherName, k7),
        QMK_CLASS_ROW(X509Extension, QMK_IID_IX509Extension, k7),
        QMK_CLASS_ROW(X509CertificateList, QMK_IID_IX509CertificateList, k7),
        QMK_CLASS_ROW(X509Revoked, QMK_IID_IX509Revoked, k7),
        QMK_CLASS_ROW(UARevoked, QMK_IID_IUARevoked, k7),
        QMK_CLASS_ROW(UARevoked, QMK_IID_IUARevokedEx, k7),
        QMK_CLASS_ROW(UACRL, QMK_IID_IUACRL, k7),
        QMK_CLASS_ROW(UACRL, QMK_IID_IUACRLEC, k7),
        QMK_CLASS_ROW(UAExtension, QMK_IID_IUAExtension, k7),
        QMK_CLASS_ROW(UAExtensionRequest, QMK_IID_IUAExtensionRequest, k7),
        QMK_CLASS_ROW(UAExtensionRequest, QMK_IID_IUAExtensionRequestEx, k7),
        QMK_CLASS_ROW(UAKeyUsage, QMK_IID_IUAKeyUsage, k7),
        QMK_CLASS_ROW(UAExtKeyUsage, QMK_IID_IUAExtKeyUsage, k7),
        QMK_CLASS_ROW(UAPublicKeyID, QMK_IID_IUAPublicKeyID, k7),
        QMK_CLASS_ROW(UAAuthorityKeyID, QMK_IID_IUAPublicKeyID, k7),
        QMK_CLASS_ROW(UAAltName, QMK_IID_IUAAltName, k7),
        QMK_CLASS_ROW(UACertPolicies, QMK_IID_IUACertPolicies, k7),
        QMK_CLASS_ROW(UACertPolicies, QMK_IID_IUACertPoliciesEx, k7),
        QMK_CLASS_ROW(UAPolicyInfo, QMK_IID_IUAPolicyInfo, k7),
        QMK_CLASS_ROW(UAPolicyQualifier, QMK_IID_IUAPolicyQualifier, k7),
        QMK_CLASS_ROW(UACRLDistrPoints, QMK_IID_IUACRLDistrPoints, k7),
        QMK_CLASS_ROW(UADistrPoint, QMK_IID_IUADistrPoint, k7),
        QMK_CLASS_ROW(UACRLNumber, QMK_IID_IUACRLNumber, k7),
        QMK_CLASS_ROW(UAInvalidityDate, QMK_IID_IUAInvalidityDate, k7),
        QMK_CLASS_ROW(UAInfoAccess, QMK_IID_IUAInfoAccess, k7),
        QMK_CLASS_ROW(UAAccDescr, QMK_IID_IUAAccDescr, k2),
        QMK_CLASS_ROW(UAPrivateKey, QMK_IID_IUAPrivateKey, k7),
        QMK_CLASS_ROW(UAPublicKey, QMK_IID_IUAPublicKey, k7),
        QMK_CLASS_ROW(UAPublicKeyX, QMK_IID_IUAPublicKey, k7),
        QMK_CLASS_ROW(UASignature, QMK_IID_IUASignature, k7),
        QMK_CLASS_ROW(UADSTU4145Params, QMK_IID_IUADSTU4145Params, k7),
        QMK_CLASS_ROW(UAECBinary, QMK_IID_IUAECBinary, k7),
        QMK_CLASS_ROW(UAPentanomial, QMK_IID_IUAPentanomial, k7),
        QMK_CLASS_ROW(UAECDHParams, QMK_IID_IUAECDHParams, k7),
        QMK_CLASS_ROW(UAKeyAgreeRecipInfo, QMK_IID_IUAKeyAgreeRecipInfo, k7),
        QMK_CLASS_ROW(UAKeyTransRecipInfo, QMK_IID_IUAKeyTransRecipInfo, k7),
        QMK_CLASS_ROW(UASharedInfo, QMK_IID_IUASharedInfo, k7),
        QMK_CLASS_ROW(UAGOST28147Parameters, QMK_IID_IUAGOST28147Parameters, k7),
        QMK_CLASS_ROW(UAGOST28147DEParams, QMK_IID_IUAGOST28147DEParams, k7),
        QMK_CLASS_ROW(UAGOST28147KDPParams, QMK_IID_IUAGOST28147KDPParams, k7),
        QMK_CLASS_ROW(UAGOST28147SBox, QMK_IID_IUAGOST28147SBox, k2),
        QMK_CLASS_ROW(UATDESCBCParams, QMK_IID_IUATDESCBCParams, k7),
        QMK_CLASS_ROW(UAAESCBCParams, QMK_IID_IUAAESCBCParams, k7),
        QMK_CLASS_ROW(UAECParameters, QMK_IID_IUAECParameters, k2),
        QMK_CLASS_ROW(UAECParametersEx, QMK_IID_IUAECParametersEx, k2),
        QMK_CLASS_ROW(UAECPrivateKey, QMK_IID_IUAECPrivateKey, k2),
        QMK_CLASS_ROW(UAECSignature, QMK_IID_IUAECSignature, k2),
        QMK_CLASS_ROW(UARSAPubKey, QMK_IID_IUARSAPubKey, k7),
        QMK_CLASS_ROW(UARSAPrivKeyStandard, QMK_IID_IUARSAPrivKeyStandard, k7),
        QMK_CLASS_ROW(UARSAPrivKeyCustom, QMK_IID_IUARSAPrivKeyCustom, k7),
        QMK_CLASS_ROW(UARSAPrivKey, QMK_IID_IUARSAPrivKey, k7),
    };
    for (const ClassRow& row : rows) {
        // All rows run through the same expectations, so a failure would not tell which class it
        // came from without this name in the output.
        SCOPED_TRACE(row.name);
        // A new guard for each turn of the loop covers one class only, and its scope ends before
        // the next row starts.
        LiveObjectGuard guard;
        void* out = nullptr;
        // A class that can't be created ends the whole test here, because the checks below need
        // the object. A failed EXPECT lets the remaining rows run.
        ASSERT_EQ(CreateFromFactory(row.create, row.iid, &out), QMK_OK);
        ExpectCountingSlots(out, row.iid, row.unknownCode);
        EXPECT_EQ(CallSlot<uint32_t>(out, kRelease), 0u);
    }
}

TEST(HostCall, X509NameRdnAtvBySlot) {
    LiveObjectGuard guard;
    {
        // The inner braces end the life of this name before the objects of the second part are
        // created.
        Held name(asn1::FactoryOf<structures::X509Name>(), QMK_IID_IX509Name);
        ASSERT_EQ(name.rc(), QMK_OK);
        // Slot 5 SetText, slot 3 GetText: size query, then the text.
        ASSERT_EQ(CallSlot<uint32_t>(name.get(), 5, u"CN=Test;O=Org"), QMK_OK);
        uint32_t size = 0;
        // A null buffer turns the call into a size query. The answer is in UTF-16 units, not
        // bytes, and it becomes the capacity for the real read.
        ASSERT_EQ(CallSlot<uint32_t>(name.get(), 3, static_cast<qmk_wchar_t*>(nullptr), &size),
                  QMK_OK);
        // The size covers more than the text, so the string ends in zero units. The later
        // comparison goes through c_str() to stop at the first of them.
        std::u16string text(size, u'\0');
        ASSERT_EQ(CallSlot<uint32_t>(name.get(), 3, text.data(), &size), QMK_OK);
        std::u16string byMember(size, u'\0');
        uint32_t memberSize = size;
        ASSERT_EQ(name.As<IX509Name>()->GetText(byMember.data(), &memberSize), QMK_OK);
        EXPECT_EQ(text, byMember);
        // Sorted by type text ("2.5.4.10" before "2.5.4.3"); the size is one
        // more than the text and its NUL need.
        EXPECT_EQ(std::u16string(text.c_str()), u"O=Org;CN=Test");
        // The text has 13 units: 5 for "O=Org", 1 for the separator and 7 for "CN=Test". With the
        // NUL that is 14, and the reported size is one more.
        EXPECT_EQ(size, 15u);
        // Slot 7 GetAttributeValue of commonName.
        qmk_wchar_t cn[QMK_EXT_TEXT_UNITS] = {};
        // The number picks among the values of the same type: 0 is the first commonName, and 1 is
        // absent because the name has only one. No capacity is passed, so the buffer needs the
        // full QMK_EXT_TEXT_UNITS.
        ASSERT_EQ(CallSlot<uint32_t>(name.get(), 7, "2.5.4.3", int32_t{0}, cn), QMK_OK);
        EXPECT_EQ(std::u16string(cn), u"Test");
        EXPECT_EQ(CallSlot<uint32_t>(name.get(), 7, "2.5.4.3", int32_t{1}, cn), QMK_E_ABSENT);
    }
    {
        Held atv(asn1::FactoryOf<structures::X509ATV>(), QMK_IID_IX509ATV);
        Held rdn(asn1::FactoryOf<structures::X509RDN>(), QMK_IID_IX509RDN);
        ASSERT_EQ(atv.rc(), QMK_OK);
        ASSERT_EQ(rdn.rc(), QMK_OK);
        // ATV slot 4 SetType, slot 3 GetType, slot 6 SetValue, slot 5 GetValue.
        ASSERT_EQ(CallSlot<uint32_t>(atv.get(), 4, "2.5.4.3"), QMK_OK);
        char type[32] = {};
        int32_t typeSize = sizeof type;
        ASSERT_EQ(CallSlot<uint32_t>(atv.get(), 3, type, &typeSize), QMK_OK);
        EXPECT_STREQ(type, "2.5.4.3");
        int32_t count = 0;
        // The ATV already has a type but no value yet, which is its own status and different from
        // an invalid argument.
        EXPECT_EQ(CallSlot<uint32_t>(atv.get(), 5, static_cast<qmk_wchar_t*>(nullptr), &count),
                  QMK_E_NOVALUE);
        EXPECT_EQ(CallSlot<uint32_t>(atv.get(), 6, u"abc", int32_t{9}), QMK_E_INVALIDARG);
        ASSERT_EQ(CallSlot<uint32_t>(atv.get(), 6, u"abc", QMK_ATV_KIND_UTF8), QMK_OK);
        qmk_wchar_t value[8] = {};
        // Set again because the same variable went through the refused query above. It now gives
        // the room in `value`, and comes back as 4: three letters and the NUL.
        count = 8;
        ASSERT_EQ(CallSlot<uint32_t>(atv.get(), 5, value, &count), QMK_OK);
        EXPECT_EQ(count, 4);
        EXPECT_EQ(std::u16string(value), u"abc");
        // The outer length 0A is 10: five bytes for the type, 06 03 55 04 03, and five for the
        // value, where 0C marks a UTF8String of three bytes.
        EXPECT_EQ(HexBySlot(atv.get()),
                  "300A0603550403"
                  "0C03616263");
        // RDN slot 5 AddATV shares the ATV; slot 4 hands back the same table.
        ASSERT_EQ(CallSlot<uint32_t>(rdn.get(), 5, atv.As<IQmkInterface>()), QMK_OK);
        int32_t atvs = 0;
        ASSERT_EQ(CallSlot<uint32_t>(rdn.get(), 3, &atvs), QMK_OK);
        EXPECT_EQ(atvs, 1);
        IX509ATV* first = nullptr;
        ASSERT_EQ(CallSlot<uint32_t>(rdn.get(), 4, int32_t{0}, &first), QMK_OK);
        // The same address shows that the RDN keeps the object itself and no copy. The getter
        // added a reference for the caller, so the Release below is needed for the later count of
        // 0.
        EXPECT_EQ(static_cast<void*>(first), atv.get());
        CallSlot<uint32_t>(first, kRelease);
        EXPECT_EQ(CallSlot<uint32_t>(rdn.get(), 4, int32_t{1}, &first), QMK_E_INVALIDARG);
        // The SET header 31 0C wraps the 12 bytes of the ATV checked above, unchanged.
        EXPECT_EQ(HexBySlot(rdn.get()), "310C300A06035504030C03616263");
        // A foreign object empties the RDN and gives 2.
        EXPECT_EQ(CallSlot<uint32_t>(rdn.get(), 5, rdn.As<IQmkInterface>()), QMK_E_INVALIDARG);
        ASSERT_EQ(CallSlot<uint32_t>(rdn.get(), 3, &atvs), QMK_OK);
        EXPECT_EQ(atvs, 0);
    }
}

TEST(HostCall, X509AttributesBySlot) {
    LiveObjectGuard guard;
    Held attribute(asn1::FactoryOf<structures::X509Attribute>(), QMK_IID_IX509Attribute);
    Held list(asn1::FactoryOf<structures::X509Attributes>(), QMK_IID_IX509Attributes);
    ASSERT_EQ(attribute.rc(), QMK_OK);
    ASSERT_EQ(list.rc(), QMK_OK);
    const char oid[] = "1.2.840.113549.1.9.3";
    ASSERT_EQ(CallSlot<uint32_t>(attribute.get(), 4, oid), QMK_OK);
    char type[32] = {};
    int32_t typeSize = sizeof type;
    ASSERT_EQ(CallSlot<uint32_t>(attribute.get(), 3, type, &typeSize), QMK_OK);
    EXPECT_STREQ(type, oid);
    // A complete DER element, the ASN.1 NULL with tag 05 and length 0. The slot takes encoded
    // bytes, so tag and length must be part of them.
    const uint8_t null[] = {0x05, 0x00};
    ASSERT_EQ(CallSlot<uint32_t>(attribute.get(), 11, null, uint32_t{2}),
              QMK_OK);  // AddEncodedValue
    int32_t values = 0;
    ASSERT_EQ(CallSlot<uint32_t>(attribute.get(), 5, &values), QMK_OK);
    EXPECT_EQ(values, 1);
    // The outer length 0F is 15: 11 bytes for the OID element and 4 for the SET, 31 02, that holds
    // the two NULL bytes.
    EXPECT_EQ(HexBySlot(attribute.get()),
              "300F06092A864886F70D010903310205"
              "00");

    ASSERT_EQ(CallSlot<uint32_t>(list.get(), 6, attribute.As<IQmkInterface>()), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(CallSlot<uint32_t>(list.get(), 3, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    IX509Attribute* found = nullptr;
    // The number counts the attributes with this OID, not positions in the list, and it wraps
    // around: with one match, 3 modulo 1 is 0, so the first is returned.
    ASSERT_EQ(CallSlot<uint32_t>(list.get(), 5, oid, int32_t{3}, &found), QMK_OK);  // modulo 1
    EXPECT_EQ(static_cast<void*>(found), attribute.get());
    CallSlot<uint32_t>(found, kRelease);
    // Wrapping applies only when something matches. An OID without a match has its own status, and
    // the negative number below is refused rather than wrapped.
    EXPECT_EQ(CallSlot<uint32_t>(list.get(), 5, "2.5.4.3", int32_t{0}, &found), QMK_E_NOELEMENT);
    EXPECT_EQ(CallSlot<uint32_t>(list.get(), 5, oid, int32_t{-1}, &found), QMK_E_INVALIDARG);
    EXPECT_EQ(CallSlot<uint32_t>(list.get(), 6, list.As<IQmkInterface>()), QMK_E_INVALIDARG);
    // Emptying the list also gives up its hold on the attribute, so the attribute's last Release
    // can answer 0.
    ASSERT_EQ(CallSlot<uint32_t>(list.get(), 8), QMK_OK);  // RemoveAllAttributes
    ASSERT_EQ(CallSlot<uint32_t>(list.get(), 3, &count), QMK_OK);
    EXPECT_EQ(count, 0);
}

TEST(HostCall, X509GeneralAndOtherNameBySlot) {
    LiveObjectGuard guard;
    Held name(asn1::FactoryOf<structures::X509GeneralName>(), QMK_IID_IX509GeneralName);
    Held names(asn1::FactoryOf<structures::X509GeneralNames>(), QMK_IID_IX509GeneralNames);
    Held other(asn1::FactoryOf<structures::X509OtherName>(), QMK_IID_IX509OtherName);
    ASSERT_EQ(name.rc(), QMK_OK);
    ASSERT_EQ(names.rc(), QMK_OK);
    ASSERT_EQ(other.rc(), QMK_OK);

    int32_t type = 0;
    qmk_wchar_t text[QMK_EXT_TEXT_UNITS] = {};
    // A new general name has no choice made yet, so reading it reports a missing value and not an
    // empty text.
    EXPECT_EQ(CallSlot<uint32_t>(name.get(), 3, &type, text), QMK_E_NOVALUE);
    EXPECT_EQ(CallSlot<uint32_t>(name.get(), 4, int32_t{9}, u"x"), QMK_E_INVALIDARG);
    ASSERT_EQ(CallSlot<uint32_t>(name.get(), 4, QMK_GENERAL_NAME_DNS, u"example.com"), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(name.get(), 3, &type, text), QMK_OK);
    EXPECT_EQ(type, QMK_GENERAL_NAME_DNS);
    EXPECT_EQ(std::u16string(text), u"example.com");
    // The tag 82 is context number 2, the DNS choice, and 0B is the 11 characters of
    // "example.com". The tag replaces the string type, so no IA5String tag appears.
    EXPECT_EQ(HexBySlot(name.get()), "820B6578616D706C652E636F6D");
    // Nothing was added to this list, and it encodes as an empty SEQUENCE rather than failing.
    EXPECT_EQ(HexBySlot(names.get()), "3000");

    ASSERT_EQ(CallSlot<uint32_t>(other.get(), 4, "1.3.6.1.4.1.311.20.2.3"), QMK_OK);
    char id[32] = {};
    int32_t idSize = sizeof id;
    ASSERT_EQ(CallSlot<uint32_t>(other.get(), 3, id, &idSize), QMK_OK);
    EXPECT_STREQ(id, "1.3.6.1.4.1.311.20.2.3");
    char byMember[32] = {};
    int32_t memberSize = sizeof byMember;
    ASSERT_EQ(other.As<IX509OtherName>()->GetTypeId(byMember, &memberSize), QMK_OK);
    // The sizes from the slot and from the member must agree, while both buffers offer the same 32
    // bytes.
    EXPECT_EQ(idSize, memberSize);
}

TEST(HostCall, X509ExtensionBySlot) {
    LiveObjectGuard guard;
    Held extension(asn1::FactoryOf<structures::X509Extension>(), QMK_IID_IX509Extension);
    ASSERT_EQ(extension.rc(), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 4, "2.5.29.19"), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 6, int32_t{1}), QMK_OK);
    const uint8_t value[] = {0x30, 0x00};
    // The extension value is passed as raw bytes, here an empty SEQUENCE. The encoding puts its
    // own OCTET STRING header, 04 02, in front of them.
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 10, value, uint32_t{2}), QMK_OK);
    int32_t critical = 0;
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 5, &critical), QMK_OK);
    EXPECT_NE(critical, 0);
    uint32_t length = 0;
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 7, static_cast<uint8_t*>(nullptr), &length),
              QMK_OK);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(HexBySlot(extension.get()), "300C0603551D130101FF04023000");
    // Critical FALSE is left out of the encoding.
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 6, int32_t{0}), QMK_OK);
    // The three bytes 01 01 FF go, and the outer length drops from 0C to 09. DER requires a value
    // equal to its default to be left out, so writing FALSE explicitly would give a different
    // encoding.
    EXPECT_EQ(HexBySlot(extension.get()), "30090603551D1304023000");
}

TEST(HostCall, X509CertificateListAndRevokedBySlot) {
    LiveObjectGuard guard;
    Held entry(asn1::FactoryOf<structures::X509Revoked>(), QMK_IID_IX509Revoked);
    Held crl(asn1::FactoryOf<structures::X509CertificateList>(), QMK_IID_IX509CertificateList);
    ASSERT_EQ(entry.rc(), QMK_OK);
    ASSERT_EQ(crl.rc(), QMK_OK);

    // Entry slot 4 SetSerialNumber, slot 3 right-aligned in 4 bytes.
    const uint8_t serial[] = {0x80, 0x01};
    ASSERT_EQ(CallSlot<uint32_t>(entry.get(), 4, serial, uint32_t{2}), QMK_OK);
    // The fill shows that the getter writes the leading zeros itself: the two serial bytes end up
    // at positions 2 and 3. The length output still reports 2, the size of the number and not of
    // the buffer.
    uint8_t got[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    uint32_t gotLength = 0;
    ASSERT_EQ(CallSlot<uint32_t>(entry.get(), 3, got, &gotLength, uint32_t{4}), QMK_OK);
    EXPECT_EQ(ToHex(got, 4), "00008001");
    EXPECT_EQ(gotLength, 2u);
    // The third field is the day of the week, left at 0, and the fourth is the day, so this is 17
    // May 2024, 10:20:30.
    const SYSTEMTIME date{2024, 5, 0, 17, 10, 20, 30, 0};
    ASSERT_EQ(CallSlot<uint32_t>(entry.get(), 6, &date), QMK_OK);
    int32_t extensions = -1;
    ASSERT_EQ(CallSlot<uint32_t>(entry.get(), 7, &extensions), QMK_OK);
    EXPECT_EQ(extensions, 0);
    // The serial 80 01 is encoded as 00 80 01, because an INTEGER whose first byte has its top bit
    // set would be negative. With 5 bytes for it and 15 for the UTCTime "240517102030Z", the outer
    // length is 20, or 14 in hex.
    EXPECT_EQ(HexBySlot(entry.get()),
              "3014020300800117"
              "0D3234303531373130323033305A");

    // CRL: version by slot and by member, thisUpdate, next update absent.
    int32_t version = -1, versionByMember = -2;
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 32, &version), QMK_OK);
    ASSERT_EQ(crl.As<IX509CertificateList>()->GetVersion(&versionByMember), QMK_OK);
    EXPECT_EQ(version, versionByMember);
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 6, &date), QMK_OK);
    SYSTEMTIME back{};
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 5, &back), QMK_OK);
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wSecond, 30);
    // X.509 reads two-digit UTCTime years as 1950 to 2049, so 2050 is the first year past that
    // range.
    const SYSTEMTIME late{2050, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(CallSlot<uint32_t>(crl.get(), 6, &late), QMK_E_INVALIDARG);
    int32_t present = -1;
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 7, &present), QMK_OK);
    EXPECT_EQ(present, 0);
    // Slot 7 told that there is no next update, and reading it anyway gives the absent status. A
    // host may use either call to find out.
    EXPECT_EQ(CallSlot<uint32_t>(crl.get(), 8, &back), QMK_E_ABSENT);
    // Slot 13 AddRevoked stores a copy; slot 12 decodes a new entry.
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 13, entry.As<IQmkInterface>()), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 11, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    IX509Revoked* first = nullptr;
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 12, int32_t{0}, &first), QMK_OK);
    // A different address with the same encoding shows a separate object. The caller holds its
    // only reference, so the Release below answers 0 while the list keeps its entry.
    EXPECT_NE(static_cast<void*>(first), entry.get());
    EXPECT_EQ(HexBySlot(first), HexBySlot(entry.get()));
    EXPECT_EQ(CallSlot<uint32_t>(first, kRelease), 0u);
    EXPECT_EQ(CallSlot<uint32_t>(crl.get(), 12, int32_t{1}, &first), QMK_E_INVALIDARG);
}

TEST(HostCall, NationalCrlAndEntryBySlot) {
    LiveObjectGuard guard;
    Held entry(asn1::FactoryOf<national::UARevoked>(), QMK_IID_IUARevoked);
    Held crl(asn1::FactoryOf<national::UACRL>(), QMK_IID_IUACRL);
    ASSERT_EQ(entry.rc(), QMK_OK);
    ASSERT_EQ(crl.rc(), QMK_OK);

    // Entry slot 4 SetSerialNumber / slot 3 GetSerialNumber, 20 bytes.
    uint8_t serial[20] = {};
    // The national interface takes the serial as a fixed block of 20 bytes without a length. The
    // number 0x1234 stands at the end, in bytes 18 and 19, and the bytes before it are zero.
    serial[18] = 0x12;
    serial[19] = 0x34;
    // The cast makes the argument a pointer to const bytes. There is no declaration to convert it,
    // as the call goes by the types that are passed.
    ASSERT_EQ(CallSlot<uint32_t>(entry.get(), 4, static_cast<const uint8_t*>(serial)), QMK_OK);
    uint8_t got[20];
    std::memset(got, 0xEE, sizeof got);
    ASSERT_EQ(CallSlot<uint32_t>(entry.get(), 3, got), QMK_OK);
    EXPECT_EQ(ToHex(got, 20), ToHex(serial, 20));
    const SYSTEMTIME date{2024, 5, 0, 17, 10, 20, 30, 0};
    const SYSTEMTIME late{2050, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_EQ(CallSlot<uint32_t>(entry.get(), 6, &date), QMK_OK);
    EXPECT_EQ(CallSlot<uint32_t>(entry.get(), 6, &late), QMK_E_INVALIDARG);
    SYSTEMTIME back{};
    ASSERT_EQ(CallSlot<uint32_t>(entry.get(), 5, &back), QMK_OK);
    EXPECT_EQ(back.wYear, 2024);  // the refused date left it unchanged
    // Slot 11 FindExtensionByCode: 2 for a code without a row, 11 when absent.
    int32_t index = -1;
    EXPECT_EQ(CallSlot<uint32_t>(entry.get(), 11, int32_t{0x1210}, &index), QMK_E_INVALIDARG);
    EXPECT_EQ(CallSlot<uint32_t>(entry.get(), 11, QMK_EXT_CRL_REASON, &index), QMK_E_ABSENT);
    // The entry's 524 view is the X509Revoked table of the same object.
    void* view = nullptr;
    // Success adds a reference to the entry itself, so this view has to be released before the
    // Held destructor runs.
    ASSERT_EQ(CallSlot<uint32_t>(entry.get(), kQueryInterface, QMK_IID_IX509Revoked, &view),
              QMK_OK);
    uint32_t viewLength = 0;
    uint8_t viewSerial[2] = {};
    // Slot 3 reads the serial in both tables but with different arguments. This one takes a
    // buffer, a length output and a capacity, and 2 bytes are enough for 0x1234; the national one
    // always fills 20 bytes.
    ASSERT_EQ(CallSlot<uint32_t>(view, 3, viewSerial, &viewLength, uint32_t{2}), QMK_OK);
    EXPECT_EQ(ToHex(viewSerial, 2), "1234");
    CallSlot<uint32_t>(view, kRelease);

    // CRL slot 8 reserved; slots 19-23 revoked list.
    EXPECT_EQ(CallSlot<uint32_t>(crl.get(), 8), QMK_OK);
    int32_t count = -1;
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 19, &count), QMK_OK);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 23, entry.As<IQmkInterface>()), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 19, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    // The search goes by the serial number and gives the position in the list, which is 0 for the
    // only entry.
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 22, static_cast<const uint8_t*>(serial), &index),
              QMK_OK);
    EXPECT_EQ(index, 0);
    // Changing the last byte from 34 to 35 gives a serial that no entry has, so the next search
    // must report it absent.
    serial[19] = 0x35;
    EXPECT_EQ(CallSlot<uint32_t>(crl.get(), 22, static_cast<const uint8_t*>(serial), &index),
              QMK_E_ABSENT);
    // The list passes itself as an entry. The answer is the missing interface code, while the RDN
    // and the attribute list refuse a wrong object as an invalid argument.
    EXPECT_EQ(CallSlot<uint32_t>(crl.get(), 23, crl.As<IQmkInterface>()), QMK_E_NOINTERFACE);
    int32_t extensions = -1;
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), 26, &extensions), QMK_OK);
    EXPECT_EQ(extensions, 0);
    // GetVersion through the 518 view agrees with the member.
    ASSERT_EQ(CallSlot<uint32_t>(crl.get(), kQueryInterface, QMK_IID_IX509CertificateList, &view),
              QMK_OK);
    int32_t version = -1, versionByMember = -2;
    ASSERT_EQ(CallSlot<uint32_t>(view, 32, &version), QMK_OK);
    ASSERT_EQ(static_cast<IX509CertificateList*>(view)->GetVersion(&versionByMember), QMK_OK);
    EXPECT_EQ(version, versionByMember);
    CallSlot<uint32_t>(view, kRelease);
}

TEST(HostCall, ExtensionAndRequestBySlot) {
    LiveObjectGuard guard;
    Held usage(asn1::FactoryOf<national::UAKeyUsage>(), QMK_IID_IUAKeyUsage);
    Held extension(asn1::FactoryOf<national::UAExtension>(), QMK_IID_IUAExtension);
    Held request(asn1::FactoryOf<national::UAExtensionRequest>(), QMK_IID_IUAExtensionRequest);
    ASSERT_EQ(usage.rc(), QMK_OK);
    ASSERT_EQ(extension.rc(), QMK_OK);
    ASSERT_EQ(request.rc(), QMK_OK);
    // The usage must have its bits before it is handed to the extension and the request below,
    // since both expected encodings contain them.
    ASSERT_EQ(CallSlot<uint32_t>(usage.get(), 4, QMK_KU_KEY_CERT_SIGN | QMK_KU_CRL_SIGN), QMK_OK);

    // Extension: extnID through the 520 view, then the registry slots.
    void* view = nullptr;
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), kQueryInterface, QMK_IID_IX509Extension, &view),
              QMK_OK);
    // The OID is set through the X.509 view, and the national table then reads it back as the
    // known flag, the code and the text. Both tables work on the state of one object.
    ASSERT_EQ(CallSlot<uint32_t>(view, 4, "2.5.29.15"), QMK_OK);
    CallSlot<uint32_t>(view, kRelease);
    int32_t known = -1, code = 0;
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 3, &known), QMK_OK);
    EXPECT_EQ(known, 1);
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 4, &code), QMK_OK);
    EXPECT_EQ(code, QMK_EXT_KEY_USAGE);
    char oid[16] = {};
    int32_t oidSize = 4;
    EXPECT_EQ(CallSlot<uint32_t>(extension.get(), 5, oid, &oidSize), QMK_E_SIZE);
    oidSize = sizeof oid;
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 5, oid, &oidSize), QMK_OK);
    EXPECT_STREQ(oid, "2.5.29.15");
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 10, usage.As<IQmkInterface>()), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 7, int32_t{1}), QMK_OK);
    // The length 0E is 14: 5 bytes for the OID, 3 for the critical flag and 6 for the OCTET
    // STRING. Inside it, 03 02 01 06 is a BIT STRING with one unused bit, and 06 has bits 5 and 6
    // set, counted from the top.
    EXPECT_EQ(HexBySlot(extension.get()), "300E0603551D0F0101FF040403020106");
    void* typed = nullptr;
    ASSERT_EQ(CallSlot<uint32_t>(extension.get(), 8, &typed), QMK_OK);
    int32_t bits = 0;
    // `typed` has no declared interface. Calling slot 3 as a key usage getter is right only
    // because slot 4 gave the key usage code above.
    ASSERT_EQ(CallSlot<uint32_t>(typed, 3, &bits), QMK_OK);  // IUAKeyUsage::GetKeyUsage
    EXPECT_EQ(bits, QMK_KU_KEY_CERT_SIGN | QMK_KU_CRL_SIGN);
    // The answer 0 means that the extension built a new object for the caller. If it had handed
    // back `usage`, the reference held there would still count.
    EXPECT_EQ(CallSlot<uint32_t>(typed, kRelease), 0u);

    // Request: slot 9 AddExtension, 3 count, 7 find by code, 12 remove.
    EXPECT_EQ(CallSlot<uint32_t>(request.get(), 9, int32_t{0x1210}, int32_t{0},
                                 usage.As<IQmkInterface>()),
              QMK_E_INVALIDARG);
    ASSERT_EQ(CallSlot<uint32_t>(request.get(), 9, QMK_EXT_KEY_USAGE, int32_t{1},
                                 usage.As<IQmkInterface>()),
              QMK_OK);
    int32_t count = 0, index = -1;
    ASSERT_EQ(CallSlot<uint32_t>(request.get(), 3, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(CallSlot<uint32_t>(request.get(), 7, QMK_EXT_KEY_USAGE, &index), QMK_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(CallSlot<uint32_t>(request.get(), 7, QMK_EXT_BASIC_CONSTRAINTS, &index),
              QMK_E_ABSENT);
    // The outer SEQUENCE 30 10 wraps the same 16 bytes that the single extension gave above, so
    // both routes build the same element.
    EXPECT_EQ(HexBySlot(request.get()), "3010300E0603551D0F0101FF040403020106");
    ASSERT_EQ(CallSlot<uint32_t>(request.get(), 12, QMK_EXT_KEY_USAGE), QMK_OK);
    // A second removal finds nothing and says so, which lets a host tell a removal that did
    // something from one that did not.
    EXPECT_EQ(CallSlot<uint32_t>(request.get(), 12, QMK_EXT_KEY_USAGE), QMK_E_ABSENT);
    ASSERT_EQ(CallSlot<uint32_t>(request.get(), 3, &count), QMK_OK);
    EXPECT_EQ(count, 0);
}

TEST(HostCall, KeyUsageKeyIdAndCrlNumberBySlot) {
    LiveObjectGuard guard;
    Held usage(asn1::FactoryOf<national::UAKeyUsage>(), QMK_IID_IUAKeyUsage);
    Held keyId(asn1::FactoryOf<national::UAPublicKeyID>(), QMK_IID_IUAPublicKeyID);
    Held number(asn1::FactoryOf<national::UACRLNumber>(), QMK_IID_IUACRLNumber);
    Held date(asn1::FactoryOf<national::UAInvalidityDate>(), QMK_IID_IUAInvalidityDate);
    ASSERT_EQ(usage.rc(), QMK_OK);
    ASSERT_EQ(keyId.rc(), QMK_OK);
    ASSERT_EQ(number.rc(), QMK_OK);
    ASSERT_EQ(date.rc(), QMK_OK);

    ASSERT_EQ(CallSlot<uint32_t>(usage.get(), 4, QMK_KU_DIGITAL_SIGNATURE | QMK_KU_NON_REPUDIATION),
              QMK_OK);
    int32_t bits = 0;
    ASSERT_EQ(CallSlot<uint32_t>(usage.get(), 3, &bits), QMK_OK);
    EXPECT_EQ(bits, QMK_KU_DIGITAL_SIGNATURE | QMK_KU_NON_REPUDIATION);
    // Bits 0 and 1 are counted from the top of the byte, which gives C0. The 06 before it tells
    // that the other six bits are unused.
    EXPECT_EQ(HexBySlot(usage.get()), "030206C0");

    const uint8_t id[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    // The array has only four bytes, so a length of 33 must be refused before any of them is read.
    EXPECT_EQ(CallSlot<uint32_t>(keyId.get(), 6, id, uint32_t{33}), QMK_E_SIZE);
    ASSERT_EQ(CallSlot<uint32_t>(keyId.get(), 6, id, uint32_t{4}), QMK_OK);
    uint8_t back[QMK_KEY_ID_BYTES];
    std::memset(back, 0xEE, sizeof back);
    uint32_t length = 0;
    ASSERT_EQ(CallSlot<uint32_t>(keyId.get(), 5, back, &length), QMK_OK);
    EXPECT_EQ(length, 4u);
    // The two zeros behind the identifier replace the EE fill, so the getter clears the buffer
    // past the data. The length is still needed, because a real identifier can end in zero bytes.
    EXPECT_EQ(ToHex(back, 6), "DEADBEEF0000");
    EXPECT_EQ(HexBySlot(keyId.get()), "0404DEADBEEF");

    uint8_t in[QMK_CRL_NUMBER_BYTES] = {};
    in[18] = 0x01;
    in[19] = 0x02;
    ASSERT_EQ(CallSlot<uint32_t>(number.get(), 4, static_cast<const uint8_t*>(in)), QMK_OK);
    uint8_t out[QMK_CRL_NUMBER_BYTES];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(CallSlot<uint32_t>(number.get(), 3, out), QMK_OK);
    EXPECT_EQ(ToHex(out, sizeof out), ToHex(in, sizeof in));
    // Eighteen leading zeros of the fixed block are dropped, and only 01 02 stays in the INTEGER.
    EXPECT_EQ(HexBySlot(number.get()), "02020102");

    const SYSTEMTIME when{2031, 12, 0, 31, 23, 59, 58, 0};
    ASSERT_EQ(CallSlot<uint32_t>(date.get(), 4, &when), QMK_OK);
    SYSTEMTIME got{};
    ASSERT_EQ(CallSlot<uint32_t>(date.get(), 3, &got), QMK_OK);
    EXPECT_EQ(got.wYear, 2031);
    EXPECT_EQ(got.wDay, 31);
    EXPECT_EQ(got.wSecond, 58);
    // The tag 18 is GeneralizedTime with 15 characters, "20311231235958Z". The year has four
    // digits although 2031 would also fit UTCTime.
    EXPECT_EQ(HexBySlot(date.get()), "180F32303331313233313233353935385A");
}

TEST(HostCall, NameListValuesBySlot) {
    LiveObjectGuard guard;
    Held eku(asn1::FactoryOf<national::UAExtKeyUsage>(), QMK_IID_IUAExtKeyUsage);
    Held alt(asn1::FactoryOf<national::UAAltName>(), QMK_IID_IUAAltName);
    Held points(asn1::FactoryOf<national::UACRLDistrPoints>(), QMK_IID_IUACRLDistrPoints);
    Held point(asn1::FactoryOf<national::UADistrPoint>(), QMK_IID_IUADistrPoint);
    Held access(asn1::FactoryOf<national::UAInfoAccess>(), QMK_IID_IUAInfoAccess);
    Held descr(asn1::FactoryOf<national::UAAccDescr>(), QMK_IID_IUAAccDescr);
    // The loop goes over addresses because Held can't be copied. A failed ASSERT here returns from
    // the test before a missing object is used.
    for (const Held* held : {&eku, &alt, &points, &point, &access, &descr})
        ASSERT_EQ(held->rc(), QMK_OK);
    int32_t count = 0;

    // Extended key usage: slot 5 add, 3 count, 4 read back.
    ASSERT_EQ(CallSlot<uint32_t>(eku.get(), 5, "1.3.6.1.5.5.7.3.2"), QMK_OK);
    // The refused text must leave nothing behind: the count that follows is still 1.
    EXPECT_EQ(CallSlot<uint32_t>(eku.get(), 5, "not an oid"), QMK_E_INVALIDARG);
    ASSERT_EQ(CallSlot<uint32_t>(eku.get(), 3, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    char purpose[32] = {};
    int32_t size = sizeof purpose;
    ASSERT_EQ(CallSlot<uint32_t>(eku.get(), 4, int32_t{0}, purpose, &size), QMK_OK);
    EXPECT_STREQ(purpose, "1.3.6.1.5.5.7.3.2");
    EXPECT_EQ(HexBySlot(eku.get()), "300A06082B06010505070302");

    // Alternative names: slot 5 add, 4 read.
    ASSERT_EQ(CallSlot<uint32_t>(alt.get(), 5, QMK_GENERAL_NAME_RFC822, "a@b.ua"), QMK_OK);
    int32_t type = 0, length = 0;
    char text[32] = {};
    // The length output gives 6, the characters of the address without the NUL. This differs from
    // sizes that include it, such as the 4 for "abc" in the ATV test.
    ASSERT_EQ(CallSlot<uint32_t>(alt.get(), 4, int32_t{0}, &type, text, &length), QMK_OK);
    EXPECT_EQ(type, QMK_GENERAL_NAME_RFC822);
    EXPECT_EQ(length, 6);
    EXPECT_STREQ(text, "a@b.ua");
    EXPECT_EQ(CallSlot<uint32_t>(alt.get(), 7, int32_t{1}), QMK_E_INVALIDARG);
    // The tag 81 is context number 1, the mail address choice. Six characters and their two header
    // bytes make the outer length 8.
    EXPECT_EQ(HexBySlot(alt.get()), "300881066140622E7561");

    // Distribution points: slot 5 AddPoint, 3 count, 4 GetURL.
    const char url[] = "http://ca.example/crl";
    ASSERT_EQ(CallSlot<uint32_t>(points.get(), 5, url), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(points.get(), 3, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    char got[64] = {};
    ASSERT_EQ(CallSlot<uint32_t>(points.get(), 4, int32_t{0}, got, &length), QMK_OK);
    EXPECT_STREQ(got, url);
    // An index past the end is a missing element here, but an invalid argument for the alternative
    // names and the access list. Hosts can't test for one code across the list types.
    EXPECT_EQ(CallSlot<uint32_t>(points.get(), 4, int32_t{1}, got, &length), QMK_E_NOELEMENT);
    EXPECT_EQ(CallSlot<uint32_t>(point.get(), 5, &count), QMK_E_NOVALUE);
    ASSERT_EQ(CallSlot<uint32_t>(point.get(), 4, url), QMK_OK);
    // `got` still holds this same URL from the list above. Without clearing it, the comparison
    // would succeed even if the getter wrote nothing.
    std::memset(got, 0, sizeof got);
    ASSERT_EQ(CallSlot<uint32_t>(point.get(), 3, got, &length), QMK_OK);
    EXPECT_STREQ(got, url);
    // sizeof counts the NUL of the literal, so it is 22 for this URL, and the expected length is
    // 21.
    EXPECT_EQ(length, static_cast<int32_t>(sizeof url - 1));

    // Information access: slot 5 Add, 4 Get; the description's slots 4, 3.
    const char method[] = "1.3.6.1.5.5.7.48.2";
    // The location comes first as UTF-16 text and the method second as a narrow OID string. Slot 4
    // gives them back in the same order.
    ASSERT_EQ(CallSlot<uint32_t>(access.get(), 5, u"http://ca.example/ca.p7b", method), QMK_OK);
    qmk_wchar_t uri[QMK_EXT_TEXT_UNITS] = {};
    char methodBack[QMK_EXT_TEXT_UNITS] = {};
    ASSERT_EQ(CallSlot<uint32_t>(access.get(), 4, int32_t{0}, uri, methodBack), QMK_OK);
    EXPECT_EQ(std::u16string(uri), u"http://ca.example/ca.p7b");
    EXPECT_STREQ(methodBack, method);
    EXPECT_EQ(CallSlot<uint32_t>(access.get(), 4, int32_t{1}, uri, methodBack), QMK_E_INVALIDARG);
    ASSERT_EQ(CallSlot<uint32_t>(descr.get(), 4, u"ldap://x", method), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(descr.get(), 3, uri, methodBack), QMK_OK);
    EXPECT_EQ(std::u16string(uri), u"ldap://x");
    EXPECT_EQ(CallSlot<uint32_t>(descr.get(), 4, u"ldap://x", "x.y"), QMK_E_INVALIDARG);
}

TEST(HostCall, CertPoliciesBySlot) {
    LiveObjectGuard guard;
    // Created under the Ex interface, because the calls below reach as far as slot 11. The lower
    // slots 3, 4 and 5 are called through the same table.
    Held policies(asn1::FactoryOf<national::UACertPolicies>(), QMK_IID_IUACertPoliciesEx);
    Held info(asn1::FactoryOf<national::UAPolicyInfo>(), QMK_IID_IUAPolicyInfo);
    Held qualifier(asn1::FactoryOf<national::UAPolicyQualifier>(), QMK_IID_IUAPolicyQualifier);
    Held number(asn1::FactoryOf<national::UACRLNumber>(), QMK_IID_IUACRLNumber);
    for (const Held* held : {&policies, &info, &qualifier, &number}) ASSERT_EQ(held->rc(), QMK_OK);

    const char oid[] = "1.2.804.2.1.1.1.2.2";
    ASSERT_EQ(CallSlot<uint32_t>(policies.get(), 5, oid), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(policies.get(), 10, "2.5.29.32.0", u"http://cps.example"), QMK_OK);
    int32_t count = 0, index = -1;
    ASSERT_EQ(CallSlot<uint32_t>(policies.get(), 3, &count), QMK_OK);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(CallSlot<uint32_t>(policies.get(), 9, "2.5.29.32.0", &index), QMK_OK);
    // Policies keep the order in which they were added, so the second one is at position 1.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(CallSlot<uint32_t>(policies.get(), 9, "1.2.3", &index), QMK_E_ABSENT);
    qmk_wchar_t cps[QMK_EXT_TEXT_UNITS] = {};
    ASSERT_EQ(CallSlot<uint32_t>(policies.get(), 11, "2.5.29.32.0", cps), QMK_OK);
    EXPECT_EQ(std::u16string(cps), u"http://cps.example");
    // This policy was added through slot 5 without a location. It exists in the list, so absent
    // refers here to the location and not to the policy.
    EXPECT_EQ(CallSlot<uint32_t>(policies.get(), 11, oid, cps), QMK_E_ABSENT);
    char back[32] = {};
    int32_t size = 0;
    ASSERT_EQ(CallSlot<uint32_t>(policies.get(), 4, int32_t{0}, static_cast<char*>(nullptr), &size),
              QMK_OK);
    // The OID has 19 characters, so the query answers 21. As with the text of a name, this is one
    // more than the characters and the NUL take.
    EXPECT_EQ(size, static_cast<int32_t>(sizeof oid - 1 + 2));

    ASSERT_EQ(CallSlot<uint32_t>(info.get(), 4, oid), QMK_OK);
    // The variable holds 21 from the size query, so it is set to the real room of `back` before it
    // is used as a capacity.
    size = sizeof back;
    ASSERT_EQ(CallSlot<uint32_t>(info.get(), 3, back, &size), QMK_OK);
    EXPECT_STREQ(back, oid);
    EXPECT_EQ(CallSlot<uint32_t>(info.get(), 6, "1.3.6.1.5.5.7.2.1", &index), QMK_E_ABSENT);

    uint8_t seven[QMK_CRL_NUMBER_BYTES] = {};
    seven[QMK_CRL_NUMBER_BYTES - 1] = 7;
    ASSERT_EQ(CallSlot<uint32_t>(number.get(), 4, static_cast<const uint8_t*>(seven)), QMK_OK);
    // The number object serves as the qualifier's value: its INTEGER 02 01 07 follows the OID in
    // the encoding below. It is filled with 7 first, so that there is something to encode.
    ASSERT_EQ(
        CallSlot<uint32_t>(qualifier.get(), 3, "1.3.6.1.5.5.7.2.1", number.As<IQmkInterface>()),
        QMK_OK);
    char qualifierOid[QMK_EXT_TEXT_UNITS] = {};
    ASSERT_EQ(CallSlot<uint32_t>(qualifier.get(), 4, qualifierOid), QMK_OK);
    EXPECT_STREQ(qualifierOid, "1.3.6.1.5.5.7.2.1");
    EXPECT_EQ(HexBySlot(qualifier.get()), "300D06082B06010505070201020107");
}

TEST(HostCall, DstuKeysAndSignatureBySlot) {
    LiveObjectGuard guard;
    Held privateKey(asn1::FactoryOf<national::UAPrivateKey>(), QMK_IID_IUAPrivateKey);
    Held publicKey(asn1::FactoryOf<national::UAPublicKey>(), QMK_IID_IUAPublicKey);
    Held publicKeyX(asn1::FactoryOf<national::UAPublicKeyX>(), QMK_IID_IUAPublicKey);
    Held signature(asn1::FactoryOf<national::UASignature>(), QMK_IID_IUASignature);
    for (const Held* held : {&privateKey, &publicKey, &publicKeyX, &signature})
        ASSERT_EQ(held->rc(), QMK_OK);

    uint8_t key[76] = {0x01, 0x02, 0x03};
    // The three key classes have the same two slots with the same results, so one loop covers
    // them. They differ in the encoding, which is checked after it.
    for (const Held* held : {&privateKey, &publicKey, &publicKeyX}) {
        // The buffer has 76 bytes, or 608 bits, so 609 is the first length that can't fit. Too
        // long is a size error, while a negative length below is an invalid argument.
        EXPECT_EQ(
            CallSlot<uint32_t>(held->get(), 4, static_cast<const uint8_t*>(key), int32_t{609}),
            QMK_E_SIZE);
        EXPECT_EQ(CallSlot<uint32_t>(held->get(), 4, static_cast<const uint8_t*>(key), int32_t{-1}),
                  QMK_E_INVALIDARG);
        ASSERT_EQ(CallSlot<uint32_t>(held->get(), 4, static_cast<const uint8_t*>(key), int32_t{24}),
                  QMK_OK);
        uint8_t back[76];
        std::memset(back, 0xEE, sizeof back);
        int32_t bits = 0;
        ASSERT_EQ(CallSlot<uint32_t>(held->get(), 3, back, &bits), QMK_OK);
        EXPECT_EQ(bits, 24);
        // The whole block is compared and not just the three bytes that 24 bits fill, so the
        // getter must also replace the fill behind the key with zeros.
        EXPECT_EQ(ToHex(back, sizeof back), ToHex(key, sizeof key));
    }
    // The bits of each byte are turned round in the BIT STRING: 01 becomes 80, 02 becomes 40 and
    // 03 becomes C0. The 00 in front of them says that no bits are unused.
    EXPECT_EQ(HexBySlot(privateKey.get()), "0304008040C0");  // key bit k is bit 7-k of its byte
    EXPECT_EQ(HexBySlot(publicKey.get()), "0304008040C0");
    // The X form is an OCTET STRING, tag 04, with the three bytes in their stored order and no
    // turning of bits.
    EXPECT_EQ(HexBySlot(publicKeyX.get()), "0403010203");

    // Signature: DSTU form from the start, RSA form right-aligned in 600.
    uint8_t sig[152] = {0xAA, 0xBB};
    // The length is in bits, so 16 takes the two bytes AA BB. The limit follows from the buffer:
    // 152 bytes are 1216 bits, and 1217 is refused.
    ASSERT_EQ(CallSlot<uint32_t>(signature.get(), 4, static_cast<const uint8_t*>(sig), int32_t{16}),
              QMK_OK);
    EXPECT_EQ(
        CallSlot<uint32_t>(signature.get(), 4, static_cast<const uint8_t*>(sig), int32_t{1217}),
        QMK_E_INVALIDARG);
    uint8_t rsa[600];
    std::memset(rsa, 0xEE, sizeof rsa);
    ASSERT_EQ(CallSlot<uint32_t>(signature.get(), 5, rsa), QMK_OK);
    // Two signature bytes in a block of 600 stand at positions 598 and 599, with zeros in front. A
    // host that reads this form from the start would see only zeros.
    EXPECT_EQ(ToHex(rsa + 596, 4), "0000AABB");
    EXPECT_EQ(rsa[0], 0);
    EXPECT_EQ(HexBySlot(signature.get()), "0402AABB");
}

TEST(HostCall, DstuParamsBySlot) {
    LiveObjectGuard guard;
    Held params(asn1::FactoryOf<national::UADSTU4145Params>(), QMK_IID_IUADSTU4145Params);
    Held binary(asn1::FactoryOf<national::UAECBinary>(), QMK_IID_IUAECBinary);
    Held pentanomial(asn1::FactoryOf<national::UAPentanomial>(), QMK_IID_IUAPentanomial);
    for (const Held* held : {&params, &binary, &pentanomial}) ASSERT_EQ(held->rc(), QMK_OK);

    int32_t named = -1;
    // No curve has been chosen yet, so the object can't say whether it is a named one.
    EXPECT_EQ(CallSlot<uint32_t>(params.get(), 3, &named), QMK_E_NOVALUE);
    EXPECT_EQ(CallSlot<uint32_t>(params.get(), 8, int32_t{1}, uint32_t{10},
                                 static_cast<const uint8_t*>(nullptr)),
              QMK_E_INVALIDARG);
    // Only the second argument differs from the refused call: 10 is out of range and 3 is
    // accepted. Slot 6 gives it back as the index below.
    ASSERT_EQ(CallSlot<uint32_t>(params.get(), 8, int32_t{1}, uint32_t{3},
                                 static_cast<const uint8_t*>(nullptr)),
              QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(params.get(), 3, &named), QMK_OK);
    EXPECT_EQ(named, 1);
    int32_t dke = -1;
    ASSERT_EQ(CallSlot<uint32_t>(params.get(), 9, &dke), QMK_OK);
    EXPECT_EQ(dke, 0);
    int32_t polynomial = -1, index = -1;
    // The last output is passed as null, and the call must still succeed and fill the other two.
    ASSERT_EQ(
        CallSlot<uint32_t>(params.get(), 6, &polynomial, &index, static_cast<uint8_t*>(nullptr)),
        QMK_OK);
    EXPECT_EQ(polynomial, 1);
    EXPECT_EQ(index, 3);
    // The curve identifier 1.2.804.2.1.1.1.1.3.1.1.2.3 in the SEQUENCE.
    EXPECT_EQ(HexBySlot(params.get()), "300F060D2A862402010101010301010203");

    // Explicit curve: slot 5 SetCurve, slot 3 HasPolynomial, slot 4 GetCurve.
    DSTUCurveRecord curveRecord{};
    DSTUPointRecord pointRecord{};
    curveRecord.a = 1;
    curveRecord.b[0] = 0x05;
    curveRecord.m = 609;
    curveRecord.k1 = 7;
    curveRecord.k2 = 6;
    curveRecord.k3 = 3;
    curveRecord.h = 2;
    pointRecord.bp[0] = 0x09;
    pointRecord.n[0] = 0x0B;
    EXPECT_EQ(CallSlot<uint32_t>(binary.get(), 5, static_cast<const DSTUCurveRecord*>(&curveRecord),
                                 static_cast<const DSTUPointRecord*>(&pointRecord)),
              QMK_E_INVALIDARG);
    // Everything else in the two records stays as it was, so the change from 609 to 163 alone
    // decides between refusal and success.
    curveRecord.m = 163;
    ASSERT_EQ(CallSlot<uint32_t>(binary.get(), 5, static_cast<const DSTUCurveRecord*>(&curveRecord),
                                 static_cast<const DSTUPointRecord*>(&pointRecord)),
              QMK_OK);
    int32_t hasPolynomial = -1;
    ASSERT_EQ(CallSlot<uint32_t>(binary.get(), 3, &hasPolynomial), QMK_OK);
    EXPECT_EQ(hasPolynomial, 1);
    DSTUCurveRecord curveBack{};
    DSTUPointRecord pointBack{};
    ASSERT_EQ(CallSlot<uint32_t>(binary.get(), 4, &curveBack, &pointBack), QMK_OK);
    EXPECT_EQ(curveBack.m, 163);
    EXPECT_EQ(curveBack.k1, 7);
    EXPECT_EQ(curveBack.k2, 6);
    EXPECT_EQ(curveBack.k3, 3);
    EXPECT_EQ(curveBack.h, 2);
    // The test value is in byte 0 of the array, and it must come back there. The ECCurveRecord of
    // the next test has its small numbers in the last byte instead.
    EXPECT_EQ(ToHex(curveBack.b, 2), "0500");
    EXPECT_EQ(ToHex(pointBack.n, 2), "0B00");

    // Three different numbers are used, so a getter that swaps two of its outputs would be
    // noticed. The encoding below has them in the same order.
    ASSERT_EQ(CallSlot<uint32_t>(pentanomial.get(), 4, int32_t{9}, int32_t{4}, int32_t{1}), QMK_OK);
    int32_t k = 0, j = 0, l = 0;
    ASSERT_EQ(CallSlot<uint32_t>(pentanomial.get(), 3, &k, &j, &l), QMK_OK);
    EXPECT_EQ(k, 9);
    EXPECT_EQ(j, 4);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(HexBySlot(pentanomial.get()), "3009020109020104020101");
}

TEST(HostCall, EcKeyAndParametersBySlot) {
    LiveObjectGuard guard;
    Held curve(asn1::FactoryOf<national::UAECParametersEx>(), QMK_IID_IUAECParametersEx);
    Held explicitCurve(asn1::FactoryOf<national::UAECParameters>(), QMK_IID_IUAECParameters);
    Held privateKey(asn1::FactoryOf<national::UAECPrivateKey>(), QMK_IID_IUAECPrivateKey);
    Held signature(asn1::FactoryOf<national::UAECSignature>(), QMK_IID_IUAECSignature);
    for (const Held* held : {&curve, &explicitCurve, &privateKey, &signature})
        ASSERT_EQ(held->rc(), QMK_OK);

    // Named curve: slot 5 IsNamedCurve, 7 SetCurveOID, 6 GetCurveOID.
    EXPECT_EQ(CallSlot<uint32_t>(curve.get(), 5), QMK_E_NOVALUE);
    // A curve has to be given as a dotted OID. Its usual name is refused, and the object stays
    // open for the valid call that follows.
    EXPECT_EQ(CallSlot<uint32_t>(curve.get(), 7, "P-256"), QMK_E_INVALIDARG);
    const char p256[] = "1.2.840.10045.3.1.7";
    ASSERT_EQ(CallSlot<uint32_t>(curve.get(), 7, p256), QMK_OK);
    EXPECT_EQ(CallSlot<uint32_t>(curve.get(), 5), QMK_OK);
    char oid[QMK_EC_CURVE_OID_CHARS] = {};
    ASSERT_EQ(CallSlot<uint32_t>(curve.get(), 6, oid), QMK_OK);
    EXPECT_STREQ(oid, p256);
    // A named curve is encoded as the bare OID, without a SEQUENCE around it.
    EXPECT_EQ(HexBySlot(curve.get()), "06082A8648CE3D030107");

    // Explicit parameters: the record set by slot 4 comes back from slot 3.
    ECCurveRecord record{};
    // The numbers make a very small curve, y^2 = x^3 + x + 1 modulo 23, where 23 needs five bits.
    // The base point (3, 10) lies on it: 27 + 3 + 1 = 31 and 10 * 10 = 100 both leave 8. It is
    // stored in the uncompressed form, 04 03 0A, at the end of its field.
    record.bits = 5;
    record.cofactor = 1;
    record.p[QMK_EC_NUMBER_BYTES - 1] = 0x17;
    record.a[QMK_EC_NUMBER_BYTES - 1] = 0x01;
    record.b[QMK_EC_NUMBER_BYTES - 1] = 0x01;
    record.base[QMK_EC_POINT_BYTES - 3] = 0x04;
    record.base[QMK_EC_POINT_BYTES - 2] = 0x03;
    record.base[QMK_EC_POINT_BYTES - 1] = 0x0A;
    record.order[QMK_EC_NUMBER_BYTES - 1] = 0x1C;
    ASSERT_EQ(
        CallSlot<uint32_t>(explicitCurve.get(), 4, static_cast<const ECCurveRecord*>(&record)),
        QMK_OK);
    ECCurveRecord back;
    // The comparison below covers the whole record, so the getter has to overwrite the fill
    // everywhere, including the zeros in front of the short numbers.
    std::memset(&back, 0xEE, sizeof back);
    ASSERT_EQ(CallSlot<uint32_t>(explicitCurve.get(), 3, &back), QMK_OK);
    EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(&back), sizeof back),
              ToHex(reinterpret_cast<const uint8_t*>(&record), sizeof record));

    // EC private key: slot 4 set, 3 get; parameters and public key absent.
    uint8_t key[76] = {};
    key[75] = 0x2A;
    ASSERT_EQ(CallSlot<uint32_t>(privateKey.get(), 4, static_cast<const uint8_t*>(key)), QMK_OK);
    uint8_t keyBack[76];
    std::memset(keyBack, 0xEE, sizeof keyBack);
    ASSERT_EQ(CallSlot<uint32_t>(privateKey.get(), 3, keyBack), QMK_OK);
    EXPECT_EQ(ToHex(keyBack, sizeof keyBack), ToHex(key, sizeof key));
    int32_t present = -1;
    ASSERT_EQ(CallSlot<uint32_t>(privateKey.get(), 5, &present), QMK_OK);
    EXPECT_EQ(present, 0);
    uint8_t pub[152] = {};
    EXPECT_EQ(CallSlot<uint32_t>(privateKey.get(), 9, pub), QMK_E_ABSENT);
    IUAECParametersEx* none = nullptr;
    // Slot 5 reported no parameters, so asking for them gives the absent status and no object that
    // would have to be released.
    EXPECT_EQ(CallSlot<uint32_t>(privateKey.get(), 6, &none), QMK_E_ABSENT);
    // The curve was given its OID above, so it is complete when the key takes it. It is also
    // declared before the key, and the key is therefore destroyed first.
    ASSERT_EQ(CallSlot<uint32_t>(privateKey.get(), 7, curve.As<IQmkInterface>()), QMK_OK);
    ASSERT_EQ(CallSlot<uint32_t>(privateKey.get(), 5, &present), QMK_OK);
    EXPECT_EQ(present, 1);

    // ECDSA signature: r = 1, s = 2.
    uint8_t rs[152] = {};
    // The block is two halves of 76 bytes, each with its number at the end: r in bytes 0 to 75, s
    // in bytes 76 to 151. Hence 1 goes to position 75 and 2 to position 151.
    rs[75] = 1;
    rs[151] = 2;
    ASSERT_EQ(CallSlot<uint32_t>(signature.get(), 4, static_cast<const uint8_t*>(rs)), QMK_OK);
    uint8_t rsBack[152];
    std::memset(rsBack, 0xEE, sizeof rsBack);
    ASSERT_EQ(CallSlot<uint32_t>(signature.get(), 3, rsBack), QMK_OK);
    EXPECT_EQ(ToHex(rsBack, sizeof rsBack), ToHex(rs, sizeof rs));
    // The fixed halves become two short INTEGERs of three bytes each, 02 01 01 and 02 01 02,
    // inside a SEQUENCE of length 6.
    EXPECT_EQ(HexBySlot(signature.get()), "3006020101020102");
}

}  // namespace
}  // namespace qmk::test

// The extension-type registry, UAExtension and UAExtensionRequest: the 26
// rows and their lookups, typed values of one extension, and the request's
// list and typed triples (criticality, the key-usage default, failures that
// leave the list unchanged).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "national/certs/alt_name.h"
#include "national/certs/basic_constraints.h"
#include "national/certs/cert_policies.h"
#include "national/certs/crl_distr_points.h"
#include "national/certs/crl_values.h"
#include "national/certs/ext_key_usage.h"
#include "national/certs/extension.h"
#include "national/certs/extension_registry.h"
#include "national/certs/extension_request.h"
#include "national/certs/info_access.h"
#include "national/certs/key_id.h"
#include "national/certs/key_usage.h"
#include "national/certs/key_usage_period.h"
#include "national/certs/qc_statements.h"
#include "national/certs/subj_dir_attrs.h"
#include "national/ocsp/values.h"
#include "national/params/ecdh_params.h"
#include "national/params/public_key.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

// Compares the extension-type table with an expected copy held in the same order, then drives one
// extension object and a list of them through typed and raw calls. Objects come from their class
// factory through New, are filled by setters, and are judged by their DER, which EncodeOf turns
// into bytes for a hex comparison. The list tests share a fixture that makes one empty request
// before the test and releases it after. References returned by New and by the Get calls belong to
// the test, which has to release them before its live-object guard goes out of scope.
template <class T>
T* New() {
    // The cast goes in two steps, to the IASN1TypeEx base and then down to T, so the compiler
    // adjusts the address if that base is not at the start of T. static_cast makes no run-time
    // check, so T must be the class that was really created.
    return static_cast<T*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
}

// Encodes in two calls: without a buffer to learn the length, then into a vector of that size. The
// checks are EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns the bytes.
std::vector<uint8_t> EncodeOf(IASN1Type* value) {
    uint32_t length = 0;
    EXPECT_EQ(value->Encode(nullptr, &length), QMK_OK);
    std::vector<uint8_t> der(length);
    EXPECT_EQ(value->Encode(der.data(), &length), QMK_OK);
    return der;
}

template <class T>
std::vector<uint8_t> EncodeOf(T* object) {
    // The cast sends the call to the overload above. With a more derived pointer type the template
    // would be the better match and would ask the value itself for a Value().
    return EncodeOf(static_cast<IASN1Type*>(object->Value()));
}

// A failed ASSERT_EQ returns from this helper only, so the calling test goes on with whatever the
// value then holds.
void Decode(IASN1Type* value, const std::vector<uint8_t>& der) {
    uint32_t used = 0;
    ASSERT_EQ(value->Decode(der.data(), static_cast<uint32_t>(der.size()), &used), QMK_OK);
}

// ---- The registry ----------------------------------------------------------

struct RegistryRow {
    const char* oid;
    int32_t code;
    // Interface the created value must report and answer to. Different classes may share one: 4131
    // stands for both UAAuthorityKeyID and UAPublicKeyID, so the factory is needed to tell them
    // apart.
    int32_t iid;
    QmkCreateFunction create;  // null: the value class is not built yet
};

const RegistryRow kRows[] = {
    {"2.5.29.35", 0x1201, 4131, asn1::FactoryOf<UAAuthorityKeyID>()},
    {"2.5.29.19", 0x1202, 4099, asn1::FactoryOf<UABasicConstraints>()},
    {"2.5.29.32", 0x1203, 4103, asn1::FactoryOf<UACertPolicies>()},
    {"2.5.29.31", 0x1204, 4109, asn1::FactoryOf<UACRLDistrPoints>()},
    {"2.5.29.46", 0x121B, 4109, asn1::FactoryOf<UACRLDistrPoints>()},
    {"2.5.29.20", 0x1205, 4111, asn1::FactoryOf<UACRLNumber>()},
    {"2.5.29.27", 0x121C, 4111, asn1::FactoryOf<UACRLNumber>()},
    {"2.5.29.21", 0x1206, 4112, asn1::FactoryOf<UACRLReasons>()},
    {"1.3.6.1.4.1.19398.1.1.3.1", 0x1207, 4115, asn1::FactoryOf<UAECDHParams>()},
    {"1.3.6.1.4.1.19398.1.1.3.2", 0x1208, 4130, asn1::FactoryOf<UAPublicKey>()},
    {"1.3.6.1.4.1.19398.1.1.3.3", 0x1209, 4131, asn1::FactoryOf<UAPublicKeyID>()},
    {"2.5.29.37", 0x120A, 4119, asn1::FactoryOf<UAExtKeyUsage>()},
    {"2.5.29.24", 0x120B, 4120, asn1::FactoryOf<UAInvalidityDate>()},
    {"2.5.29.18", 0x120C, 4097, asn1::FactoryOf<UAAltName>()},
    {"2.5.29.15", 0x120D, 4122, asn1::FactoryOf<UAKeyUsage>()},
    {"2.5.29.16", 0x120E, 4123, asn1::FactoryOf<UAKeyUsagePeriod>()},
    {"1.3.6.1.5.5.7.1.3", 0x120F, 4132, asn1::FactoryOf<UAQCStatements>()},
    {"2.5.29.17", 0x1212, 4097, asn1::FactoryOf<UAAltName>()},
    {"2.5.29.9", 0x1211, 4140, asn1::FactoryOf<UASubjDirAttrs>()},
    {"2.5.29.14", 0x1213, 4131, asn1::FactoryOf<UAPublicKeyID>()},
    {"1.3.6.1.4.1.19398.1.1.3.6", 0x1215, 4147, asn1::FactoryOf<UAOCSPStatusTime>()},
    {"1.3.6.1.5.5.7.1.1", 0x1216, 4179, asn1::FactoryOf<UAInfoAccess>()},
    {"1.3.6.1.5.5.7.1.11", 0x1217, 4179, asn1::FactoryOf<UAInfoAccess>()},
    {"1.3.6.1.5.5.7.48.1.2", 0x1218, 4182, asn1::FactoryOf<UAOCSPNonce>()},
    {"1.3.6.1.5.5.7.48.1.4", 0x1219, 4183, asn1::FactoryOf<UAOCSPAcceptResps>()},
    {"1.3.6.1.5.5.7.48.1.3", 0x121A, 4184, asn1::FactoryOf<UAOCSPCRLID>()},
};

TEST(ExtensionRegistry, EveryRowMapsIdentifierCodeAndValueInterface) {
    test::LiveObjectGuard live;
    auto rows = ExtensionRegistry().Rows();
    // Fatal on purpose: the loop indexes rows by the length of kRows, so a shorter registry would
    // be read past its end.
    ASSERT_EQ(rows.size(), std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const RegistryRow& want = kRows[i];
        SCOPED_TRACE(want.oid);
        EXPECT_EQ(rows[i].code, want.code) << "row order";
        EXPECT_EQ(rows[i].valueIid, want.iid);
        EXPECT_EQ(rows[i].create, want.create);

        EXPECT_TRUE(ExtensionRegistry().IsKnownOID(want.oid));
        int32_t code = 0;
        ASSERT_EQ(ExtensionRegistry().CodeByOID(want.oid, &code), QMK_OK);
        EXPECT_EQ(code, want.code);
        int32_t size = 0;
        ASSERT_EQ(ExtensionRegistry().OIDByCode(want.code, nullptr, &size), QMK_OK);
        EXPECT_EQ(size, static_cast<int32_t>(std::strlen(want.oid) + 1));
        std::string text(static_cast<size_t>(size), 'x');
        ASSERT_EQ(ExtensionRegistry().OIDByCode(want.code, text.data(), &size), QMK_OK);
        EXPECT_STREQ(text.c_str(), want.oid);

        IASN1Type* value = nullptr;
        int32_t iid = 0;
        uint32_t rc = ExtensionRegistry().CreateValueByCode(want.code, &value, &iid);
        // A row with a null factory is still a known type: its code and identifier resolve, and
        // just the creation of a value fails, with a code different from that of an unknown type.
        if (want.create == nullptr) {
            EXPECT_EQ(rc, QMK_E_CREATEFAILED) << "a value class not built fails as a creation";
            EXPECT_EQ(value, nullptr);
        } else {
            ASSERT_EQ(rc, QMK_OK);
            EXPECT_EQ(iid, want.iid);
            QmkCreateFunction factory = nullptr;
            EXPECT_EQ(value->GetFactory(&factory), QMK_OK);
            // The factory pointer identifies the concrete class, which the interface id cannot do
            // where two classes share it.
            EXPECT_EQ(factory, want.create);
            void* typed = nullptr;
            EXPECT_EQ(value->QueryInterface(iid, &typed), QMK_OK);
            // QueryInterface adds a reference of its own, so it is given back here and the
            // creation reference separately below.
            if (typed != nullptr) static_cast<IQmkInterface*>(typed)->Release();
            value->Release();
        }

        IUAExtension* extension = nullptr;
        ASSERT_EQ(CreateExtensionByCode(want.code, &extension), QMK_OK);
        char oid[64];
        // The size argument carries the capacity in and the text size out, so it has to be set
        // again to the full 64 before this call.
        size = sizeof oid;
        EXPECT_EQ(extension->GetOID(oid, &size), QMK_OK);
        EXPECT_STREQ(oid, want.oid);
        EXPECT_EQ(extension->GetCode(&code), QMK_OK);
        EXPECT_EQ(code, want.code);
        // Starting at -1 shows that the 0 was written by GetCritical: a freshly created extension
        // is non-critical for each code in the table.
        int32_t critical = -1;
        EXPECT_EQ(extension->GetCritical(&critical), QMK_OK);
        EXPECT_EQ(critical, 0);
        extension->Release();
    }
}

TEST(ExtensionRegistry, CodesAndIdentifiersWithoutARow) {
    test::LiveObjectGuard live;
    // 0x1210 and 0x1214 are gaps inside the range of used codes, 0x1200 and 0x121D lie just
    // outside its two ends, and 0x1103 is far from it. A lookup that tested the range alone would
    // accept the first two.
    for (int32_t code : {0x1210, 0x1214, 0x1200, 0x121D, 0x1103}) {
        SCOPED_TRACE(code);
        int32_t size = 99;
        EXPECT_EQ(ExtensionRegistry().OIDByCode(code, nullptr, &size), QMK_E_INVALIDARG);
        IASN1Type* value = nullptr;
        int32_t iid = 0;
        EXPECT_EQ(ExtensionRegistry().CreateValueByCode(code, &value, &iid), QMK_E_INVALIDARG);
        IUAExtension* extension = nullptr;
        EXPECT_EQ(CreateExtensionByCode(code, &extension), QMK_E_INVALIDARG);
        EXPECT_EQ(extension, nullptr);
    }
    // Exact text: a prefix, an extension of a row's OID or the "OID." form
    // are other identifiers.
    for (const char* oid : {"2.5.29", "2.5.29.150", "2.5.29.15.1", "OID.2.5.29.15", ""}) {
        EXPECT_FALSE(ExtensionRegistry().IsKnownOID(oid)) << oid;
        // The value 7 is a marker: after the refusal it must still be there, so a failed lookup
        // writes nothing to its output.
        int32_t code = 7;
        EXPECT_EQ(ExtensionRegistry().CodeByOID(oid, &code), QMK_E_INVALIDARG) << oid;
        EXPECT_EQ(code, 7);
    }
    // The text is copied only into a buffer that holds it with its NUL.
    char small[9] = "unchangd";
    // The array holds 9 characters with the NUL, while code 0x1216 has the 17-character identifier
    // 1.3.6.1.5.5.7.1.1 and needs 18. The comparison that follows shows that not even a part of
    // the text was copied.
    int32_t size = sizeof small;
    EXPECT_EQ(ExtensionRegistry().OIDByCode(0x1216, small, &size), QMK_E_SIZE);
    EXPECT_STREQ(small, "unchangd");
}

// ---- UAExtension -----------------------------------------------------------

TEST(UAExtension, IdentityThroughTheClassTable) {
    test::LiveObjectGuard live;
    void* out = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAExtension, QMK_IID_IUAExtension, &out), QMK_OK);
    auto* extension = static_cast<IUAExtension*>(out);
    const struct {
        int32_t iid;
        uint32_t code;
    } ids[] = {{1, QMK_OK}, {4118, QMK_OK}, {520, QMK_OK}, {275, QMK_OK}, {276, 7}, {4177, 7}};
    for (const auto& row : ids) {
        // A non-null start value makes the refusal check meaningful: the null seen afterwards must
        // have been written by QueryInterface.
        void* got = reinterpret_cast<void*>(1);
        EXPECT_EQ(extension->QueryInterface(row.iid, &got), row.code) << row.iid;
        if (row.code == QMK_OK) {
            // Pointer equality is demanded for id 1 alone, the identity interface. Another
            // interface may sit at a different address in the object, so its pointer is just
            // released.
            if (row.iid == 1) {
                EXPECT_EQ(got, out);
            }
            static_cast<IQmkInterface*>(got)->Release();
        } else {
            EXPECT_EQ(got, nullptr);
        }
    }
    void* type = nullptr;
    ASSERT_EQ(extension->QueryInterface(275, &type), QMK_OK);
    QmkCreateFunction factory = nullptr;
    EXPECT_EQ(static_cast<IASN1Type*>(type)->GetFactory(&factory), QMK_OK);
    EXPECT_EQ(factory, asn1::FactoryOf<UAExtension>());
    static_cast<IASN1Type*>(type)->Release();
    extension->Release();
}

TEST(UAExtension, CodeAndValueOfRegisteredAndUnregisteredTypes) {
    test::LiveObjectGuard live;
    auto* extension = New<UAExtension>();
    ASSERT_EQ(extension->SetExtnID("2.5.29.46"), QMK_OK);
    int32_t code = 0;
    EXPECT_EQ(extension->GetCode(&code), QMK_OK);
    EXPECT_EQ(code, 0x121B);

    // An identifier without a registry row can be stored. It is then reported as unknown with a
    // success code, while the calls that need the row fail, each with its own code.
    ASSERT_EQ(extension->SetExtnID("1.2.3.4.5"), QMK_OK);
    int32_t known = 1;
    EXPECT_EQ(extension->IsKnown(&known), QMK_OK);
    EXPECT_EQ(known, 0);
    EXPECT_EQ(extension->GetCode(&code), QMK_E_CONTEXTMASK);
    void* value = reinterpret_cast<void*>(0x5);
    // The extension has no value bytes at this point either, so this code also shows the order of
    // the checks: the type is looked up before the value is looked for.
    EXPECT_EQ(extension->GetValue(&value), QMK_E_SPECIAL);
    EXPECT_EQ(value, reinterpret_cast<void*>(0x5)) << "out is left untouched";

    // A registered type with an empty extnValue has no value to decode.
    ASSERT_EQ(extension->SetExtnID("2.5.29.16"), QMK_OK);
    EXPECT_EQ(extension->GetValue(&value), QMK_E_NOVALUE);
    extension->Release();
}

TEST(UAExtension, TypedValueAndBytes) {
    test::LiveObjectGuard live;
    IUAExtension* extension = nullptr;
    ASSERT_EQ(CreateExtensionByCode(QMK_EXT_BASIC_CONSTRAINTS, &extension), QMK_OK);
    auto* constraints = New<UABasicConstraints>();
    ASSERT_EQ(constraints->SetCA(1), QMK_OK);
    ASSERT_EQ(constraints->SetPathLen(2), QMK_OK);
    ASSERT_EQ(extension->SetValue(static_cast<IUABasicConstraints*>(constraints)), QMK_OK);
    // The test gives up its reference right after SetValue, yet the value is read back below. The
    // caller need not keep the object alive.
    constraints->Release();
    ASSERT_EQ(extension->SetCritical(1), QMK_OK);

    ByteBuffer bytes{0, nullptr};
    ASSERT_EQ(extension->GetValueBytes(&bytes), QMK_OK);
    // A SEQUENCE of 6 bytes: BOOLEAN TRUE as 0101FF, then the path length 2 as 020102. These are
    // the contents of extnValue without its OCTET STRING header.
    EXPECT_EQ(test::ToHex(bytes.data, bytes.length), "30060101FF020102");
    // GetValueBytes fills a buffer that the caller owns and has to free through the frame.
    frame::FreeBuffer(&bytes);

    // Each GetValue decodes a new object; changing it does not change the
    // extension.
    void* out = nullptr;
    ASSERT_EQ(extension->GetValue(&out), QMK_OK);
    auto* read = static_cast<IUABasicConstraints*>(out);
    int32_t ca = 0, path = 0;
    EXPECT_EQ(read->GetCA(&ca), QMK_OK);
    EXPECT_EQ(read->GetPathLen(&path), QMK_OK);
    EXPECT_EQ(ca, 1);
    EXPECT_EQ(path, 2);
    EXPECT_EQ(read->SetCA(0), QMK_OK);
    read->Release();

    std::vector<uint8_t> raw = test::FromHex("3000");
    // The structure just points into raw, so the vector has to live until SetValueBytes returns.
    const ByteBuffer in{static_cast<uint32_t>(raw.size()), raw.data()};
    ASSERT_EQ(extension->SetValueBytes(&in), QMK_OK);
    void* type = nullptr;
    ASSERT_EQ(extension->QueryInterface(275, &type), QMK_OK);
    // Twelve bytes of content: 5 for the identifier, 3 for the critical flag and 4 for the OCTET
    // STRING around 3000. The flag set earlier is still there, so replacing the bytes does not
    // reset it.
    EXPECT_EQ(test::ToHex(EncodeOf(static_cast<IASN1Type*>(type))), "300C0603551D130101FF04023000");
    static_cast<IASN1Type*>(type)->Release();

    // A value without an ASN.1 view.
    auto* request = New<UAExtensionRequest>();
    // The extension is still of the basic constraints type, so its identifier does not restrict
    // the class of the value it accepts.
    EXPECT_EQ(extension->SetValue(static_cast<IUAExtensionRequestEx*>(request)), QMK_OK)
        << "a list is an ASN.1 value";
    request->Release();
    extension->Release();
}

// ---- UAExtensionRequest ----------------------------------------------------

class ExtensionRequest : public ::testing::Test {
protected:
    void SetUp() override { request_ = New<UAExtensionRequest>(); }
    // Runs before the fixture's members are destroyed, so the request is gone by the time live_
    // ends.
    void TearDown() override { request_->Release(); }

    std::vector<uint8_t> Encoding() { return EncodeOf(request_); }
    int32_t Count() {
        int32_t count = -1;
        EXPECT_EQ(request_->GetCount(&count), QMK_OK);
        return count;
    }
    int32_t CriticalOf(int32_t code) {
        IUAExtension* extension = nullptr;
        EXPECT_EQ(request_->GetExtensionByCode(code, &extension), QMK_OK);
        // EXPECT does not stop the helper, so a failed lookup must be caught here before the
        // pointer is used. The result -1 differs from both real flag values, 0 and 1.
        if (extension == nullptr) return -1;
        int32_t critical = -1;
        EXPECT_EQ(extension->GetCritical(&critical), QMK_OK);
        extension->Release();
        return critical;
    }
    // Returns a new list with one DNS name, as the plain interface that the Add, Insert and Set
    // calls take. The caller owns the reference.
    IQmkInterface* AltName(const char* dns) {
        auto* names = New<UAAltName>();
        EXPECT_EQ(names->AddName(QMK_GENERAL_NAME_DNS, dns), QMK_OK);
        return static_cast<IUAAltName*>(names);
    }

    test::LiveObjectGuard live_;
    UAExtensionRequest* request_ = nullptr;
};

TEST_F(ExtensionRequest, IdentityAndElementType) {
    void* out = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAExtensionRequest, QMK_IID_IUAExtensionRequest, &out),
              QMK_OK);
    auto* fromTable = static_cast<IQmkInterface*>(out);
    for (int32_t iid : {1, 4177, 4178}) {
        void* got = nullptr;
        ASSERT_EQ(fromTable->QueryInterface(iid, &got), QMK_OK) << iid;
        EXPECT_EQ(got, out) << iid;
        static_cast<IQmkInterface*>(got)->Release();
    }
    void* refused = reinterpret_cast<void*>(1);
    EXPECT_EQ(fromTable->QueryInterface(270, &refused), QMK_E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);
    fromTable->Release();

    // Decoded elements are UAExtension objects.
    const std::vector<uint8_t> der = test::FromHex("300B30090603551D0E04020102");
    // The extnValue here is 01 02, which is no complete DER element, yet the list decodes.
    // Contents of an extension are not interpreted until its typed value is asked for.
    Decode(request_->Value(), der);
    IUAExtension* first = nullptr;
    ASSERT_EQ(request_->GetExtension(0, &first), QMK_OK);
    int32_t code = 0;
    EXPECT_EQ(first->GetCode(&code), QMK_OK);
    EXPECT_EQ(code, QMK_EXT_SUBJECT_KEY_ID);
    first->Release();
    // Index 1 equals the count. Reading there is refused, although inserting at the count is
    // allowed.
    EXPECT_EQ(request_->GetExtension(1, &first), QMK_E_INVALIDARG);
}

TEST_F(ExtensionRequest, UnregisteredTypesStayButAreNeverFound) {
    // { 1.2.3.4 critical 05 00 }, { subjectKeyIdentifier 04 01 AA }
    const std::string hex = "3019300A06032A03040101FF0400300B0603551D0E0404040201AA";
    const std::vector<uint8_t> der = test::FromHex(hex);
    Decode(request_->Value(), der);
    ASSERT_EQ(Count(), 2);
    int32_t index = -1;
    // The element is in the list at index 0, but its identifier has no registry row, so the search
    // reports it as absent. Removal by identifier below gives the same answer and leaves it in
    // place.
    EXPECT_EQ(request_->FindExtensionByOID("1.2.3.4", &index), QMK_E_ABSENT);
    EXPECT_EQ(request_->FindExtensionByOID("2.5.29.14", &index), QMK_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(request_->FindExtensionByCode(QMK_EXT_SUBJECT_KEY_ID, &index), QMK_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(request_->FindExtensionByCode(QMK_EXT_KEY_USAGE, &index), QMK_E_ABSENT);
    // A code without a row is a wrong argument, whereas key usage, a known code not in this list,
    // is merely absent. Callers can tell the two apart.
    EXPECT_EQ(request_->FindExtensionByCode(0x1214, &index), QMK_E_INVALIDARG);
    EXPECT_EQ(request_->RemoveExtensionByOID("1.2.3.4"), QMK_E_ABSENT);
    EXPECT_EQ(test::ToHex(Encoding()), hex) << "written back as decoded";

    IQmkInterface* read = nullptr;
    ASSERT_EQ(request_->GetSubjectKeyIDExt(&read), QMK_OK);
    uint8_t id[QMK_KEY_ID_BYTES];
    uint32_t length = 0;
    EXPECT_EQ(static_cast<IUAPublicKeyID*>(read)->GetKeyIDBytes(id, &length), QMK_OK);
    // The extnValue holds 04 02 01 AA, an OCTET STRING inside the extension's own one, so the key
    // identifier is the two bytes after the inner header.
    EXPECT_EQ(test::ToHex(id, length), "01AA");
    read->Release();
    EXPECT_EQ(request_->RemoveSubjectKeyIDExt(), QMK_OK);
    // The second removal finds nothing and says so. The unregistered extension is what keeps the
    // count at 1.
    EXPECT_EQ(request_->RemoveSubjectKeyIDExt(), QMK_E_ABSENT);
    EXPECT_EQ(Count(), 1);
}

TEST_F(ExtensionRequest, AddAndInsertLeaveTheListUnchangedOnFailure) {
    IQmkInterface* names = AltName("a.ua");
    EXPECT_EQ(request_->AddExtension(0x1214, 0, names), QMK_E_INVALIDARG);
    // A key identifier without its identifier cannot be encoded.
    auto* empty = New<UAAuthorityKeyID>();
    EXPECT_NE(
        request_->AddExtension(QMK_EXT_AUTHORITY_KEY_ID, 0, static_cast<IUAPublicKeyID*>(empty)),
        QMK_OK);
    // Both failures came before the list was touched: the first from a code without a row, the
    // second from a value that does not encode.
    EXPECT_EQ(Count(), 0);

    ASSERT_EQ(request_->AddExtension(QMK_EXT_SUBJECT_ALT_NAME, 1, names), QMK_OK);
    ASSERT_EQ(request_->InsertExtension(1, QMK_EXT_ISSUER_ALT_NAME, 0, names), QMK_OK)
        << "index count appends";
    // The list holds 2 elements, so 0 to 2 are valid insert positions and 3 is the first one
    // beyond them.
    EXPECT_EQ(request_->InsertExtension(3, QMK_EXT_ISSUER_ALT_NAME, 0, names), QMK_E_INVALIDARG);
    EXPECT_EQ(request_->InsertExtension(-1, QMK_EXT_ISSUER_ALT_NAME, 0, names), QMK_E_INVALIDARG);
    EXPECT_EQ(Count(), 2);
    // The first element has 18 bytes of content and the second 15. The difference is the 3-byte
    // BOOLEAN, which is written for the critical extension and left out for the non-critical one.
    EXPECT_EQ(test::ToHex(Encoding()),
              "3025"
              "30120603551D110101FF040830068204612E7561"
              "300F0603551D12040830068204612E7561");
    names->Release();
    empty->Release();
}

TEST_F(ExtensionRequest, TypedSetsMarkCriticalOrKeepTheFlag) {
    auto* constraints = New<UABasicConstraints>();
    IQmkInterface* value = static_cast<IUABasicConstraints*>(constraints);
    // An existing non-critical basic constraints extension becomes critical.
    ASSERT_EQ(request_->AddExtension(QMK_EXT_BASIC_CONSTRAINTS, 0, value), QMK_OK);
    ASSERT_EQ(request_->SetBasicConstraintsExt(value), QMK_OK);
    EXPECT_EQ(CriticalOf(QMK_EXT_BASIC_CONSTRAINTS), 1);
    EXPECT_EQ(Count(), 1) << "the existing extension is reused";
    constraints->Release();

    // An existing critical subject alternative name stays critical; a new
    // issuer alternative name is non-critical.
    IQmkInterface* names = AltName("b.ua");
    ASSERT_EQ(request_->AddExtension(QMK_EXT_SUBJECT_ALT_NAME, 1, names), QMK_OK);
    ASSERT_EQ(request_->SetSubjectAltNameExt(names), QMK_OK);
    EXPECT_EQ(CriticalOf(QMK_EXT_SUBJECT_ALT_NAME), 1);
    // An alternative name is stored under the key usage type, which serves to show that setting
    // key usage makes the new extension critical.
    ASSERT_EQ(request_->SetKeyUsageExt(names), QMK_OK) << "the value's class is not checked";
    EXPECT_EQ(CriticalOf(QMK_EXT_KEY_USAGE), 1);
    names->Release();

    auto* usage = New<UAExtKeyUsage>();
    ASSERT_EQ(usage->AddPurpose("1.3.6.1.5.5.7.3.2"), QMK_OK);
    ASSERT_EQ(request_->SetExtKeyUsageExt(static_cast<IUAExtKeyUsage*>(usage)), QMK_OK);
    EXPECT_EQ(CriticalOf(QMK_EXT_EXT_KEY_USAGE), 1);
    auto* policies = New<UACertPolicies>();
    ASSERT_EQ(policies->AddPolicy("1.2.804.2.1.1.1.2.2"), QMK_OK);
    ASSERT_EQ(request_->SetCertPoliciesExt(static_cast<IUACertPolicies*>(policies)), QMK_OK);
    // Certificate policies stay non-critical when the typed set creates them, unlike extended key
    // usage just above.
    EXPECT_EQ(CriticalOf(QMK_EXT_CERT_POLICIES), 0);
    usage->Release();
    policies->Release();
}

TEST_F(ExtensionRequest, AFailedTypedSetLeavesTheListAsItWas) {
    auto* id = New<UAPublicKeyID>();
    const uint8_t bytes[2] = {0xAB, 0xCD};
    ASSERT_EQ(id->SetKeyIDBytes(bytes, 2), QMK_OK);
    ASSERT_EQ(request_->SetPublicKeyIDExt(static_cast<IUAPublicKeyID*>(id)), QMK_OK);
    const std::vector<uint8_t> before = Encoding();

    // A value that cannot be encoded: neither a new extension nor an empty
    // extnValue in the existing one.
    auto* empty = New<UAAuthorityKeyID>();
    IQmkInterface* bad = static_cast<IUAPublicKeyID*>(empty);
    // This type is not in the list, so a failure must not add it. The next call hits the existing
    // key identifier, whose bytes must survive, and null is refused as an argument before encoding
    // matters.
    EXPECT_EQ(request_->SetAuthorityInfoAccessExt(bad), QMK_E_NOVALUE);
    EXPECT_EQ(request_->SetPublicKeyIDExt(bad), QMK_E_NOVALUE);
    EXPECT_EQ(request_->SetSubjectKeyIDExt(nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(Encoding(), before);
    empty->Release();
    id->Release();
}

TEST_F(ExtensionRequest, KeyUsageDefaultAndTheKeyTriple) {
    IQmkInterface* read = nullptr;
    // Key usage is the exception among the typed reads tried here: with nothing in the list it
    // succeeds and returns a value of 0x60, while basic constraints below reports absence.
    ASSERT_EQ(request_->GetKeyUsageExt(&read), QMK_OK);
    int32_t usage = 0;
    EXPECT_EQ(static_cast<IUAKeyUsage*>(read)->GetKeyUsage(&usage), QMK_OK);
    EXPECT_EQ(usage, 0x60);
    read->Release();
    // Reading the default does not store it: the list stays empty and encodes as an empty
    // SEQUENCE.
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(test::ToHex(Encoding()), "3000");
    EXPECT_EQ(request_->GetBasicConstraintsExt(&read), QMK_E_ABSENT);

    uint8_t key[76] = {};
    for (int i = 0; i < 33; ++i) key[i] = static_cast<uint8_t>(i + 1);
    // The length is in bits: 264 bits are the 33 bytes filled above, and the array's 76 bytes hold
    // up to 608. With 609 bits a 77th byte would be needed, which is refused below without
    // changing the list.
    ASSERT_EQ(request_->SetDSTUPublicKeyExt(key, 264), QMK_OK);
    uint8_t back[76];
    int32_t bits = 0;
    ASSERT_EQ(request_->GetDSTUPublicKeyExt(back, &bits), QMK_OK);
    EXPECT_EQ(bits, 264);
    EXPECT_EQ(test::ToHex(back, 33), test::ToHex(key, 33));
    EXPECT_EQ(CriticalOf(QMK_EXT_DSTU_PUBLIC_KEY), 0);
    EXPECT_EQ(request_->SetDSTUPublicKeyExt(key, 609), QMK_E_SIZE);
    EXPECT_EQ(Count(), 1);
}

}  // namespace
}  // namespace qmk::national

// The private-key container's attribute list, its typed attributes (key
// identifiers, key-agreement and random-generator parameters, the further
// DSTU 4145 key, the key block), its run-time fields and its key-kind mask.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "frame/buffers.h"
#include "frame/ref.h"
#include "keystore/private_key_info_test_util.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/key_id.h"
#include "national/keystore/private_key_info.h"
#include "national/params/ecdh_params.h"
#include "national/params/gost34311_params.h"
#include "structures/x509/attribute.h"
#include "support/asn1_test_util.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::Owned;
using namespace keystore_test;

// Builds UAPrivateKeyInfo containers in memory, changes their attributes and compares result
// codes, values read back and DER bytes. The typed setters make the regular content;
// AddRawAttribute makes duplicates and odd lengths that those setters would refuse. KeyIDValue,
// PRNGValue and ECDHValue take a fill number so that two calls give distinguishable values, and
// DerOf turns such objects into comparable bytes. Values are mostly read from a RoundTrip copy,
// which shows that they were really encoded, and a refused call is checked against the DER or the
// buffer contents from before it. The LiveObjectGuard comes first in every test, so it is
// destroyed after the containers and references declared below it.
constexpr char kDSTUOid[] = "1.2.804.2.1.1.1.1.3.1.1";

// An attribute of `code` holding the given values (DER of each), added to
// the list as it is: the typed operations must cope with what a file holds.
void AddRawAttribute(UAPrivateKeyInfo& info, int32_t code, const std::vector<Bytes>& values) {
    Ref<IUAAttribute> attribute;
    // ASSERT leaves only this helper, not the calling test: after a failure the caller carries on
    // with the failure recorded.
    ASSERT_EQ(CreateAttributeByCode(code, attribute.Out()), QMK_OK);
    Ref<IUAAttributeEx> ex;
    ASSERT_EQ(attribute->QueryInterface(QMK_IID_IUAAttributeEx, ex.Out()), QMK_OK);
    for (const Bytes& der : values) {
        // ByteBuffer wants a mutable pointer, hence the cast; the bytes stay owned by the caller's
        // vector, which outlives the call.
        ByteBuffer in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
        ASSERT_EQ(ex->AddValueEncoded(&in), QMK_OK);
    }
    // Nothing here looks for an attribute with the same code, so a second call with one code
    // leaves two of them in the list.
    ASSERT_EQ(info.AddAttribute(attribute.Get()), QMK_OK);
}

// The DER of an object's ASN.1 view.
Bytes DerOf(IQmkInterface* object) {
    Ref<IASN1Type> value;
    EXPECT_EQ(object->QueryInterface(QMK_IID_IASN1Type, value.Out()), QMK_OK);
    // A missing ASN.1 view gives empty bytes. Two such results would compare equal, but the EXPECT
    // above has already failed the test by then.
    return value ? test::EncodeBytes(value.Get()) : Bytes{};
}

int32_t CountOf(UAPrivateKeyInfo& info, int32_t code) {
    // Starts at -1 so that a call that writes nothing cannot pass for a count of 0.
    int32_t count = -1;
    EXPECT_EQ(info.CountAttributesOfCode(code, &count), QMK_OK);
    return count;
}

// Makes a key identifier of 32 equal bytes, so 1 and 2 as fill give identifiers that differ in
// every byte.
Ref<IQmkInterface> KeyIDValue(uint8_t fill) {
    Ref<UAPublicKeyID> id;
    EXPECT_EQ(structures::MakeObject(&id), QMK_OK);
    const Bytes bytes(32, fill);
    EXPECT_EQ(id->SetKeyID(bytes.data()), QMK_OK);
    // Detach gives up the reference held by id and the returned Ref carries it on, so the object
    // outlives this function.
    return Ref<IQmkInterface>(static_cast<IASN1TypeEx*>(id.Detach()->Value()));
}

// Makes generator parameters in which all three parts, the S-box, the 8-byte value and the 32-byte
// value, depend on fill.
Ref<IQmkInterface> PRNGValue(uint8_t fill) {
    Ref<UAPRNGParams> params;
    EXPECT_EQ(structures::MakeObject(&params), QMK_OK);
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    // Keeps entries in 0-15. With fill 3 the table starts 3, 10, 1, 8; as 7 is odd, every run of
    // 16 entries holds each value once.
    for (size_t i = 0; i < sizeof sbox; ++i) sbox[i] = static_cast<uint8_t>((i * 7 + fill) & 0x0F);
    const Bytes value8(8, fill), value32(32, static_cast<uint8_t>(fill + 1));
    EXPECT_EQ(params->Set(sbox, value8.data(), value32.data()), QMK_OK);
    return Ref<IQmkInterface>(static_cast<IASN1TypeEx*>(params.Detach()->Value()));
}

// Key-agreement parameters over the provider's first standard curve.
Ref<IQmkInterface> ECDHValue(uint8_t fill) {
    testing::NationalProvider provider;
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    // These provider calls report success by a non-zero result, unlike the container methods,
    // which are compared with QMK_OK.
    EXPECT_NE(provider.Params()->GetStandardCurve(1, 0, &curve, &point), 0);
    uint8_t sbox1[QMK_GOST_SBOX_BYTES], sbox2[QMK_GOST_SBOX_BYTES];
    EXPECT_NE(provider.Params()->GetDefaultSBox(0, sbox1), 0);
    std::memcpy(sbox2, sbox1, sizeof sbox2);
    // The one place where fill enters: 1 and 2 give tables that differ in their first entry, which
    // is enough for different DER. Just the low four bits count, so 0x01 and 0x11 would give the
    // same value.
    sbox2[0] = static_cast<uint8_t>(fill & 0x0F);
    Ref<UAECDHParams> params;
    EXPECT_EQ(structures::MakeObject(&params), QMK_OK);
    EXPECT_EQ(params->SetParams(&curve, &point, sbox1, sbox2), QMK_OK);
    return Ref<IQmkInterface>(static_cast<IASN1TypeEx*>(params.Detach()->Value()));
}

// The attributes of a container by index, code and type.
TEST(PrivateKeyInfoAttributes, ListIsReachedByIndexCodeAndType) {
    test::LiveObjectGuard live;
    Owned<UAPrivateKeyInfo> info;
    SetMainKey(*info.Get(), kDSTUOid, {1, 2});
    // The order of these three calls fixes the indexes 0, 1 and 2 that the rows below expect.
    ASSERT_EQ(info->SetKeyIDAttribute(KeyIDValue(0x11).Get()), QMK_OK);
    ASSERT_EQ(info->SetKeyIDAttribute2(KeyIDValue(0x22).Get()), QMK_OK);
    ASSERT_EQ(info->SetPRNGParams(PRNGValue(3).Get()), QMK_OK);

    int32_t count = 0;
    ASSERT_EQ(info->GetAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 3);
    Ref<IPKCS8PrivateKeyInfo> pkcs8;
    // The PKCS #8 interface must show the same list as the container's own method, not a separate
    // one.
    ASSERT_EQ(info->QueryInterface(QMK_IID_IPKCS8PrivateKeyInfo, pkcs8.Out()), QMK_OK);
    ASSERT_EQ(pkcs8->GetAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 3);

    // One lookup, asked by code and by OID; both ways must return rc. The occurrence n counts from
    // zero, and index is compared just for rows that succeed.
    struct Row {
        const char* what;
        int32_t code;
        const char* oid;
        int32_t n;
        uint32_t rc;
        int32_t index;
    };
    const Row rows[] = {
        {"key id", QMK_ATTR_KEY_ID, "1.3.6.1.4.1.19398.1.1.2.1", 0, QMK_OK, 0},
        {"second key id", QMK_ATTR_KEY_ID_5, "1.3.6.1.4.1.19398.1.1.2.5", 0, QMK_OK, 1},
        {"generator", QMK_ATTR_PRNG_PARAMS, "1.3.6.1.4.1.19398.1.1.2.6", 0, QMK_OK, 2},
        {"no second occurrence", QMK_ATTR_KEY_ID, "1.3.6.1.4.1.19398.1.1.2.1", 1, QMK_E_ABSENT, -1},
        {"absent type", QMK_ATTR_KEY_ID_8, "1.3.6.1.4.1.19398.1.1.2.8", 0, QMK_E_ABSENT, -1},
    };
    for (const Row& row : rows) {
        int32_t index = -1;
        EXPECT_EQ(info->FindAttributeByCode(row.code, row.n, &index), row.rc) << row.what;
        EXPECT_EQ(info->FindAttribute(row.oid, row.n, &index), row.rc) << row.what;
        Ref<IUAAttribute> byCode, byType;
        EXPECT_EQ(info->GetAttributeByCode(row.code, row.n, byCode.Out()), row.rc) << row.what;
        EXPECT_EQ(info->GetAttributeByType(row.oid, row.n, byType.Out()), row.rc) << row.what;
        int32_t ofCode = -1, ofType = -1;
        // Counting succeeds even where the lookup reports an absent attribute, so these calls
        // expect QMK_OK for every row. For the absent rows it is then enough that both counts
        // agree.
        ASSERT_EQ(info->CountAttributesOfCode(row.code, &ofCode), QMK_OK) << row.what;
        ASSERT_EQ(info->CountAttributesOfType(row.oid, &ofType), QMK_OK) << row.what;
        EXPECT_EQ(ofCode, ofType) << row.what;
        if (row.rc != QMK_OK) {
            // A failed lookup must leave the output reference empty.
            EXPECT_EQ(byCode.Get(), nullptr) << row.what;
            continue;
        }
        EXPECT_EQ(index, row.index) << row.what;
        EXPECT_EQ(ofCode, 1) << row.what;
        int32_t code = 0;
        ASSERT_EQ(byType->GetCode(&code), QMK_OK);
        EXPECT_EQ(code, row.code) << row.what;
        Ref<IUAAttribute> byIndex;
        ASSERT_EQ(info->GetAttribute(row.index, byIndex.Out()), QMK_OK) << row.what;
        // Compares encodings rather than pointers, so the container need not hand out the same
        // object for both lookups.
        EXPECT_EQ(DerOf(byIndex.Get()), DerOf(byCode.Get())) << row.what;
    }
    // A code outside the registry, and indexes outside the list.
    Ref<IUAAttribute> none;
    int32_t index = 0;
    // A code the registry does not know is an invalid argument, whereas a known code with no
    // attribute in the list is QMK_E_ABSENT, as in the rows above.
    EXPECT_EQ(info->CountAttributesOfCode(0x1000, &count), QMK_E_INVALIDARG);
    EXPECT_EQ(info->FindAttributeByCode(0x1000, 0, &index), QMK_E_INVALIDARG);
    EXPECT_EQ(info->GetAttributeByCode(0x1000, 0, none.Out()), QMK_E_INVALIDARG);
    // With three attributes the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(info->GetAttribute(3, none.Out()), QMK_E_INVALIDARG);
    EXPECT_EQ(info->GetAttribute(-1, none.Out()), QMK_E_INVALIDARG);
    EXPECT_EQ(info->RemoveAttribute(3), QMK_E_INVALIDARG);

    // Only national attributes join the list.
    Owned<structures::X509Attribute> plain;
    // The type is the key identifier's own OID, so the refusal below is due to the kind of object
    // and not to its type.
    ASSERT_EQ(plain->SetType("1.3.6.1.4.1.19398.1.1.2.1"), QMK_OK);
    EXPECT_EQ(info->AddAttribute(static_cast<IX509Attribute*>(plain.Get())), QMK_E_INVALIDARG);
    ASSERT_EQ(info->GetAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 3);

    // Removal closes the gap: the second key identifier moves from index 1 to index 0.
    ASSERT_EQ(info->RemoveAttribute(0), QMK_OK);
    EXPECT_EQ(info->FindAttributeByCode(QMK_ATTR_KEY_ID_5, 0, &index), QMK_OK);
    EXPECT_EQ(index, 0);
    ASSERT_EQ(info->RemoveAllAttributes(), QMK_OK);
    ASSERT_EQ(info->GetAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
    // An emptied list is not written.
    const Bytes der = test::EncodeBytes(info->Value());
    // In PKCS #8 the attributes follow the private key. The encoding must therefore end with the
    // key's OCTET STRING, 04 02 01 02, and not with an empty attribute set.
    EXPECT_EQ(Bytes(der.end() - 4, der.end()), (Bytes{0x04, 0x02, 0x01, 0x02}));
}

// Every typed attribute that holds a value object: absent, set twice, held
// twice in a file, removed.
TEST(PrivateKeyInfoAttributes, TypedValuesAreHeldOnceWithOneValue) {
    test::LiveObjectGuard live;
    test::RegisteredNationalProvider provider;
    using Info = UAPrivateKeyInfo;
    // The accessors are held as member pointers so that one loop body puts all six attributes
    // through the same steps. The code and the OID must name the same attribute as the three
    // methods, and make must produce a value that its setter accepts.
    struct Row {
        const char* what;
        int32_t code;
        const char* oid;
        uint32_t (Info::*get)(void**);
        uint32_t (Info::*set)(IQmkInterface*);
        uint32_t (Info::*remove)();
        std::function<Ref<IQmkInterface>(uint8_t)> make;
    };
    const Row rows[] = {
        {"key id", QMK_ATTR_KEY_ID, "1.3.6.1.4.1.19398.1.1.2.1", &Info::GetKeyIDAttribute,
         &Info::SetKeyIDAttribute, &Info::RemoveKeyIDAttribute, KeyIDValue},
        {"key id 2", QMK_ATTR_KEY_ID_5, "1.3.6.1.4.1.19398.1.1.2.5", &Info::GetKeyIDAttribute2,
         &Info::SetKeyIDAttribute2, &Info::RemoveKeyIDAttribute2, KeyIDValue},
        {"key id 3", QMK_ATTR_KEY_ID_7, "1.3.6.1.4.1.19398.1.1.2.7", &Info::GetKeyIDAttribute3,
         &Info::SetKeyIDAttribute3, &Info::RemoveKeyIDAttribute3, KeyIDValue},
        {"key id 4", QMK_ATTR_KEY_ID_8, "1.3.6.1.4.1.19398.1.1.2.8", &Info::GetKeyIDAttribute4,
         &Info::SetKeyIDAttribute4, &Info::RemoveKeyIDAttribute4, KeyIDValue},
        {"generator", QMK_ATTR_PRNG_PARAMS, "1.3.6.1.4.1.19398.1.1.2.6", &Info::GetPRNGParams,
         &Info::SetPRNGParams, &Info::RemovePRNGParams, PRNGValue},
        {"key agreement", QMK_ATTR_ECDH_PARAMS, "1.3.6.1.4.1.19398.1.1.2.2", &Info::GetECDHParams,
         &Info::SetECDHParams, &Info::RemoveECDHParams, ECDHValue},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Owned<Info> info;
        SetMainKey(*info.Get(), kDSTUOid, {1, 2});
        Info& self = *info.Get();
        // Starts as a non-null pointer, so that the check below proves the getter clears its
        // output when the attribute is absent.
        void* none = &info;
        EXPECT_EQ((self.*row.get)(&none), QMK_E_ABSENT);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ((self.*row.remove)(), QMK_E_ABSENT);

        Ref<IQmkInterface> first = row.make(1), second = row.make(2);
        // Without this difference the test could not tell whether the second set replaced the
        // first value.
        ASSERT_NE(DerOf(first.Get()), DerOf(second.Get()));
        ASSERT_EQ((self.*row.set)(first.Get()), QMK_OK);
        ASSERT_EQ((self.*row.set)(second.Get()), QMK_OK);
        // Setting again must replace the value: one attribute with one value stays, and it is the
        // second one.
        EXPECT_EQ(CountOf(self, row.code), 1);
        Ref<IUAAttribute> attribute;
        ASSERT_EQ(self.GetAttributeByType(row.oid, 0, attribute.Out()), QMK_OK);
        int32_t values = 0;
        ASSERT_EQ(attribute->GetValueCount(&values), QMK_OK);
        EXPECT_EQ(values, 1);
        Ref<IQmkInterface> read;
        ASSERT_EQ((self.*row.get)(read.Out()), QMK_OK);
        EXPECT_EQ(DerOf(read.Get()), DerOf(second.Get()));
        // The value survives the container's DER.
        Ref<Info> decoded = RoundTrip(self);
        Ref<IQmkInterface> reread;
        ASSERT_EQ((decoded.Get()->*row.get)(reread.Out()), QMK_OK);
        EXPECT_EQ(DerOf(reread.Get()), DerOf(second.Get()));

        // Two attributes of the type, or one with two values, are refused.
        const Bytes value = DerOf(first.Get());
        // Puts an attribute holding the first value next to the one already set, so the list now
        // has two of this type.
        AddRawAttribute(self, row.code, {value});
        // Taken after the duplicate was added: the refused set and remove below must leave exactly
        // these bytes.
        const Bytes twice = test::EncodeBytes(self.Value());
        EXPECT_EQ((self.*row.get)(read.Out()), QMK_E_ENCODING);
        EXPECT_EQ((self.*row.set)(first.Get()), QMK_E_ENCODING);
        EXPECT_EQ((self.*row.remove)(), QMK_E_ENCODING);
        EXPECT_EQ(test::EncodeBytes(self.Value()), twice);
        // The typed remove has just refused the duplicates, so the list is emptied as a whole
        // before the next case.
        ASSERT_EQ(self.RemoveAllAttributes(), QMK_OK);
        AddRawAttribute(self, row.code, {value, DerOf(second.Get())});
        EXPECT_EQ((self.*row.get)(read.Out()), QMK_E_ENCODING);

        // Removal works here although reading was refused: one attribute is found, and the number
        // of values in it does not matter for removing it.
        ASSERT_EQ((self.*row.remove)(), QMK_OK);
        EXPECT_EQ(CountOf(self, row.code), 0);
    }
}

// Sets a context on the container, stores key-agreement parameters and reads the context from the
// object that GetECDHParams returns. ECDHValue sets no context of its own, so the values seen
// there come from the container.
TEST(PrivateKeyInfoAttributes, KeyAgreementParametersCarryTheContainersContext) {
    test::LiveObjectGuard live;
    test::RegisteredNationalProvider provider;
    Owned<UAPrivateKeyInfo> info;
    Ref<IUACSPCtxHolder> own;
    ASSERT_EQ(info->QueryInterface(QMK_IID_IUACSPCtxHolder, own.Out()), QMK_OK);
    // Three different members, so that an exchanged or dropped one shows.
    const CSPContext context{{0x44, 0x55, 0x66}};
    ASSERT_EQ(own->SetContext(&context, QMK_CSP_CONTEXT_MASK_ALL), QMK_OK);
    ASSERT_EQ(info->SetECDHParams(ECDHValue(1).Get()), QMK_OK);
    Ref<IUAECDHParams> params;
    ASSERT_EQ(info->GetECDHParams(params.Out()), QMK_OK);
    Ref<IUACSPCtxHolder> holder;
    ASSERT_EQ(params->QueryInterface(QMK_IID_IUACSPCtxHolder, holder.Out()), QMK_OK);
    CSPContext passed{};
    ASSERT_EQ(holder->GetContext(&passed, QMK_CSP_CONTEXT_MASK_ALL), QMK_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(passed.member[i], context.member[i]) << i;
}

// The further DSTU 4145 key: bit counts outside 1-608 are refused before
// anything changes; whole-byte keys read back as set.
TEST(PrivateKeyInfoAttributes, DSTUKeyAttributeBoundsItsBitCount) {
    test::LiveObjectGuard live;
    uint8_t key[QMK_DSTU_PRIVATE_KEY_BYTES];
    // The bytes run upwards from 0x31 and none is zero, so they cannot be confused with the zeros
    // expected after a shorter key.
    for (size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<uint8_t>(0x31 + i);
    struct Row {
        int32_t bits;
        uint32_t rc;
    };
    // 608 bits are 76 whole bytes, the largest key, and 609 is the first count too large. 257
    // covers a key that ends inside a byte.
    const Row rows[] = {{8, QMK_OK},
                        {256, QMK_OK},
                        {257, QMK_OK},
                        {608, QMK_OK},
                        {0, QMK_E_INVALIDARG},
                        {-8, QMK_E_INVALIDARG},
                        {609, QMK_E_INVALIDARG},
                        {1 << 30, QMK_E_INVALIDARG}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bits);
        Owned<UAPrivateKeyInfo> info;
        SetMainKey(*info.Get(), kDSTUOid, {1, 2});
        const uint8_t before[2] = {0x5C, 0x5D};
        // An earlier 16-bit key is in place first: a refused call must leave it as it was, and an
        // accepted one must replace it.
        ASSERT_EQ(info->SetDSTUKeyAttribute(before, 16), QMK_OK);
        const Bytes der = test::EncodeBytes(info->Value());
        ASSERT_EQ(info->SetDSTUKeyAttribute(key, row.bits), row.rc);
        if (row.rc != QMK_OK) {
            EXPECT_EQ(test::EncodeBytes(info->Value()), der);
            continue;
        }
        Ref<UAPrivateKeyInfo> decoded = RoundTrip(*info.Get());
        uint8_t read[QMK_DSTU_PRIVATE_KEY_BYTES];
        // The 0xEE fill shows whether the getter clears the rest of the buffer after the key.
        std::memset(read, 0xEE, sizeof read);
        int32_t bits = 0;
        ASSERT_EQ(decoded->GetDSTUKeyAttribute(read, &bits), QMK_OK);
        EXPECT_EQ(bits, row.bits);
        // For 257 bits whole is 32 and used is 33: the first 32 bytes must equal the key and the
        // last 43 must be zero. The partly used byte between them is not compared.
        const size_t whole = static_cast<size_t>(row.bits / 8);
        EXPECT_EQ(Bytes(read, read + whole), Bytes(key, key + whole));
        const size_t used = static_cast<size_t>((row.bits + 7) / 8);
        EXPECT_EQ(Bytes(read + used, read + sizeof read), Bytes(sizeof read - used, 0));
        // The key set before the loop's own key must be gone, not kept as a second attribute.
        EXPECT_EQ(CountOf(*decoded.Get(), QMK_ATTR_PRIVATE_KEY), 1);
    }
    Owned<UAPrivateKeyInfo> info;
    EXPECT_EQ(info->SetDSTUKeyAttribute(nullptr, 16), QMK_E_INVALIDARG);
    uint8_t read[QMK_DSTU_PRIVATE_KEY_BYTES];
    int32_t bits = 0;
    EXPECT_EQ(info->GetDSTUKeyAttribute(read, &bits), QMK_E_ABSENT);
    EXPECT_EQ(info->RemoveDSTUKeyAttribute(), QMK_E_ABSENT);
    ASSERT_EQ(info->SetDSTUKeyAttribute(key, 256), QMK_OK);
    // The attribute is present at this point, so the error comes from the null buffer and not from
    // absence.
    EXPECT_EQ(info->GetDSTUKeyAttribute(nullptr, &bits), QMK_E_INVALIDARG);
    EXPECT_EQ(info->RemoveDSTUKeyAttribute(), QMK_OK);
    EXPECT_EQ(CountOf(*info.Get(), QMK_ATTR_PRIVATE_KEY), 0);
    // A file's key longer than 76 bytes is refused and nothing is written.
    Bytes longKey{0x03, 0x4E, 0x00};
    // 0x4E is a BIT STRING length of 78: one octet for the unused bits and 77 key bytes, one more
    // than fits. Tag and length octets add 2, so the whole value has 80 bytes.
    longKey.resize(2 + 0x4E, 0x6B);
    AddRawAttribute(*info.Get(), QMK_ATTR_PRIVATE_KEY, {longKey});
    // Sentinels in both outputs, the buffer and the bit count, show that the refusal writes to
    // neither.
    std::memset(read, 0xEE, sizeof read);
    bits = -1;
    EXPECT_EQ(info->GetDSTUKeyAttribute(read, &bits), QMK_E_SIZE);
    EXPECT_EQ(bits, -1);
    EXPECT_EQ(Bytes(read, read + sizeof read), Bytes(sizeof read, 0xEE));
}

// The key block is an OCTET STRING of exactly 64 bytes.
TEST(PrivateKeyInfoAttributes, KeyBlockIsSixtyFourBytes) {
    test::LiveObjectGuard live;
    Owned<UAPrivateKeyInfo> info;
    SetMainKey(*info.Get(), kDSTUOid, {1, 2});
    uint8_t block[QMK_KEY_BLOCK_BYTES];
    // Gives the distinct bytes 0xC0 to 0xFF, so a shifted or cut block would not compare equal.
    for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(0xC0 ^ i);
    uint8_t read[QMK_KEY_BLOCK_BYTES] = {};
    EXPECT_EQ(info->GetKeyBlockAttribute(read), QMK_E_ABSENT);
    ASSERT_EQ(info->SetKeyBlockAttribute(block), QMK_OK);
    Ref<UAPrivateKeyInfo> decoded = RoundTrip(*info.Get());
    ASSERT_EQ(decoded->GetKeyBlockAttribute(read), QMK_OK);
    EXPECT_EQ(Bytes(read, read + sizeof read), Bytes(block, block + sizeof block));
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(decoded->GetAttributeByType("1.3.6.1.4.1.19398.1.1.2.20", 0, attribute.Out()),
              QMK_OK);
    ByteBuffer value{};
    // Reads the stored value itself: tag 04, length 0x40 for 64, then the block unchanged. The
    // buffer belongs to the caller afterwards and is released with FreeBuffer below.
    ASSERT_EQ(attribute->GetValueEncoded(0, &value), QMK_OK);
    Bytes expected{0x04, 0x40};
    expected.insert(expected.end(), block, block + sizeof block);
    EXPECT_EQ(Bytes(value.data, value.data + value.length), expected);
    frame::FreeBuffer(&value);

    // The null checks run while the attribute still exists, so neither result can stem from a
    // missing one.
    EXPECT_EQ(info->SetKeyBlockAttribute(nullptr), QMK_E_INVALIDARG);
    EXPECT_EQ(info->GetKeyBlockAttribute(nullptr), QMK_E_INVALIDARG);
    ASSERT_EQ(info->RemoveKeyBlockAttribute(), QMK_OK);
    // A file's value of another length is refused and nothing is written.
    for (size_t length : {32u, 63u, 65u}) {
        SCOPED_TRACE(length);
        // Drops the attribute of the previous pass, which would otherwise stand beside the new
        // one.
        ASSERT_EQ(info->RemoveAllAttributes(), QMK_OK);
        // These lengths are below 128 and so fit in a single DER length octet; 65 is written as
        // 0x41.
        Bytes octets{0x04, static_cast<uint8_t>(length)};
        octets.resize(2 + length, 0x5A);
        AddRawAttribute(*info.Get(), QMK_ATTR_OCTETS_20, {octets});
        std::memset(read, 0xEE, sizeof read);
        // Too short and too long give the same error, 63 and 65 being the nearest lengths on
        // either side of 64.
        EXPECT_EQ(info->GetKeyBlockAttribute(read), QMK_E_HEADER);
        EXPECT_EQ(Bytes(read, read + sizeof read), Bytes(sizeof read, 0xEE));
    }
}

// The host's pointer lives beside the encoded content: never written, kept
// over a decode.
TEST(PrivateKeyInfoAttributes, UserDataIsNotEncoded) {
    test::LiveObjectGuard live;
    Owned<UAPrivateKeyInfo> info;
    SetMainKey(*info.Get(), kDSTUOid, {1, 2});
    // Non-null at first, so the check shows that a new container really writes a null pointer.
    void* data = &live;
    ASSERT_EQ(info->GetUserData(&data), QMK_OK);
    EXPECT_EQ(data, nullptr);
    const Bytes before = test::EncodeBytes(info->Value());
    int marker = 0;
    ASSERT_EQ(info->SetUserData(&marker), QMK_OK);
    EXPECT_EQ(test::EncodeBytes(info->Value()), before);
    Owned<UAPrivateKeyInfo> other;
    SetMainKey(*other.Get(), "1.2.840.113549.1.1.1", {3});
    // The decode replaces the content with another key under another identifier, while the pointer
    // set before it must remain.
    ASSERT_EQ(DecodeBytes(info.Get(), test::EncodeBytes(other->Value())), QMK_OK);
    ASSERT_EQ(info->GetUserData(&data), QMK_OK);
    EXPECT_EQ(data, &marker);
    EXPECT_EQ(info->GetUserData(nullptr), QMK_E_INVALIDARG);
}

// The mask of every key a container holds, by the main key's identifier and
// the RSA and ECDSA key attributes (a further DSTU 4145 key is not counted).
TEST(PrivateKeyInfoAttributes, KeyKindMaskCountsMainKeyAndKeyAttributes) {
    test::LiveObjectGuard live;
    // A plain INTEGER, not a real key: the mask goes by which attributes are present and does not
    // need their values to be usable keys.
    const Bytes integer{0x02, 0x01, 0x01};
    struct Row {
        const char* oid;
        std::vector<int32_t> attributes;
        int32_t mask;
    };
    // The mask combines 1 for DSTU 4145, 2 for RSA and 4 for ECDSA, so a DSTU main key with an
    // ECDSA attribute gives 1 | 4 = 5. Bits are joined, not added: an RSA main key with an RSA
    // attribute stays 2. An unknown main identifier adds nothing, but the attributes beside it
    // still count.
    const Row rows[] = {
        {kDSTUOid, {}, 1},
        {kDSTUOid, {QMK_ATTR_EC_PRIVATE_KEY}, 5},
        {"1.2.804.2.1.1.1.1.3.1.2", {QMK_ATTR_RSA_PRIVATE_KEY}, 3},
        {"1.2.804.2.1.1.1.1.3.1.1.1.1", {QMK_ATTR_RSA_PRIVATE_KEY, QMK_ATTR_EC_PRIVATE_KEY}, 7},
        {kDSTUOid, {QMK_ATTR_PRIVATE_KEY}, 1},
        {"1.2.840.113549.1.1.11", {}, 2},
        {"1.3.6.1.4.1.19398.1.1.1.5", {QMK_ATTR_RSA_PRIVATE_KEY}, 2},
        {"1.2.840.10045.2.1", {}, 4},
        {"1.2.840.10045.2.1", {QMK_ATTR_RSA_PRIVATE_KEY}, 6},
        {"1.2.840.10045.2", {}, 0},
        {"1.2.3.4", {QMK_ATTR_EC_PRIVATE_KEY}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.oid);
        Owned<UAPrivateKeyInfo> info;
        // The key content is no valid key of any kind, so the main key's bit can come from its
        // identifier alone.
        SetMainKey(*info.Get(), row.oid, {1, 2, 3});
        for (int32_t code : row.attributes) AddRawAttribute(*info.Get(), code, {integer});
        int32_t mask = -1;
        ASSERT_EQ(info->GetKeyKindMask(&mask), QMK_OK);
        EXPECT_EQ(mask, row.mask);
    }
    Owned<UAPrivateKeyInfo> info;
    EXPECT_EQ(info->GetKeyKindMask(nullptr), QMK_E_INVALIDARG);
}

}  // namespace
}  // namespace qmk::national

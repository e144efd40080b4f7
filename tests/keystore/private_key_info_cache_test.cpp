// The container's run-time stores: cached keys selected by their key-kind
// mask, the cached data with copies of their own, and the certificate store;
// none of them is encoded or touched by a decode.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "keystore/private_key_info_test_util.h"
#include "national/keystore/private_key_info.h"
#include "qmk/national_cms.h"
#include "support/asn1_test_util.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using keystore_test::Bytes;
using keystore_test::SetMainKey;

Ref<UAPrivateKeyInfo> Container(const char* oid) {
    Ref<UAPrivateKeyInfo> info(new UAPrivateKeyInfo());
    SetMainKey(*info.Get(), oid, Bytes(32, 0x11));
    return info;
}

class ContainerCacheTest : public ::testing::Test {
protected:
    test::RegisteredNationalProvider national_;
    test::RegisteredIntlProvider intl_;
};

// Keys are selected by their whole mask (0: every key), counted in
// insertion order, keep their identifiers, and are released when removed
// or when the container goes.
TEST_F(ContainerCacheTest, CachedKeysBySelectedKind) {
    test::LiveObjectGuard live;
    Ref<UAPrivateKeyInfo> owner = Container(kDSTUSignPolynomial);
    Ref<UAPrivateKeyInfo> dstu = Container(kDSTUSignPolynomial);
    Ref<UAPrivateKeyInfo> rsa = Container(kOidRsaEncryption);
    uint8_t id[32];
    for (int i = 0; i < 32; ++i) id[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(owner->AddCachedKey(static_cast<IUAPrivateKeyInfo*>(dstu.Get()), 1, id), QMK_OK);
    ASSERT_EQ(owner->AddCachedKey(static_cast<IUAPrivateKeyInfo*>(rsa.Get()), 0, nullptr), QMK_OK);
    ASSERT_EQ(owner->AddCachedKey(static_cast<IUAPrivateKeyInfo*>(rsa.Get()), 0, nullptr), QMK_OK);
    struct Row {
        int32_t kind, count;
    } rows[] = {{0, 3}, {QMK_KIND_DSTU4145, 1}, {QMK_KIND_RSA, 2}, {QMK_KIND_RSA | 1, 0}};
    for (const Row& row : rows) {
        int32_t count = -1;
        ASSERT_EQ(owner->CountCachedKeys(row.kind, &count), QMK_OK);
        EXPECT_EQ(count, row.count) << row.kind;
    }
    IQmkInterface* out = nullptr;
    int32_t hasId = 0;
    uint8_t read[32] = {};
    ASSERT_EQ(owner->GetCachedKey(QMK_KIND_DSTU4145, 0, &out, &hasId, read), QMK_OK);
    EXPECT_EQ(out, static_cast<IQmkInterface*>(static_cast<IUAPrivateKeyInfo*>(dstu.Get())));
    out->Release();
    EXPECT_EQ(hasId, 1);
    EXPECT_EQ(std::memcmp(read, id, 32), 0);
    EXPECT_EQ(owner->GetCachedKey(QMK_KIND_DSTU4145, 1, &out, nullptr, nullptr), QMK_E_NOELEMENT);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(owner->GetCachedKey(0, 2, nullptr, &hasId, nullptr), QMK_OK);
    EXPECT_EQ(hasId, 0);

    // Caches are not encoded and a decode leaves them.
    const Bytes der = test::EncodeBytes(owner->Value());
    EXPECT_EQ(der, test::EncodeBytes(Container(kDSTUSignPolynomial)->Value()));
    ASSERT_EQ(keystore_test::DecodeBytes(owner.Get(), der), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(owner->CountCachedKeys(0, &count), QMK_OK);
    EXPECT_EQ(count, 3);

    EXPECT_EQ(owner->RemoveCachedKey(QMK_KIND_RSA, 2), QMK_E_NOELEMENT);
    ASSERT_EQ(owner->RemoveCachedKey(QMK_KIND_RSA, 0), QMK_OK);
    ASSERT_EQ(owner->CountCachedKeys(QMK_KIND_RSA, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(owner->RemoveAllCachedKeys(QMK_KIND_RSA), QMK_OK);
    ASSERT_EQ(owner->CountCachedKeys(0, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(owner->GetCachedKey(0, 0, nullptr, &hasId, nullptr), QMK_OK);
    EXPECT_EQ(hasId, 1) << "the DSTU 4145 key stays";
    // An object without the container's interface is refused.
    test::Owned<structures::X509Algorithm> other;
    EXPECT_EQ(owner->AddCachedKey(static_cast<IX509Algorithm*>(other.Get()), 0, nullptr),
              QMK_E_NOINTERFACE);
}

// Data are copies of their own: one entry per key, the second value
// replacing the first; an empty value is an entry without bytes.
TEST_F(ContainerCacheTest, CachedDataAreCopiesByKey) {
    Ref<UAPrivateKeyInfo> owner = Container(kDSTUSignPolynomial);
    Bytes first = {1, 2, 3}, second = {9, 8, 7, 6};
    ByteBuffer in{3, first.data()};
    ASSERT_EQ(owner->SetCachedData(5, &in), QMK_OK);
    first[0] = 0x55;  // the container holds its own copy
    in = ByteBuffer{4, second.data()};
    ASSERT_EQ(owner->SetCachedData(5, &in), QMK_OK);
    ByteBuffer out{};
    ASSERT_EQ(owner->GetCachedData(5, &out), QMK_OK);
    EXPECT_EQ(Bytes(out.data, out.data + out.length), second);
    frame::FreeBuffer(&out);
    ByteBuffer empty{0, nullptr};
    ASSERT_EQ(owner->SetCachedData(6, &empty), QMK_OK);
    ASSERT_EQ(owner->SetCachedData(7, nullptr), QMK_OK);
    for (int32_t key : {6, 7}) {
        out = ByteBuffer{5, first.data()};
        ASSERT_EQ(owner->GetCachedData(key, &out), QMK_OK);
        EXPECT_EQ(out.length, 0u);
        EXPECT_EQ(out.data, nullptr);
    }
    EXPECT_EQ(owner->GetCachedData(5, nullptr), QMK_OK);
    EXPECT_EQ(owner->GetCachedData(8, nullptr), QMK_E_NOELEMENT);
    ASSERT_EQ(owner->RemoveCachedData(5), QMK_OK);
    EXPECT_EQ(owner->RemoveCachedData(5), QMK_E_NOELEMENT);
    EXPECT_EQ(owner->GetCachedData(5, &out), QMK_E_NOELEMENT);
    EXPECT_EQ(owner->GetCachedData(6, nullptr), QMK_OK);
}

TEST_F(ContainerCacheTest, CertificateStoreIsMadeOnceAndKept) {
    test::LiveObjectGuard live;
    Ref<UAPrivateKeyInfo> owner = Container(kDSTUSignPolynomial);
    IUASignedData* first = nullptr;
    IUASignedData* second = nullptr;
    ASSERT_EQ(owner->GetCertificateStore(&first), QMK_OK);
    ASSERT_EQ(owner->GetCertificateStore(&second), QMK_OK);
    EXPECT_EQ(first, second);
    test::ExpectSameInterface(first, QMK_IID_IUASignedData);
    first->Release();
    second->Release();
}

}  // namespace
}  // namespace qmk::national

// The national signed record: its bytes, its signer fields, DSTU 4145
// signing and verification through the test provider (tampered gives 10),
// the built-in S-box for parameters without a DKE, and its time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/ref.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/cms/sign_ext_info.h"
#include "national/cms/signer_info.h"
#include "ocsp/ocsp_test_util.h"
#include "providers/provider_test_util.h"
#include "qmk/national_signer.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

namespace slot = qmk::testing::uacsp_slot;
using test::FromHex;
using test::ToHex;

std::vector<uint8_t> EncodeRecord(IUASignExtInfo* record) {
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(record->Encode(&out), QMK_OK);
    std::vector<uint8_t> der(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return der;
}

uint32_t DecodeRecord(IUASignExtInfo* record, const std::vector<uint8_t>& der) {
    const ByteBuffer in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
    return record->Decode(&in);
}

Ref<IUASignExtInfo> NewRecord() {
    Ref<IUASignExtInfo> record;
    EXPECT_EQ(record.Create(asn1::FactoryOf<UASignExtInfo>(), QMK_IID_IUASignExtInfo), QMK_OK);
    return record;
}

std::vector<uint8_t> Signed20(const std::string& hex) {
    const std::vector<uint8_t> bytes = FromHex(hex);
    std::vector<uint8_t> out(20 - bytes.size(), (bytes[0] & 0x80) != 0 ? 0xFF : 0x00);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

const SYSTEMTIME kTime{2024, 3, 0, 4, 5, 6, 7, 0};

// A record of kTime under the polynomial-basis identifier, not signed yet
// (an empty signature), decoded so that it encodes.
Ref<IUASignExtInfo> UnsignedRecord() {
    Ref<IUASignExtInfo> record = NewRecord();
    EXPECT_EQ(DecodeRecord(record.Get(), FromHex("3023" "300F" "170D3234303330343035303630375A"
                                                 "300D060B2A86240201010101030101" "030100")),
              QMK_OK);
    return record;
}

TEST(UASignExtInfo, NewRecordAndSignerFields) {
    test::LiveObjectGuard live;
    Ref<IUASignExtInfo> fresh = NewRecord();
    SYSTEMTIME now{};
    ASSERT_EQ(fresh->GetTime(&now), QMK_OK);
    EXPECT_GE(now.wYear, 2024) << "made with the current time";
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(fresh->Encode(&out), QMK_E_NOVALUE) << "no signature algorithm before signing";

    Ref<IUASignExtInfo> record = UnsignedRecord();
    int32_t present = -1;
    ASSERT_EQ(record->HasSigner(&present), QMK_OK);
    EXPECT_EQ(present, 0);
    qmk_wchar_t issuer[64];
    uint32_t size = 64;
    uint8_t first[20], second[20];
    EXPECT_EQ(record->GetSigner(issuer, &size, first, second), QMK_E_ABSENT);

    ASSERT_EQ(record->SetTime(&kTime), QMK_OK);
    const std::vector<uint8_t> small = Signed20("2A");
    const std::vector<uint8_t> negative = Signed20("80");
    ASSERT_EQ(record->SetSigner(u"CN=I", small.data(), negative.data()), QMK_OK);
    const std::vector<uint8_t> der = EncodeRecord(record.Get());
    // toBeSigned: the UTCTime, then [0] { Name, 02 01 2A, 02 01 80 }.
    EXPECT_EQ(ToHex(der).substr(0, 4 + 4 + 30 + 4 + 4 + 28 + 12),
              ToHex(der).substr(0, 4) + "3027" "170D3234303330343035303630375A" "A016" "3014"
              "300C310A300806035504030C0149" "02012A" "020180");
    ASSERT_EQ(record->GetSigner(nullptr, &size, nullptr, nullptr), QMK_OK);
    ASSERT_EQ(record->GetSigner(issuer, &size, first, second), QMK_OK);
    EXPECT_EQ(std::u16string(issuer), u"CN=I");
    EXPECT_EQ(ToHex(first, 20), std::string(38, '0') + "2A");
    EXPECT_EQ(ToHex(second, 20), std::string(38, 'F') + "80") << "sign-filled";

    // Removed, the signer is left out and comes back with the next set.
    ASSERT_EQ(record->RemoveSigner(), QMK_OK);
    EXPECT_EQ(ToHex(EncodeRecord(record.Get())).find("A016"), std::string::npos);
    EXPECT_EQ(record->GetSigner(issuer, &size, first, second), QMK_E_ABSENT);

    // Decoded again, the record writes back what it read.
    Ref<IUASignExtInfo> again = NewRecord();
    ASSERT_EQ(DecodeRecord(again.Get(), der), QMK_OK);
    EXPECT_EQ(EncodeRecord(again.Get()), der);
    SYSTEMTIME back{};
    ASSERT_EQ(again->GetTime(&back), QMK_OK);
    EXPECT_EQ(back.wYear, 2024);
    EXPECT_EQ(back.wSecond, 7);
}

// The time is a UTCTime: years it cannot hold are refused and change
// nothing, so 2050 never comes back as 1950.
TEST(UASignExtInfo, TimesOutsideUtcYearsAreRefused) {
    test::LiveObjectGuard live;
    Ref<IUASignExtInfo> record = NewRecord();
    ASSERT_EQ(record->SetTime(&kTime), QMK_OK);
    for (uint16_t year : {2050, 1949}) {
        SYSTEMTIME t = kTime;
        t.wYear = year;
        EXPECT_EQ(record->SetTime(&t), QMK_E_INVALIDARG) << year;
        SYSTEMTIME back{};
        ASSERT_EQ(record->GetTime(&back), QMK_OK);
        EXPECT_EQ(back.wYear, 2024);
    }
}

// A signer the record cannot take or give back is reported, not passed
// over: a text the name refuses leaves the signer as it was, and an
// integer of more than 20 bytes gives 2 instead of an unwritten output.
TEST(UASignExtInfo, SignerFailuresAreReported) {
    test::LiveObjectGuard live;
    Ref<IUASignExtInfo> record = UnsignedRecord();
    ASSERT_EQ(record->SetTime(&kTime), QMK_OK);
    const std::vector<uint8_t> one = Signed20("01");
    ASSERT_EQ(record->SetSigner(u"CN=I", one.data(), one.data()), QMK_OK);
    const std::vector<uint8_t> before = EncodeRecord(record.Get());
    EXPECT_NE(record->SetSigner(u"C=\u0416\u0416\u0416", one.data(), one.data()), QMK_OK)
        << "a country that is no PrintableString of two letters";
    EXPECT_EQ(EncodeRecord(record.Get()), before);

    // first is a 21-byte INTEGER.
    const std::string big = "0215" "01" + std::string(40, '0');
    const std::string tbs = "170D3234303330343035303630375A" "A01E" "301C" "3000" + big + "020101";
    const std::string der = "3046" "302F" + tbs + "300F060D2A862402010101010301010101" "03020000";
    Ref<IUASignExtInfo> decoded = NewRecord();
    ASSERT_EQ(DecodeRecord(decoded.Get(), FromHex(der)), QMK_OK) << der;
    qmk_wchar_t issuer[8];
    uint32_t size = 8;
    uint8_t first[20], second[20];
    std::fill(first, first + 20, 0xEE);
    EXPECT_EQ(decoded->GetSigner(issuer, &size, first, second), QMK_E_INVALIDARG);
    EXPECT_EQ(ToHex(first, 20), std::string(40, 'E')) << "nothing written";
}


class SignExtInfoSigning : public test::OcspProviders {
protected:
    // Parameters on the first curve of `basis` (1 polynomial, 0 normal)
    // with the DKE of `sbox` (null: none), and a key pair on it.
    void MakeKey(int32_t basis, const uint8_t* sbox) {
        if (params_ != nullptr) params_->Release();
        params_ = test::New<UADSTU4145Params, IUADSTU4145Params>(QMK_IID_IUADSTU4145Params);
        ASSERT_EQ(params_->SetNamedCurve(basis, basis != 0 ? 6 : 0, sbox), QMK_OK);
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        ASSERT_EQ(params_->GetCurve(&curve, &point, nullptr), QMK_OK);
        ASSERT_EQ(national_.GenerateKeyPair(&curve, &point, dstuPrivate_, dstuPublic_), 0u);
    }
};

TEST_F(SignExtInfoSigning, SignsAndVerifiesAndTamperedGivesTen) {
    {
        const int32_t basis = 1;
        MakeKey(basis, nullptr);
        Ref<IUASignExtInfo> record = NewRecord();
        ASSERT_EQ(record->SetTime(&kTime), QMK_OK);
        const std::vector<uint8_t> one = Signed20("01");
        ASSERT_EQ(record->SetSigner(u"CN=I", one.data(), one.data()), QMK_OK);
        ASSERT_EQ(record->Sign(dstuPrivate_, 1, params_), QMK_OK);
        const std::vector<uint8_t> der = EncodeRecord(record.Get());
        const std::string oid = basis != 0 ? "060B2A86240201010101030101" : "060B2A86240201010101030102";
        std::optional<test::Element> algorithm = test::ElementAtPath(der, {1});
        ASSERT_TRUE(algorithm);
        EXPECT_EQ(ToHex(algorithm->Whole(der)), "300D" + oid) << "no parameters";
        std::optional<test::Element> signature = test::ElementAtPath(der, {2});
        ASSERT_TRUE(signature);
        const std::vector<uint8_t> bits = signature->Content(der);
        ASSERT_GE(bits.size(), 3u);
        EXPECT_EQ(bits[0], 0) << "whole bytes";
        EXPECT_EQ(bits[1], 0x04) << "an OCTET STRING inside the BIT STRING";
        EXPECT_EQ(bits[2] + 3u, bits.size());
        EXPECT_EQ(record->Verify(dstuPublic_, 0, params_), QMK_OK);

        // Read back from its bytes it verifies; changed, it does not.
        Ref<IUASignExtInfo> decoded = NewRecord();
        ASSERT_EQ(DecodeRecord(decoded.Get(), der), QMK_OK);
        EXPECT_EQ(decoded->Verify(dstuPublic_, 0, params_), QMK_OK);
        SYSTEMTIME later = kTime;
        later.wSecond = 8;
        ASSERT_EQ(decoded->SetTime(&later), QMK_OK);
        EXPECT_EQ(decoded->Verify(dstuPublic_, 0, params_), QMK_E_PROVIDER);
        std::vector<uint8_t> flipped = der;
        flipped[signature->offset + signature->header + 5] ^= 0x01;
        ASSERT_EQ(DecodeRecord(decoded.Get(), flipped), QMK_OK);
        EXPECT_EQ(decoded->Verify(dstuPublic_, 0, params_), QMK_E_PROVIDER);
    }
    // Normal-basis parameters give the other identifier, stored before the
    // provider is asked (the test provider signs on polynomial curves only).
    Ref<IUADSTU4145Params> normal;
    ASSERT_EQ(normal.Create(asn1::FactoryOf<UADSTU4145Params>(), QMK_IID_IUADSTU4145Params),
              QMK_OK);
    ASSERT_EQ(normal->SetNamedCurve(0, 0, nullptr), QMK_OK);
    Ref<IUASignExtInfo> record = NewRecord();
    record->Sign(dstuPrivate_, 1, normal.Get());
    const std::vector<uint8_t> der = EncodeRecord(record.Get());
    EXPECT_NE(ToHex(der).find("300D060B2A86240201010101030102"), std::string::npos) << ToHex(der);
}

// Signatures beyond 152 bytes are refused before anything is hashed, and
// an identifier other than the two short DSTU 4145 ones is 259.
TEST_F(SignExtInfoSigning, RefusedSignaturesAndIdentifiers) {
    MakeKey(1, nullptr);
    const std::string tbs = "300F" "170D3234303330343035303630375A";
    const std::string sig153 = "03" "819D" "00" "04" "8199" + std::string(306, 'A');
    const std::string dstu = "300D060B2A86240201010101030101";
    const std::string longId = "300F060D2A862402010101010301010101";
    struct Row {
        const char* name;
        std::string der;
        uint32_t rc;
    } rows[] = {
        {"153-byte signature", tbs + dstu + sig153, QMK_E_ENCODING},
        {"long identifier", tbs + longId + "03020000", QMK_E_ENCODING},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> content = FromHex(row.der);
        const std::vector<uint8_t> der = test::WithLengthOctets(0x30, content, 0);
        Ref<IUASignExtInfo> record = NewRecord();
        ASSERT_EQ(DecodeRecord(record.Get(), der), QMK_OK);
        national_.Log().Clear();
        national_.Log().SetRecording(true);
        EXPECT_EQ(record->Verify(dstuPublic_, 0, params_), row.rc);
        national_.Log().SetRecording(false);
        EXPECT_TRUE(national_.Log().CallsOf(slot::kHash).empty()) << "nothing hashed";
    }
}

// Parameters without a DKE verify with the built-in S-box, the default
// S-box of the national standard; parameters with a DKE hash with theirs.
TEST_F(SignExtInfoSigning, ParametersWithoutDkeHashWithTheBuiltInSBox) {
    QMK_REQUIRE_SHARED("vectors/sboxes.txt");
    std::optional<qmk::test::SBox> standard = qmk::test::SBoxFromVectors("default");
    std::optional<qmk::test::SBox> engine = qmk::test::SBoxFromVectors("engine");
    ASSERT_TRUE(standard && engine);
    EXPECT_EQ(ToHex(BuiltInSBox(), 64), ToHex(standard->data(), 64));

    MakeKey(1, nullptr);
    Ref<IUASignExtInfo> record = NewRecord();
    ASSERT_EQ(record->SetTime(&kTime), QMK_OK);
    ASSERT_EQ(record->Sign(dstuPrivate_, 1, params_), QMK_OK);
    national_.Log().Clear();
    national_.Log().SetRecording(true);
    EXPECT_EQ(record->Verify(dstuPublic_, 0, params_), QMK_OK);
    national_.Log().SetRecording(false);
    auto hashes = national_.Log().CallsOf(slot::kHash);
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(ToHex(hashes[0]->buffers[1]), ToHex(standard->data(), 64));

    // Signed under the engine's S-box as DKE: verifies with it, not without it.
    IUADSTU4145Params* withoutDke = params_;
    withoutDke->AddRef();
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    ASSERT_EQ(withoutDke->GetCurve(&curve, &point, nullptr), QMK_OK);
    Ref<IUADSTU4145Params> withDke;
    ASSERT_EQ(withDke.Create(asn1::FactoryOf<UADSTU4145Params>(), QMK_IID_IUADSTU4145Params),
              QMK_OK);
    ASSERT_EQ(withDke->SetNamedCurve(1, 6, engine->data()), QMK_OK);
    ASSERT_EQ(record->Sign(dstuPrivate_, 1, withDke.Get()), QMK_OK);
    EXPECT_EQ(record->Verify(dstuPublic_, 0, withDke.Get()), QMK_OK);
    EXPECT_EQ(record->Verify(dstuPublic_, 0, withoutDke), QMK_E_PROVIDER);
    withoutDke->Release();
}

// As the unsigned attribute of a signer info the record comes back typed
// and still verifies.
TEST_F(SignExtInfoSigning, TravelsAsTheSignerInfoAttribute) {
    MakeKey(1, nullptr);
    Ref<IUASignExtInfo> record = NewRecord();
    ASSERT_EQ(record->SetTime(&kTime), QMK_OK);
    ASSERT_EQ(record->Sign(dstuPrivate_, 1, params_), QMK_OK);
    Ref<IUASignerInfo> signer;
    ASSERT_EQ(signer.Create(asn1::FactoryOf<UASignerInfo>(), QMK_IID_IUASignerInfo), QMK_OK);
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(CreateAttributeByCode(QMK_ATTR_SIGN_EXT_INFO, attribute.Out()), QMK_OK);
    ASSERT_EQ(attribute->AddValue(record.Get()), QMK_OK);
    ASSERT_EQ(signer->AddUnsignedAttribute(attribute.Get()), QMK_OK);
    int32_t present = 0;
    ASSERT_EQ(signer->HasSignExtInfo(&present), QMK_OK);
    EXPECT_EQ(present, 1);
    Ref<IUASignExtInfo> back;
    ASSERT_EQ(signer->GetSignExtInfo(back.Out()), QMK_OK);
    EXPECT_EQ(EncodeRecord(back.Get()), EncodeRecord(record.Get()));
    EXPECT_EQ(back->Verify(dstuPublic_, 0, params_), QMK_OK);
}

}  // namespace
}  // namespace qmk::national

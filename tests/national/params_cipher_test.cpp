// Cipher parameters: the GOST 28147 forms (IV and S-box, key-protection
// values, S-box by DKE or identifier), the Triple-DES and AES IVs against
// what `openssl cms -encrypt` writes, and the encryption-algorithm choice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/class_table.h"
#include "frame/root.h"
#include "national/params/cipher_params.h"
#include "national/params/gost28147_params.h"
#include "national/params/sbox.h"
#include "providers/national_provider.h"
#include "qmk/x509.h"
#include "structures/oids.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using qmk::test::DecodeAll;
using qmk::test::EncodeBytes;
using qmk::test::FromHex;
using qmk::test::LiveObjectGuard;
using qmk::test::Make;
using qmk::test::ToHex;
using qmk::testing::NationalProvider;

using Bytes = std::vector<uint8_t>;

// The DKE of the default S-box.
const char kDefaultDKE[] =
    "A9D6EB45F13C708280C4967B231F5EADF658EBA4C037291D38D96BF025CA4E17"
    "F8E9720DC615B43A28975F0BC1DEA36438B564EA2C179FD0123E6DB8FAC57904";
// Kept as hex text, so that it can be joined straight into the expected encodings; it stands for 8
// bytes.
const char kIV[] = "0102030405060708";

// Registers a provider for each test, because an encoding without a DKE takes its S-box from
// there. live_ is declared last and so is destroyed first, while the provider still exists.
class GostParams : public ::testing::Test {
protected:
    test::RegisteredNationalProvider provider_;
    LiveObjectGuard live_;
};

// An S-box unlike the default one, in memory.
Bytes OtherSBox() {
    // Reversing only reorders the default box, so each entry is still a value that the default box
    // contains.
    Bytes box(NationalProvider::DefaultSBox(), NationalProvider::DefaultSBox() + 64);
    std::reverse(box.begin(), box.end());
    return box;
}

TEST_F(GostParams, ParametersWithAndWithoutDke) {
    Bytes iv = FromHex(kIV), other = OtherSBox();
    uint8_t gotIV[8], gotSBox[64];

    // New: both members written after Set.
    auto made = Make<UAGOST28147Parameters, IUAGOST28147Parameters>();
    Ref<IASN1Type> owner(made.type);
    EXPECT_EQ(made.iface->Get(gotIV, gotSBox), QMK_E_ENCODING) << "no IV yet";
    ASSERT_EQ(made.iface->Set(iv.data(), other.data()), QMK_OK);
    // SBoxToDKE converts in place, so it works on a copy: other is still needed in its unpacked
    // form for the comparison with Get below.
    Bytes packed = other;
    SBoxToDKE(packed.data());
    // The outer length 0x4C is 76: 2 + 8 bytes for the IV and 2 + 64 for the DKE.
    EXPECT_EQ(ToHex(EncodeBytes(made.type)),
              "304C0408" + std::string(kIV) + "0440" + ToHex(packed));
    ASSERT_EQ(made.iface->Get(gotIV, gotSBox), QMK_OK);
    EXPECT_EQ(ToHex(gotIV, 8), kIV);
    // The DER holds the packed form, but Get must return the unpacked box that was passed to Set.
    EXPECT_EQ(ToHex(gotSBox, 64), ToHex(other));

    // Decoded without the DKE: the provider's default S-box; written again
    // without it, also after Set.
    const std::string ivOnly = "300A0408" + std::string(kIV);
    // The outer length here is 0x0A, just the 2 + 8 bytes of the IV, so there is no DKE to read
    // and Get has to ask the provider.
    auto decoded = Make<UAGOST28147Parameters, IUAGOST28147Parameters>();
    Ref<IASN1Type> decodedOwner(decoded.type);
    ASSERT_EQ(DecodeAll(decoded.type, FromHex(ivOnly)), QMK_OK);
    ASSERT_EQ(decoded.iface->Get(gotIV, gotSBox), QMK_OK);
    EXPECT_EQ(ToHex(gotSBox, 64), ToHex(NationalProvider::DefaultSBox(), 64));
    EXPECT_EQ(ToHex(EncodeBytes(decoded.type)), ivOnly);
    const uint8_t newIV[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // Set is given a box here too, yet the encoding keeps only the new IV. An object decoded
    // without a DKE stays in that form, whereas the new object above wrote both members.
    ASSERT_EQ(decoded.iface->Set(newIV, other.data()), QMK_OK);
    EXPECT_EQ(ToHex(EncodeBytes(decoded.type)), "300A04080909090909090909");

    // The default DKE decodes to the default S-box.
    auto withDefault = Make<UAGOST28147Parameters, IUAGOST28147Parameters>();
    Ref<IASN1Type> withDefaultOwner(withDefault.type);
    ASSERT_EQ(
        DecodeAll(withDefault.type, FromHex("304C0408" + std::string(kIV) + "0440" + kDefaultDKE)),
        QMK_OK);
    ASSERT_EQ(withDefault.iface->Get(gotIV, gotSBox), QMK_OK);
    // Ties the constant to the provider: the packed bytes of kDefaultDKE must unpack to the very
    // box that the provider returns.
    EXPECT_EQ(ToHex(gotSBox, 64), ToHex(NationalProvider::DefaultSBox(), 64));

    // The provider's refusal of the default S-box is 10.
    provider_->Log().FailCall(testing::uacsp_slot::kGetDefaultSBox, 1, 0,
                              testing::ProviderInterface::kSecond);
    // The object without a DKE is used because its Get depends on the provider, so the planted
    // failure of that call reaches the caller.
    EXPECT_EQ(decoded.iface->Get(gotIV, gotSBox), QMK_E_PROVIDER);

    // The optional DKE that does not fit is no DKE: its bytes are left over.
    struct Row {
        // The outer lengths agree with the shortened members, 2 + 7 = 9 and 10 + 2 + 63 = 75 or
        // 0x4B, so the member's size is the one thing wrong. The IV is required and reports its
        // size error directly.
        const char* name;
        std::string der;
        uint32_t code;
    } refused[] = {
        {"IV of 7 bytes",
         "30090407"
         "01020304050607",
         QMK_E_SIZE},
        {"DKE of 63 bytes",
         "304B0408"
         "0102030405060708"
         "043F" +
             std::string(126, '1'),
         QMK_E_ENCODING},
    };
    for (const Row& row : refused) {
        auto other2 = Make<UAGOST28147Parameters, IUAGOST28147Parameters>();
        Ref<IASN1Type> other2Owner(other2.type);
        EXPECT_EQ(DecodeAll(other2.type, FromHex(row.der)), row.code) << row.name;
    }
}

TEST_F(GostParams, DeAndKdpParams) {
    auto de = Make<UAGOST28147DEParams, IUAGOST28147DEParams>();
    Ref<IASN1Type> deOwner(de.type);
    uint8_t iv[8];
    // An object that was never set reports a missing value here, not the encoding error that the
    // combined parameters give in the same state.
    EXPECT_EQ(de.iface->GetIV(iv), QMK_E_NOVALUE);
    // The vector from FromHex lives until the end of this statement. The object must have copied
    // the bytes by then, since the checks below read them back afterwards.
    ASSERT_EQ(de.iface->SetIV(FromHex(kIV).data()), QMK_OK);
    EXPECT_EQ(ToHex(EncodeBytes(de.type)), "300A0408" + std::string(kIV));
    ASSERT_EQ(de.iface->GetIV(iv), QMK_OK);
    EXPECT_EQ(ToHex(iv, 8), kIV);

    auto kdp = Make<UAGOST28147KDPParams, IUAGOST28147KDPParams>();
    Ref<IASN1Type> kdpOwner(kdp.type);
    const uint8_t value[4] = {0xB1, 0xE1, 0xCD, 0xA3};
    // Holds 8 bytes although 7 is the most that Set accepts, so the refused call below still
    // points at real memory for its full length.
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t gotValue[4], gotData[7];
    uint32_t length = 99;
    EXPECT_EQ(kdp.iface->Get(gotValue, gotData, &length), QMK_E_NOVALUE);
    EXPECT_EQ(kdp.iface->Set(value, data, 8), QMK_E_SIZE) << "data of 8 bytes";
    // The refused call must have left nothing behind: the outer length 8 is 2 + 4 for the value
    // and 2 for an OCTET STRING of no bytes.
    ASSERT_EQ(kdp.iface->Set(value, data, 0), QMK_OK);
    EXPECT_EQ(ToHex(EncodeBytes(kdp.type)), "30080404B1E1CDA30400") << "an empty data string";
    // The same object is set again, so this also shows that a later Set replaces the empty data of
    // the earlier one.
    ASSERT_EQ(kdp.iface->Set(value, data, 7), QMK_OK);
    ASSERT_EQ(kdp.iface->Get(gotValue, gotData, &length), QMK_OK);
    EXPECT_EQ(ToHex(gotValue, 4), "B1E1CDA3");
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(ToHex(gotData, 7), "01020304050607");

    // The two classes hold similar small values, so each must refuse the interface of the other.
    test::ExpectNoInterfaces(de.iface, {QMK_IID_IUAGOST28147KDPParams, 0x7777});
    test::ExpectNoInterfaces(kdp.iface, {QMK_IID_IUAGOST28147DEParams});
}

TEST_F(GostParams, SBoxByDkeOrIdentifier) {
    void* out = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAGOST28147SBox, QMK_IID_IUAGOST28147SBox, &out),
              QMK_OK);
    Ref<IUAGOST28147SBox> sbox(static_cast<IUAGOST28147SBox*>(out));
    Ref<IASN1Type> type;
    ASSERT_EQ(type.Query(sbox.Get(), QMK_IID_IASN1Type), QMK_OK);
    int32_t kind = 0;
    uint8_t got[64];
    char text[QMK_SBOX_ID_UNITS];
    EXPECT_EQ(sbox->Get(&kind, got, text), QMK_E_NOVALUE);

    // With both a box and an identifier given, the box wins and "1.2.3" is dropped. The encoding
    // is a bare OCTET STRING, since a choice adds no SEQUENCE around the alternative it holds.
    ASSERT_EQ(sbox->Set(NationalProvider::DefaultSBox(), "1.2.3"), QMK_OK);
    EXPECT_EQ(ToHex(EncodeBytes(type.Get())), "0440" + std::string(kDefaultDKE));
    ASSERT_EQ(sbox->Get(&kind, got, nullptr), QMK_OK);
    // kind tells the caller which output is filled: 1 for the box, 2 for the identifier text.
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(ToHex(got, 64), ToHex(NationalProvider::DefaultSBox(), 64));

    // A null box selects the identifier. Its first two arcs make the byte 2A, and 804 = 6 * 128 +
    // 36 takes two bytes, 86 24; the other eight arcs take one each, 11 in all or 0x0B.
    ASSERT_EQ(sbox->Set(nullptr, "1.2.804.2.1.1.1.1.1.1.1"), QMK_OK);
    EXPECT_EQ(ToHex(EncodeBytes(type.Get())), "060B2A86240201010101010101");
    ASSERT_EQ(sbox->Get(&kind, nullptr, text), QMK_OK);
    EXPECT_EQ(kind, 2);
    EXPECT_STREQ(text, "1.2.804.2.1.1.1.1.1.1.1");
    // Each output may be null, so a caller can ask merely whether a value is readable.
    EXPECT_EQ(sbox->Get(nullptr, nullptr, nullptr), QMK_OK);
    EXPECT_EQ(sbox->Set(nullptr, "not an identifier"), QMK_E_INVALIDARG);

    // A DKE alternative of another size decodes but does not read.
    ASSERT_EQ(DecodeAll(type.Get(), FromHex("0403010203")), QMK_OK);
    // The three-byte string has the right tag, so the decoder takes it as the DKE alternative. Its
    // size is checked when Get tries to unpack it.
    EXPECT_EQ(sbox->Get(&kind, got, nullptr), QMK_E_HEADER);
    // This class answers an unknown interface id with QMK_E_INVALIDARG, so the expected code is
    // passed instead of relying on the helper's default.
    test::ExpectNoInterfaces(sbox.Get(), {QMK_IID_IUAGOST28147Parameters}, QMK_E_INVALIDARG);
}

// ---- Triple-DES and AES IVs ----

// Enveloped messages that `openssl cms -encrypt` writes for an RSA
// recipient, one per content cipher, made once per run.
struct OpensslMessages {
    // Stays false until both messages have been made and read, so a partly filled result cannot
    // pass for a complete one.
    bool ok = false;
    std::string dir;
    Bytes aes256, des3;
};

// The static is initialised on the first call and reused after that, so the key and the messages
// are generated once. Any failing step returns early with ok still false.
const OpensslMessages& Messages() {
    static const OpensslMessages messages = [] {
        OpensslMessages m;
        m.dir = test::TempDir("cipher_params");
        // Each command string begins with its own cd, so the files land in m.dir while the test
        // process keeps its working directory. Success is an exit status of 0.
        auto run = [&](const std::string& command) {
            return test::RunCommand("cd " + m.dir + " && " + command + " >/dev/null 2>&1") == 0;
        };
        if (!run("openssl req -x509 -nodes -newkey rsa:2048 -keyout rsa.key -out rsa.pem "
                 "-subj /CN=recipient -days 1 && printf content > content.txt"))
            return m;
        // Each cipher option is paired with the member that receives its message. Both rounds
        // write the same msg.der, so the file has to be read before the next round replaces it.
        for (auto [cipher, target] : {std::pair{"-aes-256-cbc", &m.aes256}, {"-des3", &m.des3}}) {
            if (!run(std::string("openssl cms -encrypt -binary ") + cipher +
                     " -in content.txt -outform DER -out msg.der rsa.pem"))
                return m;
            auto bytes = test::ReadFile(m.dir + "/msg.der");
            if (!bytes) return m;
            *target = *bytes;
        }
        m.ok = true;
        return m;
    }();
    return messages;
}

// The contentEncryptionAlgorithm parameters of an enveloped ContentInfo:
// ContentInfo { type, [0] EnvelopedData { version, recipientInfos,
// encryptedContentInfo { type, algorithm { oid, parameters }, ... } } }.
Bytes CipherParameters(const Bytes& message) {
    // The indexes follow the structure above, counting from 0: the [0] wrapper, EnvelopedData,
    // encryptedContentInfo, algorithm, parameters. If the path is not there the result is empty,
    // which the caller's size check rejects.
    auto element = test::ElementAtPath(message, {1, 0, 2, 1, 1});
    return element ? element->Whole(message) : Bytes{};
}

// Runs one IV class both ways against OpenSSL's bytes: decoding them must give the IV and the same
// DER, and setting that IV on a new object must produce them again.
template <class T, class I>
void ExpectIVParamsLikeOpenssl(const Bytes& message, size_t ivBytes) {
    Bytes parameters = CipherParameters(message);
    // The parameters are an OCTET STRING with one tag byte and one length byte, so 18 bytes for a
    // 16-byte IV and 10 for an 8-byte one. The offsets of 2 below skip this header.
    ASSERT_EQ(parameters.size(), 2 + ivBytes);
    auto decoded = Make<T, I>();
    Ref<IASN1Type> owner(decoded.type);
    ASSERT_EQ(DecodeAll(decoded.type, parameters), QMK_OK);
    EXPECT_EQ(ToHex(EncodeBytes(decoded.type)), ToHex(parameters));
    Bytes iv(ivBytes);
    ASSERT_EQ(decoded.iface->GetIV(iv.data()), QMK_OK);
    EXPECT_EQ(ToHex(iv), ToHex(parameters.data() + 2, ivBytes));

    auto built = Make<T, I>();
    Ref<IASN1Type> builtOwner(built.type);
    EXPECT_EQ(built.iface->GetIV(iv.data()), QMK_E_NOVALUE);
    ASSERT_EQ(built.iface->SetIV(parameters.data() + 2), QMK_OK);
    EXPECT_EQ(ToHex(EncodeBytes(built.type)), ToHex(parameters)) << "the bytes OpenSSL writes";

    // One byte short is refused by the size constraint.
    Bytes shorter(parameters.begin(), parameters.end() - 1);
    // The length byte is lowered along with the content, 10 to 0F for AES, so the DER stays well
    // formed and the refusal comes from the size constraint, not from truncated input.
    shorter[1] = static_cast<uint8_t>(ivBytes - 1);
    auto refused = Make<T, I>();
    Ref<IASN1Type> refusedOwner(refused.type);
    EXPECT_EQ(DecodeAll(refused.type, shorter), QMK_E_SIZE);
}

TEST(CipherIVParams, AesAndTripleDesIVsAreWhatOpensslWrites) {
    if (!test::HaveOpenSsl()) GTEST_SKIP() << "openssl not found";
    LiveObjectGuard live;
    // Asked for only after the check for the tool, so a machine without openssl skips the test
    // instead of failing it.
    const OpensslMessages& m = Messages();
    ASSERT_TRUE(m.ok) << "openssl could not make the messages in " << m.dir;
    {
        SCOPED_TRACE("aes-256-cbc");
        ExpectIVParamsLikeOpenssl<UAAESCBCParams, IUAAESCBCParams>(m.aes256, 16);
    }
    {
        SCOPED_TRACE("des-ede3-cbc");
        // A fatal failure inside one helper call ends only that call, so the second cipher is
        // still checked if the first one fails.
        ExpectIVParamsLikeOpenssl<UATDESCBCParams, IUATDESCBCParams>(m.des3, 8);
    }
}

// ---- The encryption-algorithm choice ----

TEST(AlgorithmChoice, NullStandsForTheDecryptOnlyScheme) {
    LiveObjectGuard live;
    auto made = Make<UAAlgorithm, IUAAlgorithm>();
    Ref<IASN1Type> owner(made.type);
    Ref<IX509Algorithm> algorithm;
    // Asking for the algorithm interface returns the algorithm held by the choice, so the result
    // depends on the value as well as on the interface id.
    EXPECT_EQ(made.iface->QueryInterface(QMK_IID_IX509Algorithm, algorithm.Out()), QMK_E_NOVALUE)
        << "nothing held";
    EXPECT_FALSE(algorithm);

    struct Row {
        const char* name;
        std::string der;
        const char* oid;
    } rows[] = {
        {"NULL", "0500", kOidKeyProtectionDecryptOnly},
        {"an algorithm identifier", "300D06092A864886F70D0103070500", "1.2.840.113549.1.3.7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows decode into the same object, so the second also shows that a new value
        // replaces the earlier alternative.
        ASSERT_EQ(DecodeAll(made.type, FromHex(row.der)), QMK_OK);
        // The request is repeated because a reference leaked by each one would add up and show in
        // the count below.
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(made.iface->QueryInterface(QMK_IID_IX509Algorithm, algorithm.Out()), QMK_OK);
            char oid[kIdentifierTextSize];
            // The size is passed by address and starts each round as the full capacity of the
            // buffer, whatever the previous call left in it.
            int32_t size = sizeof oid;
            ASSERT_EQ(algorithm->GetAlgorithmOID(oid, &size), QMK_OK);
            EXPECT_STREQ(oid, row.oid);
        }
        // The last algorithm reference is given up here, before the count is taken, because it
        // could otherwise keep the object's count above one.
        algorithm.Reset();
        EXPECT_EQ(ToHex(EncodeBytes(made.type)), row.der) << "written back as decoded";
        // Three asks and releases leave one reference, the owner's.
        EXPECT_EQ(made.type->AddRef(), 2u);
        EXPECT_EQ(made.type->Release(), 1u);
    }
    test::ExpectSameInterface(made.iface, QMK_IID_IQmkInterface);
    test::ExpectNoInterfaces(made.iface, {QMK_IID_IUATDESCBCParams, 0x7777});
}

}  // namespace
}  // namespace qmk::national

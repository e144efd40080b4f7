// Extension value classes: the byte forms and edge cases of key usage,
// extended key usage, basic constraints, key identifiers, alternative names,
// information access, certificate policies and the CRL values, and their
// identity (class table, QueryInterface, GetFactory, Clone, live objects).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "asn1/null.h"
#include "ext_test_support.h"
#include "frame/class_table.h"
#include "national/certs/alt_name.h"
#include "national/certs/basic_constraints.h"
#include "national/certs/cert_policies.h"
#include "national/certs/crl_distr_points.h"
#include "national/certs/crl_values.h"
#include "national/certs/ext_key_usage.h"
#include "national/certs/info_access.h"
#include "national/certs/key_id.h"
#include "national/certs/key_usage.h"
#include "qmk/national_ext.h"

namespace qmk::test::ext {
namespace {

using namespace qmk::national;

// Releases an interface at scope exit.
template <class I>
struct Held {
    I* p;
    // Takes over the reference it is given and adds none, so a pointer from New or QueryInterface
    // can be passed straight in and must not be released again by hand.
    explicit Held(I* object) : p(object) {}
    ~Held() {
        // New records a failed creation and goes on, so the pointer may be null here.
        if (p != nullptr) p->Release();
    }
    // A copy would hold the same single reference and release it a second time.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    I* operator->() const { return p; }
};

Bytes Hex(const std::string& hex) {
    return FromHex(hex);
}

// ---- key usage ----------------------------------------------------------------

TEST(ExtKeyUsageValue, SetKeyUsageWritesTheNamedBits) {
    LiveObjectGuard guard;
    // Bit n of the integer is named bit n of the BIT STRING, which DER stores from the top of the
    // byte. So 0x60, bits 5 and 6, becomes 06 with 1 unused bit, and 0x06, bits 1 and 2, becomes
    // 60 with 5 unused. Bit 8 goes to the top of a second byte. Trailing zero bits are dropped,
    // but the value 0 keeps one bit: 03020700.
    const struct {
        const char* name;
        int32_t value;
        const char* der;
    } rows[] = {
        {"keyCertSign and cRLSign", 0x60, "03020106"},
        {"nonRepudiation and keyEncipherment", 0x06, "03020560"},
        {"digitalSignature alone", 0x01, "03020780"},
        {"decipherOnly needs a second byte", 0x100, "0303070080"},
        {"no bit gives one zero bit", 0, "03020700"},
        {"all nine bits", 0x1FF, "030307FF80"},
        {"bits above 8 take no part in the length", 0x1E60, "03020106"},
    };
    for (const auto& row : rows) {
        Held<IUAKeyUsage> ku(New<UAKeyUsage, IUAKeyUsage>(QMK_IID_IUAKeyUsage));
        ASSERT_EQ(ku->SetKeyUsage(row.value), QMK_OK) << row.name;
        EXPECT_EQ(ToHex(Der(ku.p)), std::string(row.der)) << row.name;
        Held<IUAKeyUsage> back(New<UAKeyUsage, IUAKeyUsage>(QMK_IID_IUAKeyUsage));
        ASSERT_EQ(DecodeAll(back.p, Hex(row.der)), QMK_OK) << row.name;
        // Must start at 0, because GetKeyUsage fills in just the bytes the value holds and leaves
        // the rest of the integer as it was.
        int32_t value = 0;
        ASSERT_EQ(back->GetKeyUsage(&value), QMK_OK);
        // The expected value is cut to the bytes that were encoded: two when bit 8 is set,
        // otherwise one. For 0x1E60 bit 8 is clear, so 0x60 comes back and the higher bits are
        // lost.
        EXPECT_EQ(value, row.value & ((row.value & 0x100) != 0 ? 0x1FF : 0xFF)) << row.name;
    }
}

TEST(ExtKeyUsageValue, GetKeyUsageWritesOnlyTheBytesItHolds) {
    LiveObjectGuard guard;
    Held<IUAKeyUsage> ku(New<UAKeyUsage, IUAKeyUsage>(QMK_IID_IUAKeyUsage));
    ASSERT_EQ(DecodeAll(ku.p, Hex("03020106")), QMK_OK);
    // All bits are set beforehand to make the partial write visible: one byte of bits replaces the
    // low byte with 0x60 and the upper three stay FF. A caller who wants a clean number has to
    // zero the variable first.
    int32_t value = -1;
    ASSERT_EQ(ku->GetKeyUsage(&value), QMK_OK);
    EXPECT_EQ(static_cast<uint32_t>(value), 0xFFFFFF60u);

    // Five bytes of bits do not fit the int: 260, nothing written.
    ASSERT_EQ(DecodeAll(ku.p, Hex("030600FFFFFFFFFF")), QMK_OK);
    // The marker 7 must survive, which shows that the size is checked before the first byte is
    // written.
    value = 7;
    EXPECT_EQ(ku->GetKeyUsage(&value), QMK_E_SIZE);
    EXPECT_EQ(value, 7);
}

// ---- extended key usage ---------------------------------------------------------

TEST(ExtKeyUsageValue, PurposeListEncodesAndRefusesAnEmptyList) {
    LiveObjectGuard guard;
    Held<IUAExtKeyUsage> eku(New<UAExtKeyUsage, IUAExtKeyUsage>(QMK_IID_IUAExtKeyUsage));
    Bytes der;
    // A list without purposes is refused in both directions: it does not encode, and the empty
    // SEQUENCE does not decode. Both give the size code.
    EXPECT_EQ(EncodeObject(eku.p, &der), QMK_E_SIZE);
    EXPECT_EQ(DecodeAll(eku.p, Hex("3000")), QMK_E_SIZE);

    ASSERT_EQ(eku->AddPurpose("1.3.6.1.5.5.7.3.1"), QMK_OK);
    EXPECT_EQ(ToHex(Der(eku.p)), "300A06082B06010505070301");

    EXPECT_EQ(eku->AddPurpose("not.an.oid"), QMK_E_INVALIDARG);
    // The list has one purpose here, so index 2 lies one past the append position. Neither this
    // nor the malformed identifier leaves anything behind, as the count of 3 below confirms.
    EXPECT_EQ(eku->InsertPurpose("1.2.3", 2), QMK_E_INVALIDARG);
    ASSERT_EQ(eku->InsertPurpose("1.2.3", 1), QMK_OK);  // at count: appends
    // The order is now 1.2.4, then 1.3.6.1.5.5.7.3.1, then 1.2.3, because inserting at 0 pushes
    // the others back.
    ASSERT_EQ(eku->InsertPurpose("1.2.4", 0), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(eku->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 3);

    int32_t size = 0;
    ASSERT_EQ(eku->GetPurpose(2, nullptr, &size), QMK_OK);
    EXPECT_EQ(size, 7);  // "1.2.3" + NUL + spare
    char text[16] = {};
    // The size from the query is passed back in as the capacity. It is reused for index 0 too,
    // which works because "1.2.4" needs the same 7 characters.
    ASSERT_EQ(eku->GetPurpose(2, text, &size), QMK_OK);
    EXPECT_STREQ(text, "1.2.3");
    ASSERT_EQ(eku->GetPurpose(0, text, &size), QMK_OK);
    EXPECT_STREQ(text, "1.2.4");
    EXPECT_EQ(eku->GetPurpose(3, text, &size), QMK_E_INVALIDARG);
    EXPECT_EQ(eku->RemovePurpose(3), QMK_E_INVALIDARG);
    ASSERT_EQ(eku->RemovePurpose(0), QMK_OK);
    ASSERT_EQ(eku->RemoveAll(), QMK_OK);
    ASSERT_EQ(eku->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
}

// ---- basic constraints ------------------------------------------------------------

TEST(ExtBasicConstraints, OperationsGiveTheirEncodings) {
    LiveObjectGuard guard;
    enum Op { kCa1, kCa0, kPath0, kPath2, kPath3, kPath5, kRemovePath };
    // The vector codes runs parallel to ops: codes[i] is the expected result of step i, so both
    // need the same length. The order of steps matters: a path length set before cA is refused
    // with 1 and leaves no trace, and clearing cA takes the path length with it. cA FALSE is the
    // default and is omitted, which gives 3000.
    const struct {
        const char* name;
        std::vector<Op> ops;
        std::vector<uint32_t> codes;
        const char* der;
    } rows[] = {
        {"new value", {}, {}, "3000"},
        {"cA TRUE", {kCa1}, {0}, "30030101FF"},
        {"cA TRUE, path length 0", {kCa1, kPath0}, {0, 0}, "30060101FF020100"},
        {"path length without cA gives 1", {kPath3}, {1}, "3000"},
        {"cA FALSE drops both", {kCa1, kPath2, kCa0}, {0, 0, 0}, "3000"},
        {"removed path length comes back when set",
         {kCa1, kPath2, kRemovePath, kPath5},
         {0, 0, 0, 0},
         "30060101FF020105"},
        {"removed path length is left out", {kCa1, kPath2, kRemovePath}, {0, 0, 0}, "30030101FF"},
    };
    for (const auto& row : rows) {
        Held<IUABasicConstraints> bc(
            New<UABasicConstraints, IUABasicConstraints>(QMK_IID_IUABasicConstraints));
        for (size_t i = 0; i < row.ops.size(); ++i) {
            uint32_t rc = 0;
            switch (row.ops[i]) {
                case kCa1:
                    rc = bc->SetCA(1);
                    break;
                case kCa0:
                    rc = bc->SetCA(0);
                    break;
                case kPath0:
                    rc = bc->SetPathLen(0);
                    break;
                case kPath2:
                    rc = bc->SetPathLen(2);
                    break;
                case kPath3:
                    rc = bc->SetPathLen(3);
                    break;
                case kPath5:
                    rc = bc->SetPathLen(5);
                    break;
                case kRemovePath:
                    rc = bc->RemovePathLen();
                    break;
            }
            EXPECT_EQ(rc, row.codes[i]) << row.name << " step " << i;
        }
        // Compared once, after the last step, so a row describes the final state and not the
        // encodings in between.
        EXPECT_EQ(ToHex(Der(bc.p)), std::string(row.der)) << row.name;
    }
}

TEST(ExtBasicConstraints, ReadsWhatWasDecoded) {
    LiveObjectGuard guard;
    Held<IUABasicConstraints> bc(
        New<UABasicConstraints, IUABasicConstraints>(QMK_IID_IUABasicConstraints));
    int32_t ca = -1, path = -1;
    // A new value tells the two fields apart: the path length is reported as absent, while the
    // missing cA reads as its default 0.
    EXPECT_EQ(bc->GetPathLen(&path), QMK_E_ABSENT);
    ASSERT_EQ(bc->GetCA(&ca), QMK_OK);
    EXPECT_EQ(ca, 0);

    // An explicit FALSE reads 0 and is written again.
    ASSERT_EQ(DecodeAll(bc.p, Hex("3003010100")), QMK_OK);
    ASSERT_EQ(bc->GetCA(&ca), QMK_OK);
    EXPECT_EQ(ca, 0);
    // The decoded value remembers that the BOOLEAN was present, so the bytes are reproduced,
    // unlike SetCA(0), which leaves the field out.
    EXPECT_EQ(ToHex(Der(bc.p)), "3003010100");

    ASSERT_EQ(DecodeAll(bc.p, Hex("30070101FF02020100")), QMK_OK);
    ASSERT_EQ(bc->GetCA(&ca), QMK_OK);
    EXPECT_EQ(ca, 1);
    ASSERT_EQ(bc->GetPathLen(&path), QMK_OK);
    // The content bytes 01 00 are big-endian, so they read as 1 * 256 + 0.
    EXPECT_EQ(path, 256);

    // A path length that does not fit an int.
    ASSERT_EQ(DecodeAll(bc.p, Hex("300A0101FF02050100000000")), QMK_OK);
    // The number is 01 00 00 00 00, that is 2 to the power 32. It decodes without complaint, and
    // the refusal comes when it is read into 32 bits.
    EXPECT_EQ(bc->GetPathLen(&path), QMK_E_INVALIDARG);

    // Decoding again leaves no earlier path length behind.
    ASSERT_EQ(DecodeAll(bc.p, Hex("30030101FF")), QMK_OK);
    EXPECT_EQ(bc->GetPathLen(&path), QMK_E_ABSENT);
}

// ---- key identifiers ---------------------------------------------------------------

Bytes Pattern(size_t n, uint8_t start = 1) {
    Bytes out(n);
    // Counts up from start, so a misplaced or dropped byte changes the result. The cast wraps past
    // 255.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(start + i);
    return out;
}

TEST(ExtKeyId, SubjectKeyIdIsOneTo32Bytes) {
    LiveObjectGuard guard;
    Held<IUAPublicKeyID> id(New<UAPublicKeyID, IUAPublicKeyID>(QMK_IID_IUAPublicKeyID));
    // A new identifier encodes as an empty OCTET STRING, although the same bytes are refused at
    // the end of this test when decoded.
    EXPECT_EQ(ToHex(Der(id.p)), "0400");
    const Bytes key = Pattern(33);
    // SetKeyID has no length argument and takes exactly 32 bytes. The 33rd byte of the pattern
    // must not show up in the encoding.
    ASSERT_EQ(id->SetKeyID(key.data()), QMK_OK);
    EXPECT_EQ(Der(id.p), Concat(Hex("0420"), Bytes(key.begin(), key.begin() + 32)));

    // The two lengths just outside the range 1 to 32. A refused set is not neutral here: it clears
    // the previous value, so a caller cannot count on the old identifier afterwards.
    for (uint32_t bad : {0u, 33u}) {
        EXPECT_EQ(id->SetKeyIDBytes(key.data(), bad), QMK_E_SIZE) << bad;
        EXPECT_EQ(ToHex(Der(id.p)), "0400") << "the old value is dropped";
    }
    ASSERT_EQ(id->SetKeyIDBytes(key.data(), 20), QMK_OK);
    uint8_t out[32];
    // The filler proves that the zeros in the result were written: the 20 stored bytes are
    // followed by 12 bytes of padding, up to the fixed 32.
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(id->GetKeyID(out), QMK_OK);
    EXPECT_EQ(Bytes(out, out + 32), Concat(Bytes(key.begin(), key.begin() + 20), Bytes(12, 0)));
    uint32_t length = 0;
    // The other getter reports the true length, which the padded form cannot show.
    ASSERT_EQ(id->GetKeyIDBytes(out, &length), QMK_OK);
    EXPECT_EQ(length, 20u);

    // The header announces 0x21, or 33, bytes, one above the limit. A refused decode keeps the old
    // value, the opposite of a refused set.
    EXPECT_EQ(DecodeAll(id.p, Concat(Hex("0421"), key)), QMK_E_SIZE);
    EXPECT_EQ(Der(id.p), Concat(Hex("0414"), Bytes(key.begin(), key.begin() + 20)))
        << "a failed decode leaves the value as it was";
    EXPECT_EQ(DecodeAll(id.p, Hex("0400")), QMK_E_SIZE);
}

TEST(ExtKeyId, AuthorityKeyIdImplicitAndExplicitForms) {
    LiveObjectGuard guard;
    const Bytes key = Pattern(32, 0x40);
    Held<IUAPublicKeyID> aki(New<UAAuthorityKeyID, IUAPublicKeyID>(QMK_IID_IUAPublicKeyID));
    Bytes der;
    // Without an identifier this class cannot be encoded at all, where the subject form gives an
    // empty string. Reading the identifier fails with the same code.
    EXPECT_EQ(EncodeObject(aki.p, &der), QMK_E_NOVALUE);
    uint8_t out[32];
    uint32_t length = 0;
    EXPECT_EQ(aki->GetKeyIDBytes(out, &length), QMK_E_NOVALUE);
    EXPECT_EQ(aki->SetKeyIDBytes(key.data(), 0), QMK_E_SIZE);
    EXPECT_EQ(aki->SetKeyIDBytes(key.data(), 33), QMK_E_SIZE);

    ASSERT_EQ(aki->SetKeyID(key.data()), QMK_OK);
    // The identifier is written in its implicit form, tag 80 directly followed by the 32 bytes,
    // and the SEQUENCE length is 0x22 = 2 + 32.
    EXPECT_EQ(Der(aki.p), Concat(Hex("30228020"), key));

    // Three layouts that must decode to the same key: the identifier wrapped in A0 with an inner
    // OCTET STRING, or issuer and serial with and without an inner element. The serial 5 is
    // A203020105 in the explicit form and 820105 in the implicit one.
    const struct {
        const char* name;
        Bytes der;
    } forms[] = {
        {"explicit keyIdentifier", Concat(Hex("3024A0220420"), key)},
        {"implicit key id, explicit issuer and serial",
         Concat(Concat(Hex("30338020"), key), Hex("A10A3008820661622E636F6DA203020105"))},
        {"implicit issuer and serial",
         Concat(Concat(Hex("302F8020"), key), Hex("A108820661622E636F6D820105"))},
    };
    for (const auto& form : forms) {
        Held<IUAPublicKeyID> back(New<UAAuthorityKeyID, IUAPublicKeyID>(QMK_IID_IUAPublicKeyID));
        ASSERT_EQ(DecodeAll(back.p, form.der), QMK_OK) << form.name;
        // Cleared on each pass, since the buffer would otherwise still hold the right key from the
        // form before.
        std::memset(out, 0, sizeof out);
        ASSERT_EQ(back->GetKeyIDBytes(out, &length), QMK_OK) << form.name;
        EXPECT_EQ(length, 32u);
        EXPECT_EQ(Bytes(out, out + 32), key) << form.name;
        EXPECT_EQ(Der(back.p), form.der) << form.name << " re-encodes in its form";
    }

    // Without keyIdentifier the value does not decode; a key id over 32
    // bytes decodes but does not fit the caller's array.
    EXPECT_EQ(DecodeAll(aki.p, Hex("3003820105")), QMK_E_ENCODING);
    // The length byte 0x21 announces 33 key bytes. The limit of 32 is applied on reading, not on
    // decoding, unlike in the subject key identifier.
    ASSERT_EQ(DecodeAll(aki.p, Concat(Hex("30238021"), Pattern(33))), QMK_OK);
    EXPECT_EQ(aki->GetKeyID(out), QMK_E_ENCODING);
}

// ---- CRL values ----------------------------------------------------------------------

TEST(ExtCrlValues, CrlNumberAsTwentyBytes) {
    LiveObjectGuard guard;
    Held<IUACRLNumber> number(New<UACRLNumber, IUACRLNumber>(QMK_IID_IUACRLNumber));
    // Numbers cross the interface as 20 bytes, most significant first, in two's complement.
    uint8_t out[20];
    EXPECT_EQ(number->GetNumber(out), QMK_E_NOVALUE);

    Bytes in(20, 0);
    in[19] = 0x05;
    ASSERT_EQ(number->SetNumber(in.data()), QMK_OK);
    // The 19 leading zeros are dropped, since DER uses the shortest form of an INTEGER.
    EXPECT_EQ(ToHex(Der(number.p)), "020105");

    Bytes negative(20, 0);
    negative[0] = 0x80;
    ASSERT_EQ(number->SetNumber(negative.data()), QMK_OK);
    // The top bit is set, so this is a negative number that needs its full 20 bytes. No zero byte
    // is put in front to make it positive.
    EXPECT_EQ(Der(number.p), Concat(Hex("0214"), negative));

    Bytes ffs(20, 0xFF);
    ffs[19] = 0x7F;  // -129: FF 7F
    ASSERT_EQ(number->SetNumber(ffs.data()), QMK_OK);
    // Of the 19 leading FF bytes one has to stay: 7F alone would read as +127.
    EXPECT_EQ(ToHex(Der(number.p)), "0202FF7F");

    const std::string ff19(38, 'F');
    // Short values are widened by their sign: FF becomes twenty FF bytes, and 0A0B gets 18 zeros
    // in front. The 21-byte value starts with 00 because it is positive with its next bit set, so
    // it cannot be cut to 20 bytes and is refused on reading.
    const struct {
        std::string der;
        uint32_t rc;
        Bytes expect;
    } reads[] = {
        {"0201FF", QMK_OK, Bytes(20, 0xFF)},
        {"02020A0B", QMK_OK, Concat(Bytes(18, 0), Hex("0A0B"))},
        {"021500FF" + ff19, QMK_E_INVALIDARG, {}},  // 21 bytes: does not fit
        {"0214" + ff19 + "7F", QMK_OK, Concat(Bytes(19, 0xFF), Hex("7F"))},
    };
    for (const auto& row : reads) {
        ASSERT_EQ(DecodeAll(number.p, Hex(row.der)), QMK_OK) << row.der;
        EXPECT_EQ(number->GetNumber(out), row.rc) << row.der;
        if (row.rc == QMK_OK) {
            EXPECT_EQ(Bytes(out, out + 20), row.expect) << row.der;
        }
        // The encoding is unchanged even for the number that could not be read, so a failed
        // GetNumber does not disturb the value.
        EXPECT_EQ(ToHex(Der(number.p)), row.der);
    }
}

TEST(ExtCrlValues, ReasonAndInvalidityDate) {
    LiveObjectGuard guard;
    Held<IUACRLReasons> reason(New<UACRLReasons, IUACRLReasons>(QMK_IID_IUACRLReasons));
    ASSERT_EQ(reason->SetReason(1), QMK_OK);
    EXPECT_EQ(ToHex(Der(reason.p)), "0A0101");
    ASSERT_EQ(reason->SetReason(300), QMK_OK);  // not checked against the reason values
    // 300 is 0x012C and takes two content bytes in the ENUMERATED.
    EXPECT_EQ(ToHex(Der(reason.p)), "0A02012C");
    ASSERT_EQ(DecodeAll(reason.p, Hex("0A0106")), QMK_OK);
    int32_t value = 0;
    ASSERT_EQ(reason->GetReason(&value), QMK_OK);
    EXPECT_EQ(value, 6);

    Held<IUAInvalidityDate> date(
        New<UAInvalidityDate, IUAInvalidityDate>(QMK_IID_IUAInvalidityDate));
    SYSTEMTIME now{};
    ASSERT_EQ(date->GetTime(&now), QMK_OK);
    // This relies on the clock of the machine that runs the test: a year set before 2025 makes it
    // fail.
    EXPECT_GE(now.wYear, 2025) << "a new value holds the current time";
    // The third field of SYSTEMTIME is the day of the week, set to 0 here, so the 2 after it is
    // the day. The result is 20240102030405Z, 15 characters or 0F.
    const SYSTEMTIME t{2024, 1, 0, 2, 3, 4, 5, 0};
    ASSERT_EQ(date->SetTime(&t), QMK_OK);
    EXPECT_EQ(Der(date.p), Concat(Hex("180F"), Ascii("20240102030405Z")));
    const SYSTEMTIME late{2100, 12, 0, 31, 23, 59, 58, 0};
    ASSERT_EQ(date->SetTime(&late), QMK_OK);  // GeneralizedTime takes any year
    ASSERT_EQ(DecodeAll(date.p, Concat(Hex("180F"), Ascii("19991231235958Z"))), QMK_OK);
    SYSTEMTIME got{};
    ASSERT_EQ(date->GetTime(&got), QMK_OK);
    EXPECT_EQ(got.wYear, 1999);
    EXPECT_EQ(got.wSecond, 58);
    // The same moment as a UTCTime, tag 17 with a two-digit year, is refused: the class takes
    // GeneralizedTime, tag 18.
    EXPECT_EQ(DecodeAll(date.p, Concat(Hex("170D"), Ascii("991231235958Z"))), QMK_E_ENCODING);
}

// ---- alternative names ------------------------------------------------------------

TEST(ExtAltName, NamesByTypeAndText) {
    LiveObjectGuard guard;
    Held<IUAAltName> names(New<UAAltName, IUAAltName>(QMK_IID_IUAAltName));
    Bytes der;
    // At least one name is needed before the list can be encoded.
    EXPECT_EQ(EncodeObject(names.p, &der), QMK_E_SIZE);

    ASSERT_EQ(names->AddName(QMK_GENERAL_NAME_DNS, "example"), QMK_OK);
    EXPECT_EQ(Der(names.p), Concat(Hex("30098207"), Ascii("example")));
    int32_t type = 0, length = 0;
    ASSERT_EQ(names->GetName(0, &type, nullptr, &length), QMK_OK);
    EXPECT_EQ(type, QMK_GENERAL_NAME_DNS);
    // The length counts the text without its terminator, unlike the sizes given for identifiers
    // elsewhere, so the buffer below gets one character more.
    EXPECT_EQ(length, 7);

    // Code-page-1251 text survives the wide conversion: "Іван" in an other name.
    const char* upn = "\xB2\xE2\xE0\xED@pki.ua";
    ASSERT_EQ(names->AddName(QMK_GENERAL_NAME_UPN, upn), QMK_OK);
    ASSERT_EQ(names->InsertName(QMK_GENERAL_NAME_RFC822, "a@b.ua", 0), QMK_OK);
    ASSERT_EQ(names->AddName(QMK_GENERAL_NAME_DIRECTORY, "CN=A;C=UA"), QMK_OK);
    // The order differs from the order of the calls because the mail address was inserted at index
    // 0, ahead of the DNS name added first.
    const struct {
        int32_t type;
        std::string text;
    } expect[] = {{QMK_GENERAL_NAME_RFC822, "a@b.ua"},
                  {QMK_GENERAL_NAME_DNS, "example"},
                  {QMK_GENERAL_NAME_UPN, upn},
                  {QMK_GENERAL_NAME_DIRECTORY, "CN=A;C=UA"}};
    int32_t count = 0;
    ASSERT_EQ(names->GetCount(&count), QMK_OK);
    ASSERT_EQ(count, 4);
    for (int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(names->GetName(i, &type, nullptr, &length), QMK_OK) << i;
        // Filled with 'x' so that the NUL checked in the last place must have been written by
        // GetName.
        std::string text(static_cast<size_t>(length) + 1, 'x');
        ASSERT_EQ(names->GetName(i, &type, text.data(), &length), QMK_OK) << i;
        EXPECT_EQ(type, expect[i].type) << i;
        EXPECT_EQ(text.c_str(), expect[i].text) << i;
        EXPECT_EQ(text.back(), '\0') << i;
    }

    // Refusals leave the list as it was.
    const std::string tooLong(QMK_EXT_TEXT_UNITS, 'a');
    // The conversion buffer has to hold the terminator too, so a text of exactly
    // QMK_EXT_TEXT_UNITS characters is one too long. The text one shorter is accepted at the end
    // of the test.
    EXPECT_EQ(names->AddName(QMK_GENERAL_NAME_DNS, tooLong.c_str()), QMK_E_SIZE);
    // Bytes outside ASCII are refused in a DNS name, although the other name above accepted
    // Cyrillic letters.
    EXPECT_EQ(names->AddName(QMK_GENERAL_NAME_DNS, "\xCF\xF0"), QMK_E_INVALIDARG);
    EXPECT_EQ(names->AddName(0, "x"), QMK_E_INVALIDARG);
    EXPECT_EQ(names->AddName(QMK_GENERAL_NAME_DIRECTORY_OBJECT, "x"), QMK_E_INVALIDARG);
    EXPECT_EQ(names->InsertName(QMK_GENERAL_NAME_DNS, "x", 5), QMK_E_INVALIDARG);
    EXPECT_EQ(names->GetName(4, &type, nullptr, &length), QMK_E_INVALIDARG);
    EXPECT_EQ(names->RemoveName(4), QMK_E_INVALIDARG);
    ASSERT_EQ(names->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 4);

    // The longest text that fits the conversion buffer.
    const std::string longest(QMK_EXT_TEXT_UNITS - 1, 'b');
    ASSERT_EQ(names->AddName(QMK_GENERAL_NAME_DNS, longest.c_str()), QMK_OK);
    ASSERT_EQ(names->GetName(4, &type, nullptr, &length), QMK_OK);
    EXPECT_EQ(length, QMK_EXT_TEXT_UNITS - 1);
    ASSERT_EQ(names->RemoveAll(), QMK_OK);
}

TEST(ExtAltName, NameWithoutTextFormGives259) {
    LiveObjectGuard guard;
    Held<IUAAltName> names(New<UAAltName, IUAAltName>(QMK_IID_IUAAltName));
    ASSERT_EQ(DecodeAll(names.p, Hex("3006870401020304")), QMK_OK);  // iPAddress
    int32_t type = 0, length = 0;
    // The address is kept and re-encoded unchanged. It just has no text to return, so such an
    // entry can be carried but not read by GetName.
    EXPECT_EQ(names->GetName(0, &type, nullptr, &length), QMK_E_ENCODING);
    EXPECT_EQ(ToHex(Der(names.p)), "3006870401020304");
    EXPECT_EQ(DecodeAll(names.p, Hex("3000")), QMK_E_SIZE);
}

// ---- information access ------------------------------------------------------------

TEST(ExtInfoAccess, DescriptionsOfMethodAndUri) {
    LiveObjectGuard guard;
    Held<IUAInfoAccess> access(New<UAInfoAccess, IUAInfoAccess>(QMK_IID_IUAInfoAccess));
    // An empty list is allowed here and encodes as an empty SEQUENCE, in contrast to alternative
    // names.
    EXPECT_EQ(ToHex(Der(access.p)), "3000");
    const std::u16string ocsp = u"http://o.ua";
    ASSERT_EQ(access->Insert(0, ocsp.c_str(), "1.3.6.1.5.5.7.48.1"), QMK_OK);  // appends
    // One description of 0x17 = 23 bytes: 10 for the method identifier and 13 for the URI, which
    // is tag 86, length 0B and 11 characters. In the calls the URI comes before the method, in the
    // DER after it.
    EXPECT_EQ(Der(access.p), Concat(Hex("3019301706082B06010505073001860B"), Ascii("http://o.ua")));
    EXPECT_EQ(access->Insert(2, ocsp.c_str(), "1.2.3"), QMK_E_INVALIDARG);
    EXPECT_EQ(access->Add(ocsp.c_str(), "bad"), QMK_E_INVALIDARG);
    // A letter outside ASCII cannot go into the URI. Like the two refusals before, this leaves the
    // list at one entry, so the next address lands at index 1.
    EXPECT_EQ(access->Add(u"http://\u0416", "1.2.3"), QMK_E_INVALIDARG);
    ASSERT_EQ(access->Add(u"http://c.ua/ca.crt", "1.3.6.1.5.5.7.48.2"), QMK_OK);

    // Get takes no capacity, so the caller must supply arrays of the full QMK_EXT_TEXT_UNITS for
    // both texts.
    qmk_wchar_t uri[QMK_EXT_TEXT_UNITS];
    char method[QMK_EXT_TEXT_UNITS];
    ASSERT_EQ(access->Get(1, uri, method), QMK_OK);
    EXPECT_EQ(std::u16string(uri), u"http://c.ua/ca.crt");
    EXPECT_STREQ(method, "1.3.6.1.5.5.7.48.2");
    EXPECT_EQ(access->Get(2, uri, method), QMK_E_INVALIDARG);
    ASSERT_EQ(access->Remove(0), QMK_OK);
    EXPECT_EQ(access->Remove(1), QMK_E_INVALIDARG);
    int32_t count = 0;
    ASSERT_EQ(access->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);

    // A dNSName location: 259, after the method was written.
    ASSERT_EQ(DecodeAll(access.p, Concat(Hex("3012301006082B0601050507300182046F2E7561"), {})),
              QMK_OK);
    // The array still holds an earlier method, so it is cleared to prove that the text found after
    // the failure was written by this call.
    std::memset(method, 0, sizeof method);
    EXPECT_EQ(access->Get(0, uri, method), QMK_E_ENCODING);
    EXPECT_STREQ(method, "1.3.6.1.5.5.7.48.1");
}

TEST(ExtInfoAccess, DescriptionIdentityAndPlainClone) {
    LiveObjectGuard guard;
    Held<IUAAccDescr> descr(New<UAAccDescr, IUAAccDescr>(QMK_IID_IUAAccDescr));
    ASSERT_EQ(descr->Set(u"http://o.ua", "1.3.6.1.5.5.7.48.1"), QMK_OK);
    void* out = reinterpret_cast<void*>(1);
    // This class answers an unknown interface with the invalid-argument code, where the policy and
    // distribution point classes use the no-interface one. The output is set to null all the same.
    EXPECT_EQ(descr->QueryInterface(QMK_IID_IUAInfoAccess, &out), QMK_E_INVALIDARG);
    EXPECT_EQ(out, nullptr);

    IASN1Type* type = nullptr;
    ASSERT_EQ(descr->QueryInterface(QMK_IID_IASN1Type, reinterpret_cast<void**>(&type)), QMK_OK);
    Held<IASN1Type> own(type);
    void* copy = nullptr;
    // A description can be cloned, but the copy has the same bytes and not the same class, so the
    // typed interface should not be expected from it.
    ASSERT_EQ(type->Clone(QMK_IID_IASN1Type, &copy), QMK_OK);
    Held<IASN1Type> clone(static_cast<IASN1Type*>(copy));
    EXPECT_EQ(Der(clone.p), Der(descr.p));
    QmkCreateFunction factory = nullptr;
    ASSERT_EQ(clone->GetFactory(&factory), QMK_OK);
    EXPECT_EQ(factory, asn1::FactoryOf<asn1::ASN1Sequence>()) << "a plain SEQUENCE";
    // The copy is independent of the original.
    ASSERT_EQ(descr->Set(u"http://other.ua", "1.2.3"), QMK_OK);
    EXPECT_NE(Der(clone.p), Der(descr.p));
}

// ---- certificate policies -----------------------------------------------------------

TEST(ExtCertPolicies, PoliciesAndTheCpsQualifier) {
    LiveObjectGuard guard;
    Held<IUACertPoliciesEx> policies(
        New<UACertPolicies, IUACertPoliciesEx>(QMK_IID_IUACertPoliciesEx));
    Bytes der;
    EXPECT_EQ(EncodeObject(policies.p, &der), QMK_E_SIZE);

    ASSERT_EQ(policies->AddPolicyWithCPS("1.2.3.4", u"http://a.b"), QMK_OK);
    EXPECT_EQ(Der(policies.p), Concat(Hex("3021301F06032A03043018301606082B06010505070201160A"),
                                      Ascii("http://a.b")));
    EXPECT_EQ(policies->AddPolicyWithCPS("1.2.3.5", u"\u0416"), QMK_E_INVALIDARG);
    EXPECT_EQ(policies->AddPolicy("x"), QMK_E_INVALIDARG);
    ASSERT_EQ(policies->AddPolicy("1.2.3.6"), QMK_OK);
    ASSERT_EQ(policies->InsertPolicy("1.2.3.7", 0), QMK_OK);
    EXPECT_EQ(policies->InsertPolicy("1.2.3.8", 4), QMK_E_INVALIDARG);

    int32_t count = 0, index = -1, size = 0;
    ASSERT_EQ(policies->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(policies->FindPolicy("1.2.3.6", &index), QMK_OK);
    EXPECT_EQ(index, 2);
    // Identifiers must match as a whole: "1.2.3" is a prefix of each policy in the list and still
    // counts as absent.
    EXPECT_EQ(policies->FindPolicy("1.2.3", &index), QMK_E_ABSENT);
    ASSERT_EQ(policies->GetPolicy(1, nullptr, &size), QMK_OK);
    EXPECT_EQ(size, 9);  // text length + 2
    char oid[16];
    ASSERT_EQ(policies->GetPolicy(1, oid, &size), QMK_OK);
    EXPECT_STREQ(oid, "1.2.3.4");
    EXPECT_EQ(policies->GetPolicy(3, oid, &size), QMK_E_INVALIDARG);

    qmk_wchar_t cps[QMK_EXT_TEXT_UNITS];
    // The policy is found by identifier, not by index, and no capacity is passed, so the array
    // needs the full text size.
    ASSERT_EQ(policies->GetCPS("1.2.3.4", cps), QMK_OK);
    EXPECT_EQ(std::u16string(cps), u"http://a.b");
    EXPECT_EQ(policies->GetCPS("1.2.3.6", cps), QMK_E_ABSENT) << "policy without qualifiers";
    EXPECT_EQ(policies->GetCPS("1.2.3.9", cps), QMK_E_ABSENT) << "policy not in the list";
    ASSERT_EQ(policies->RemovePolicy(0), QMK_OK);
    EXPECT_EQ(policies->RemovePolicy(2), QMK_E_INVALIDARG);

    // One table serves both ids.
    void* base = nullptr;
    ASSERT_EQ(policies->QueryInterface(QMK_IID_IUACertPolicies, &base), QMK_OK);
    Held<IQmkInterface> own(static_cast<IQmkInterface*>(base));
    EXPECT_EQ(base, static_cast<void*>(policies.p));
}

TEST(ExtCertPolicies, PolicyInfoAndQualifiers) {
    LiveObjectGuard guard;
    Held<IUAPolicyInfo> policy(New<UAPolicyInfo, IUAPolicyInfo>(QMK_IID_IUAPolicyInfo));
    ASSERT_EQ(policy->SetPolicyOID("1.2.3.4"), QMK_OK);
    // Without qualifiers their list is left out altogether and not written as an empty SEQUENCE.
    EXPECT_EQ(ToHex(Der(policy.p)), "300506032A0304");
    int32_t index = -1;
    EXPECT_EQ(policy->FindQualifier("1.3.6.1.5.5.7.2.1", &index), QMK_E_ABSENT);

    // Any value class as qualifier: an INTEGER under a private identifier.
    Held<IASN1Type> number(static_cast<IASN1Type*>(asn1::FactoryOf<asn1::ASN1Integer>()()));
    void* integer = nullptr;
    ASSERT_EQ(number->QueryInterface(QMK_IID_IASN1Integer, &integer), QMK_OK);
    ASSERT_EQ(static_cast<IASN1Integer*>(integer)->SetInt(7), QMK_OK);
    // This second reference served to set the number. The object lives on through the one that
    // number holds.
    static_cast<IASN1Integer*>(integer)->Release();
    ASSERT_EQ(policy->AddQualifier("1.2.9", number.p), QMK_OK);
    // The qualifier is 30 07 with identifier 1.2.9 as 06022A09 and then the INTEGER 020107 itself,
    // with no wrapper around the value.
    EXPECT_EQ(ToHex(Der(policy.p)), "301006032A03043009300706022A09020107");
    // The index pointer may be null when just the presence of a qualifier is of interest.
    ASSERT_EQ(policy->FindQualifier("1.2.9", nullptr), QMK_OK);
    void* out = nullptr;
    // The factory names the class the stored bytes are decoded into, so the caller has to know the
    // type, and the object returned is a new reference to release.
    ASSERT_EQ(policy->GetQualifierAs("1.2.9", asn1::FactoryOf<asn1::ASN1Integer>(),
                                     QMK_IID_IASN1Integer, &out),
              QMK_OK);
    int32_t value = 0;
    ASSERT_EQ(static_cast<IASN1Integer*>(out)->GetInt(&value), QMK_OK);
    EXPECT_EQ(value, 7);
    static_cast<IASN1Integer*>(out)->Release();
    EXPECT_EQ(
        policy->GetQualifierAs("1.2.9", asn1::FactoryOf<asn1::ASN1Null>(), QMK_IID_IASN1Type, &out),
        QMK_E_ENCODING);
    // Before this call the variable still held the pointer released above, so the null on failure
    // keeps a caller from using it again.
    EXPECT_EQ(out, nullptr);

    Held<IUAPolicyQualifier> qualifier(
        New<UAPolicyQualifier, IUAPolicyQualifier>(QMK_IID_IUAPolicyQualifier));
    // A new qualifier has no value, and the call reports that before the requested class plays a
    // part.
    EXPECT_EQ(qualifier->GetValueAs(asn1::FactoryOf<asn1::ASN1Integer>(), QMK_IID_IASN1Type, &out),
              QMK_E_NOVALUE);
    ASSERT_EQ(qualifier->Set("1.3.6.1.5.5.7.2.1", number.p), QMK_OK);
    char oid[QMK_EXT_TEXT_UNITS];
    ASSERT_EQ(qualifier->GetOID(oid), QMK_OK);
    EXPECT_STREQ(oid, "1.3.6.1.5.5.7.2.1");
}

// ---- distribution points -------------------------------------------------------------

std::string UrlAt(IUACRLDistrPoints* points, int32_t index, uint32_t* rc) {
    int32_t length = 0;
    *rc = points->GetURL(index, nullptr, &length);
    if (*rc != QMK_OK) return {};
    // One character more than the reported length, filled with 'x', leaves room for the
    // terminator.
    std::string text(static_cast<size_t>(length) + 1, 'x');
    *rc = points->GetURL(index, text.data(), &length);
    // The result ends at the first NUL, so an entry without URL text comes back as an empty string
    // whatever length was reported.
    return text.c_str();
}

TEST(ExtDistrPoints, AddPointWritesAFullName) {
    LiveObjectGuard guard;
    Held<IUACRLDistrPoints> points(
        New<UACRLDistrPoints, IUACRLDistrPoints>(QMK_IID_IUACRLDistrPoints));
    Bytes der;
    // A list without points does not encode.
    EXPECT_EQ(EncodeObject(points.p, &der), QMK_E_SIZE);
    const std::string url = "http://crl.ua/01.crl";  // 20 characters
    ASSERT_EQ(points->AddPoint(url.c_str()), QMK_OK);
    // Five nested headers around the 20 characters: the list, the point, the distribution point
    // name A0, the full name A0 and the URI 86. Each inner header adds 2 bytes, so the lengths go
    // 14, 16, 18, 1A, 1C.
    EXPECT_EQ(Der(points.p), Concat(Hex("301C301AA018A0168614"), Ascii(url)));
    EXPECT_EQ(points->AddPoint("http://\xCF"), QMK_E_INVALIDARG);
    EXPECT_EQ(points->InsertPoint("http://b", 2), QMK_E_INVALIDARG);
    ASSERT_EQ(points->InsertPoint("http://b", 0), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(points->GetURLCount(&count), QMK_OK);
    EXPECT_EQ(count, 2);
    uint32_t rc = 0;
    // The insertion at 0 moved the first address to index 1. Removing index 0 afterwards restores
    // the original encoding.
    EXPECT_EQ(UrlAt(points.p, 1, &rc), url);
    EXPECT_EQ(rc, QMK_OK);
    ASSERT_EQ(points->RemoveAt(0), QMK_OK);
    EXPECT_EQ(points->RemoveAt(1), QMK_E_INVALIDARG);
    EXPECT_EQ(Der(points.p), Concat(Hex("301C301AA018A0168614"), Ascii(url)));

    Held<IUADistrPoint> point(New<UADistrPoint, IUADistrPoint>(QMK_IID_IUADistrPoint));
    EXPECT_EQ(EncodeObject(point.p, &der), QMK_E_NOVALUE);
    // A point without a name has nothing to count, which is an error here and not a count of 0.
    EXPECT_EQ(point->GetURLCount(&count), QMK_E_NOVALUE);
    EXPECT_EQ(point->SetURL(std::string(QMK_EXT_TEXT_UNITS, 'u').c_str()), QMK_E_SIZE);
}

TEST(ExtDistrPoints, UrlsAreIndexedAcrossPoints) {
    LiveObjectGuard guard;
    // Point 1: a, bb; point 2: c, directoryName CN=X, e.
    const Bytes p1 = Hex("300BA009A00786016186026262");
    const Bytes dir = Hex("A40F300D310B3009060355040313025858");  // [4] Name CN=XX
    Bytes names2 = Concat(Concat(Hex("860163"), dir), Hex("860165"));
    // Lengths are written as a single byte, which is right for pieces below 128 bytes. The names
    // take 23 and the whole list content 42, so longer test names would need the long length form.
    Bytes full2 = Concat({0xA0, static_cast<uint8_t>(names2.size())}, names2);
    Bytes dp2 = Concat({0xA0, static_cast<uint8_t>(full2.size())}, full2);
    Bytes p2 = Concat({0x30, static_cast<uint8_t>(dp2.size())}, dp2);
    Bytes body = Concat(p1, p2);
    const Bytes list = Concat({0x30, static_cast<uint8_t>(body.size())}, body);

    Held<IUACRLDistrPoints> points(
        New<UACRLDistrPoints, IUACRLDistrPoints>(QMK_IID_IUACRLDistrPoints));
    ASSERT_EQ(DecodeAll(points.p, list), QMK_OK);
    EXPECT_EQ(Der(points.p), list);
    int32_t count = 0;
    ASSERT_EQ(points->GetURLCount(&count), QMK_OK);
    // Numbering runs on from one point to the next: 2 names in the first and 3 in the second. The
    // directory name is counted, although it gives no URL.
    EXPECT_EQ(count, 5);
    const char* expect[] = {"a", "bb", "c", "", "e"};
    for (int32_t i = 0; i < 5; ++i) {
        uint32_t rc = 0;
        EXPECT_EQ(UrlAt(points.p, i, &rc), expect[i]) << i;
        EXPECT_EQ(rc, QMK_OK) << i;
    }
    int32_t length = 0;
    ASSERT_EQ(points->GetURL(3, nullptr, &length), QMK_OK);
    EXPECT_EQ(length, 1) << "a directory name has no URL text";
    // An index past the last name has its own code, different from the invalid-argument code that
    // the removal of a point gives.
    EXPECT_EQ(points->GetURL(5, nullptr, &length), QMK_E_NOELEMENT);
}

TEST(ExtDistrPoints, ReasonsAndIssuerForms) {
    LiveObjectGuard guard;
    // Decoding and URL counting have separate expectations, since some points decode and still
    // give no URL: a name relative to the issuer, or an empty full name. The last row does not
    // decode at all, so its count code is not used.
    const struct {
        const char* name;
        const char* der;
        uint32_t decode;
        uint32_t count;  // GetURLCount code
    } rows[] = {
        {"implicit reasons", "300BA005A003860161810206C0", QMK_OK, QMK_OK},
        {"implicit issuer of two names", "3013A005A003860161A20A82036162638203646566", QMK_OK,
         QMK_OK},
        {"explicit reasons element", "300DA005A003860161A104030206C0", QMK_OK, QMK_OK},
        {"explicit issuer element", "3011A005A003860161A2083006820461622E63", QMK_OK, QMK_OK},
        {"nameRelativeToCRLIssuer", "3010A00EA10C300A06035504030C03414243", QMK_OK, QMK_E_ENCODING},
        {"empty fullName", "3004A002A000", QMK_OK, QMK_E_SIZE},
        {"no distribution point name", "3004A2028200", QMK_E_ENCODING, 0},
    };
    for (const auto& row : rows) {
        Held<IUADistrPoint> point(New<UADistrPoint, IUADistrPoint>(QMK_IID_IUADistrPoint));
        ASSERT_EQ(DecodeAll(point.p, Hex(row.der)), row.decode) << row.name;
        if (row.decode != QMK_OK) continue;
        // Reasons and issuer have to come back in the form they were read in, with or without the
        // inner element.
        EXPECT_EQ(ToHex(Der(point.p)), std::string(row.der)) << row.name;
        int32_t count = 0;
        EXPECT_EQ(point->GetURLCount(&count), row.count) << row.name;
        if (row.count == QMK_OK) {
            char text[8] = {};
            int32_t length = 0;
            // GetURL on a single point takes no index and returns the first name, "a" in each of
            // the rows that get this far.
            ASSERT_EQ(point->GetURL(text, &length), QMK_OK);
            EXPECT_STREQ(text, "a") << row.name;
        }
    }
}

// ---- identity -------------------------------------------------------------------------

TEST(ExtIdentity, ClassTableQueryInterfaceFactoryAndCounts) {
    LiveObjectGuard guard;
    // Two rows check one class through two interfaces, and two others reach UAPublicKeyID through
    // two class ids. The last column is how far the live count rises for one new object, which can
    // be more than 1 because counted bases and members add to it.
    const struct {
        const char* name;
        int32_t classId;
        int32_t iid;
        QmkCreateFunction factory;
        int32_t liveObjects;  // counted levels and members of a new object
    } rows[] = {
        {"UAAltName", 0x1301, QMK_IID_IUAAltName, asn1::FactoryOf<UAAltName>(), 2},
        {"UAAuthorityKeyID", 0x1303, QMK_IID_IUAPublicKeyID, asn1::FactoryOf<UAAuthorityKeyID>(),
         5},
        {"UABasicConstraints", 0x1304, QMK_IID_IUABasicConstraints,
         asn1::FactoryOf<UABasicConstraints>(), 4},
        {"UACertPolicies", 0x1307, QMK_IID_IUACertPolicies, asn1::FactoryOf<UACertPolicies>(), 2},
        {"UACertPoliciesEx", 0x1307, QMK_IID_IUACertPoliciesEx, asn1::FactoryOf<UACertPolicies>(),
         2},
        {"UACRLDistrPoints", 0x130C, QMK_IID_IUACRLDistrPoints, asn1::FactoryOf<UACRLDistrPoints>(),
         2},
        {"UACRLNumber", 0x130D, QMK_IID_IUACRLNumber, asn1::FactoryOf<UACRLNumber>(), 2},
        {"UACRLReasons", 0x130E, QMK_IID_IUACRLReasons, asn1::FactoryOf<UACRLReasons>(), 2},
        {"UAExtKeyUsage", 0x1315, QMK_IID_IUAExtKeyUsage, asn1::FactoryOf<UAExtKeyUsage>(), 2},
        {"UAInvalidityDate", 0x1316, QMK_IID_IUAInvalidityDate, asn1::FactoryOf<UAInvalidityDate>(),
         2},
        {"UAKeyUsage", 0x1318, QMK_IID_IUAKeyUsage, asn1::FactoryOf<UAKeyUsage>(), 2},
        {"UAPublicKeyID", 0x1320, QMK_IID_IUAPublicKeyID, asn1::FactoryOf<UAPublicKeyID>(), 2},
        {"UAPublicKeyID second id", 0x1327, QMK_IID_IUAPublicKeyID,
         asn1::FactoryOf<UAPublicKeyID>(), 2},
        {"UAInfoAccess adds no count of its own", 0x1331, QMK_IID_IUAInfoAccess,
         asn1::FactoryOf<UAInfoAccess>(), 1},
    };
    for (const auto& row : rows) {
        const int32_t before = LiveObjectTotal();
        void* out = nullptr;
        ASSERT_EQ(frame::CreateObject(row.classId, row.iid, &out), QMK_OK) << row.name;
        auto* object = static_cast<IQmkInterface*>(out);
        // Measured as a difference, so objects that already exist elsewhere do not disturb it.
        EXPECT_EQ(LiveObjectTotal() - before, row.liveObjects) << row.name;

        void* primary = nullptr;
        ASSERT_EQ(object->QueryInterface(QMK_IID_IQmkInterface, &primary), QMK_OK);
        EXPECT_EQ(primary, out) << row.name << ": id 1 gives the class interface";
        static_cast<IQmkInterface*>(primary)->Release();

        void* type = nullptr;
        ASSERT_EQ(object->QueryInterface(QMK_IID_IASN1Type, &type), QMK_OK) << row.name;
        auto* value = static_cast<IASN1Type*>(type);
        QmkCreateFunction factory = nullptr;
        ASSERT_EQ(value->GetFactory(&factory), QMK_OK);
        EXPECT_EQ(factory, row.factory) << row.name;
        void* clone = reinterpret_cast<void*>(1);
        // These classes refuse to be cloned and set the output to null, whereas an access
        // description gives a plain SEQUENCE.
        EXPECT_EQ(value->Clone(QMK_IID_IASN1Type, &clone), QMK_E_NOTSUPPORTED) << row.name;
        EXPECT_EQ(clone, nullptr);
        void* back = nullptr;
        // The way back from the ASN.1 view must lead to the pointer that creation returned, so
        // callers can move between the two views freely.
        ASSERT_EQ(value->QueryInterface(row.iid, &back), QMK_OK) << row.name;
        EXPECT_EQ(back, out) << row.name;
        static_cast<IQmkInterface*>(back)->Release();
        value->Release();

        void* none = reinterpret_cast<void*>(1);
        // Some of these values are encoded as a SEQUENCE, but the sequence interface stays hidden,
        // so callers cannot change the elements past the typed methods.
        EXPECT_EQ(object->QueryInterface(QMK_IID_IASN1Sequence, &none), QMK_E_NOINTERFACE)
            << row.name;
        EXPECT_EQ(none, nullptr);
        // Zero is returned only if each reference taken above was released. The total must then be
        // back at its start, which covers the members too.
        EXPECT_EQ(object->Release(), 0u) << row.name;
        EXPECT_EQ(LiveObjectTotal(), before) << row.name;
    }
}

TEST(ExtIdentity, ValuesWithoutClassIdAnswerTheirIds) {
    LiveObjectGuard guard;
    const struct {
        const char* name;
        QmkCreateFunction create;
        int32_t iid;
        // Result for an interface id the class does not have. It is a column because UAAccDescr
        // differs from the others.
        uint32_t unknown;
    } rows[] = {
        {"UAAccDescr", asn1::FactoryOf<UAAccDescr>(), QMK_IID_IUAAccDescr, QMK_E_INVALIDARG},
        {"UADistrPoint", asn1::FactoryOf<UADistrPoint>(), QMK_IID_IUADistrPoint, QMK_E_NOINTERFACE},
        {"UAPolicyInfo", asn1::FactoryOf<UAPolicyInfo>(), QMK_IID_IUAPolicyInfo, QMK_E_NOINTERFACE},
        {"UAPolicyQualifier", asn1::FactoryOf<UAPolicyQualifier>(), QMK_IID_IUAPolicyQualifier,
         QMK_E_NOINTERFACE},
    };
    for (const auto& row : rows) {
        void* out = nullptr;
        // These objects are made straight from their factory function, without going through the
        // class table.
        ASSERT_EQ(CreateFromFactory(row.create, row.iid, &out), QMK_OK) << row.name;
        auto* object = static_cast<IQmkInterface*>(out);
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(0x7777, &none), row.unknown) << row.name;
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(object->Release(), 0u);
    }
}

TEST(ExtIdentity, HostCallsSlotsByIndex) {
    LiveObjectGuard guard;
    void* out = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAKeyUsage, QMK_IID_IUAKeyUsage, &out), QMK_OK);
    // The call goes by position in the method table and not by name, so adding or reordering
    // methods ahead of these slots breaks existing callers. The literal is given an explicit
    // int32_t because the argument types shape the call.
    EXPECT_EQ(CallSlot<uint32_t>(out, 4, int32_t{0x60}), QMK_OK);  // SetKeyUsage
    int32_t value = 0;
    EXPECT_EQ(CallSlot<uint32_t>(out, 3, &value), QMK_OK);  // GetKeyUsage
    EXPECT_EQ(value, 0x60);
    static_cast<IQmkInterface*>(out)->Release();

    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UACertPolicies, QMK_IID_IUACertPoliciesEx, &out),
              QMK_OK);
    // The extended interface continues the table of the basic one: the count in slot 3 and the
    // removal in slot 8 are called on the same pointer as slot 10.
    EXPECT_EQ(CallSlot<uint32_t>(out, 10, "1.2.3", u"http://x"), QMK_OK);  // AddPolicyWithCPS
    int32_t count = 0;
    EXPECT_EQ(CallSlot<uint32_t>(out, 3, &count), QMK_OK);  // GetCount
    EXPECT_EQ(count, 1);
    EXPECT_EQ(CallSlot<uint32_t>(out, 8), QMK_OK);  // RemoveAll
    static_cast<IQmkInterface*>(out)->Release();

    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UACRLDistrPoints, QMK_IID_IUACRLDistrPoints, &out),
              QMK_OK);
    EXPECT_EQ(CallSlot<uint32_t>(out, 5, "http://c"), QMK_OK);  // AddPoint
    EXPECT_EQ(CallSlot<uint32_t>(out, 3, &count), QMK_OK);      // GetURLCount
    EXPECT_EQ(count, 1);
    static_cast<IQmkInterface*>(out)->Release();
}

}  // namespace
}  // namespace qmk::test::ext

// Elliptic-curve parameters, private keys and signatures against what
// OpenSSL writes: `openssl ecparam -param_enc explicit`, `openssl ec` and
// `openssl dgst -sign` output decodes, gives the numbers `-text` prints and
// re-encodes byte for byte, and the library's own encodings of the same
// values are OpenSSL's bytes. Named curves are recognised through the
// international test provider only when every parameter matches.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/root.h"
#include "national/params/ec_parameters.h"
#include "national/params/ec_private_key.h"
#include "national/params/ec_signature.h"
#include "national/params/signature.h"
#include "providers/intl_provider.h"
#include "support/asn1_test_util.h"
#include "support/openssl_text.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

using national::UAECParameters;
using national::UAECParametersEx;
using national::UAECPrivateKey;
using national::UAECSignature;
using national::UASignature;
using Bytes = std::vector<uint8_t>;

// Registers the international test provider for the named-curve lookups.
class ProviderScope {
public:
    // The constructor body runs once provider_ is built, so the pointer placed in the module-wide
    // slot already refers to a finished object. The destructor body runs before the members are
    // destroyed, so the old pointer is back before provider_ goes away. Scopes must nest: ending
    // them out of order would put back a provider that no longer exists.
    ProviderScope() : previous_(frame::Module().intl) { frame::Module().intl = provider_.Csp(); }
    ~ProviderScope() { frame::Module().intl = previous_; }
    testing::IntlProvider& Provider() { return provider_; }

private:
    testing::IntlProvider provider_;
    IIntlCSP* previous_;
};

// Copies a raw array into a vector so that EXPECT_EQ compares contents rather than addresses and
// prints the bytes on a mismatch. The caller must make sure that size bytes can be read.
Bytes Field(const uint8_t* field, size_t size) {
    return Bytes(field, field + size);
}

struct Curve {
    const char* name;  // OpenSSL's
    const char* oid;
    // Need not be a multiple of eight: 521 bits take 66 bytes, with a single bit used in the first
    // one.
    uint16_t bits;
};

const Curve kCurves[] = {
    {"prime256v1", "1.2.840.10045.3.1.7", 256},
    {"secp384r1", "1.3.132.0.34", 384},
    {"secp521r1", "1.3.132.0.35", 521},
    {"secp256k1", "1.3.132.0.10", 256},
};

// OpenSSL's files for one curve, written once per test.
class OpenSSLCurveTest : public ::testing::TestWithParam<Curve> {
protected:
    // One private key feeds the key files and the signature, so k.pem has to exist before the ec
    // and dgst commands run. named.der, explicit.der and nopub.der differ in how they describe the
    // curve or in whether they carry the point, not in the key, which is why one printed text
    // serves for checking the three of them.
    void SetUp() override {
        dir_ = TempDir(std::string("keys-ec-") + GetParam().name);
        const std::string name = GetParam().name;
        Run("ecparam -name " + name + " -param_enc explicit -outform DER -out " + File("p.der"));
        paramsText_ = Run("ecparam -name " + name + " -param_enc explicit -text -noout");
        Run("ecparam -name " + name + " -genkey -noout -out " + File("k.pem"));
        Run("ec -in " + File("k.pem") + " -outform DER -out " + File("named.der"));
        Run("ec -in " + File("k.pem") + " -param_enc explicit -outform DER -out " +
            File("explicit.der"));
        Run("ec -in " + File("k.pem") + " -no_public -outform DER -out " + File("nopub.der"));
        keyText_ = Run("ec -in " + File("k.pem") + " -text -noout");
        ASSERT_TRUE(WriteFile(File("msg"), Bytes{'a', 'b', 'c'}));
        // ECDSA signing uses a random nonce by default, so sig.der changes from run to run. The
        // signature test therefore reads r and s back from the file instead of expecting fixed
        // numbers.
        Run("dgst -sha256 -sign " + File("k.pem") + " -out " + File("sig.der") + " " + File("msg"));
    }

    std::string File(const std::string& name) const { return dir_ + "/" + name; }
    // A missing file is recorded as a failure but still yields an empty vector, because a fatal
    // ASSERT cannot be used in a function that returns a value.
    Bytes Read(const std::string& name) const {
        std::optional<Bytes> bytes = ReadFile(File(name));
        EXPECT_TRUE(bytes.has_value()) << name;
        return bytes.value_or(Bytes{});
    }
    // Joins stderr to stdout so that OpenSSL's own message appears in the failure text. A nonzero
    // exit status is a non-fatal failure, so SetUp goes on with the remaining commands.
    std::string Run(const std::string& args) {
        std::string output;
        EXPECT_EQ(RunCommand("openssl " + args + " 2>&1", &output), 0) << args << "\n" << output;
        return output;
    }
    // The record the printed parameters describe.
    ECCurveRecord PrintedCurve() {
        // Labels are looked up with operator[], so one that OpenSSL did not print gives an empty
        // value instead of an error. That happens for secp256k1, which has no seed.
        std::map<std::string, Bytes> v = ParseOpensslText(paramsText_);
        ECCurveRecord rec{};
        rec.bits = GetParam().bits;
        const Bytes cofactor = v["Cofactor"];
        // The low byte is enough because the four curves have cofactor 1. The check for an empty
        // value is needed since back() on an empty vector is undefined.
        rec.cofactor = static_cast<uint16_t>(cofactor.empty() ? 0 : cofactor.back());
        // Numbers sit at the end of their fixed-size field with zeros in front: the 32-byte prime
        // of prime256v1 leaves 44 zero bytes ahead of it in 76. The copy reads size bytes, so the
        // aligned value must be that long.
        auto put = [](const Bytes& value, uint8_t* field, size_t size) {
            Bytes aligned = RightAligned(value, size);
            std::memcpy(field, aligned.data(), size);
        };
        put(v["Prime"], rec.p, sizeof rec.p);
        put(v["A"], rec.a, sizeof rec.a);
        put(v["B"], rec.b, sizeof rec.b);
        put(v["Seed"], rec.seed, sizeof rec.seed);
        // The point is one value, 04 followed by X and Y, aligned as a whole. Its 04 therefore has
        // no fixed offset: 65 bytes for a 256-bit curve start at 152 - 65 = 87, and the 133 bytes
        // of secp521r1 start at 19.
        put(v["Generator (uncompressed)"], rec.base, sizeof rec.base);
        put(v["Order"], rec.order, sizeof rec.order);
        return rec;
    }

    std::string dir_, paramsText_, keyText_;
};

// Compares field by field with non-fatal checks, so one run shows which fields differ. The full
// widths are compared, leading zeros included, which catches a value written at the wrong end of
// its field.
void ExpectSameRecord(const ECCurveRecord& got, const ECCurveRecord& want) {
    EXPECT_EQ(got.bits, want.bits);
    EXPECT_EQ(got.cofactor, want.cofactor);
    EXPECT_EQ(Field(got.p, 76), Field(want.p, 76));
    EXPECT_EQ(Field(got.a, 76), Field(want.a, 76));
    EXPECT_EQ(Field(got.b, 76), Field(want.b, 76));
    EXPECT_EQ(Field(got.seed, 76), Field(want.seed, 76));
    EXPECT_EQ(Field(got.base, 152), Field(want.base, 152));
    EXPECT_EQ(Field(got.order, 76), Field(want.order, 76));
}

TEST_P(OpenSSLCurveTest, ExplicitParametersDecodeAndEncodeAsOpenSSLWritesThem) {
    // Declared ahead of the Owned objects, so its destructor runs after theirs. Keep it first when
    // adding objects to a test.
    LiveObjectGuard live;
    const Bytes der = Read("p.der");
    Owned<UAECParameters> params;
    ASSERT_EQ(DecodeAll(params->Value(), der), 0u);
    // Equality with the input shows that optional members such as the seed are neither lost nor
    // added between decoding and encoding.
    EXPECT_EQ(EncodeBytes(params->Value()), der);
    // Left uninitialised on purpose of the check that follows: GetParams has to write the fields
    // itself, since ExpectSameRecord reads them at full width.
    ECCurveRecord rec;
    ASSERT_EQ(params->GetParams(&rec), 0u);
    ExpectSameRecord(rec, PrintedCurve());

    // The record written again by the library is OpenSSL's encoding.
    Owned<UAECParameters> rebuilt;
    // This object starts empty, so its encoding depends on the record alone, whereas the
    // re-encoding above started from decoded elements.
    ASSERT_EQ(rebuilt->SetParams(&rec), 0u);
    EXPECT_EQ(EncodeBytes(rebuilt->Value()), der);

    Owned<UAECParametersEx> choice;
    ASSERT_EQ(DecodeAll(choice->Value(), der), 0u);
    // The status is the answer: 0 for a named curve, QMK_E_ENCODING when explicit parameters are
    // held, and QMK_E_NOVALUE when nothing has been selected yet. It does not signal a failed call
    // here.
    EXPECT_EQ(choice->IsNamedCurve(), QMK_E_ENCODING);
    ECCurveRecord viaChoice;
    ASSERT_EQ(choice->GetParams(&viaChoice), 0u);
    // The comparison spans the whole struct, so reading through the choice must fill the record
    // exactly as reading the parameters directly does.
    EXPECT_EQ(std::memcmp(&viaChoice, &rec, sizeof rec), 0);
}

TEST_P(OpenSSLCurveTest, PrivateKeysDecodeAndEncodeAsOpenSSLWritesThem) {
    LiveObjectGuard live;
    // named.der and nopub.der carry just the curve's identifier. GetParams turns it into numbers
    // through the registered provider, so without this scope those two files could not give a
    // record.
    ProviderScope provider;
    std::map<std::string, Bytes> text = ParseOpensslText(keyText_);
    // The printed values are widened to the sizes the getters write, 76 bytes for the private
    // number and 152 for the point, so that they can be compared without trimming.
    const Bytes priv = RightAligned(text["priv"], 76);
    const Bytes pub = RightAligned(text["pub"], 152);
    const ECCurveRecord printed = PrintedCurve();

    for (const char* file : {"named.der", "explicit.der", "nopub.der"}) {
        SCOPED_TRACE(file);
        const Bytes der = Read(file);
        Owned<UAECPrivateKey> key;
        ASSERT_EQ(DecodeAll(key->Value(), der), 0u);
        EXPECT_EQ(EncodeBytes(key->Value()), der);
        // Sized for the point, the larger of the two values; the private key uses the first 76
        // bytes and is checked before the point overwrites them.
        uint8_t out[152];
        ASSERT_EQ(key->GetPrivateKey(out), 0u);
        EXPECT_EQ(Field(out, 76), priv);
        int32_t hasPublic = -1;
        ASSERT_EQ(key->HasPublicKey(&hasPublic), 0u);
        if (std::strcmp(file, "nopub.der") == 0) {
            EXPECT_EQ(hasPublic, 0);
            // An absent point is reported by the getter as well as by HasPublicKey, so a caller
            // that skips the query still gets a distinct status.
            EXPECT_EQ(key->GetPublicKey(out), QMK_E_ABSENT);
        } else {
            EXPECT_EQ(hasPublic, 1);
            ASSERT_EQ(key->GetPublicKey(out), 0u);
            EXPECT_EQ(Field(out, 152), pub);
        }
        IUAECParametersEx* params = nullptr;
        ASSERT_EQ(key->GetParameters(&params), 0u);
        ECCurveRecord rec;
        ASSERT_EQ(params->GetParams(&rec), 0u);
        // GetParameters hands out a reference that the caller has to release. The raw pointer has
        // no owner to do it, and rec is already a separate copy of the numbers.
        params->Release();
        if (std::strcmp(file, "explicit.der") == 0) {
            ExpectSameRecord(rec, printed);
        } else {
            // The provider's record of the named curve, seed aside.
            ECCurveRecord noSeed = printed;
            // Copying the received seed into the expectation makes that one comparison hold by
            // construction, while the remaining fields are still checked against OpenSSL's output.
            std::memcpy(noSeed.seed, rec.seed, sizeof rec.seed);
            ExpectSameRecord(rec, noSeed);
        }
    }

    // Built from its values, the key is OpenSSL's encoding again: the
    // private key keeps the width of the order.
    Owned<UAECPrivateKey> built;
    Owned<UAECParametersEx> named;
    ASSERT_EQ(named->SetCurveOID(GetParam().oid), 0u);
    // The private key is set before the curve is known, yet the encoding must have the width of
    // the order: 32 bytes for a 256-bit curve and 66 for secp521r1, cut from the 76-byte field. A
    // key that happens to begin with a zero byte must keep that byte.
    ASSERT_EQ(built->SetPrivateKey(priv.data()), 0u);
    ASSERT_EQ(built->SetParameters(static_cast<IUAECParametersEx*>(named.get())), 0u);
    EXPECT_EQ(EncodeBytes(built->Value()), Read("nopub.der"));
    // Adding the point to the same object turns the encoding without a public key into the full
    // one, so the first encoding must not freeze the object's contents.
    ASSERT_EQ(built->SetPublicKey(pub.data()), 0u);
    EXPECT_EQ(EncodeBytes(built->Value()), Read("named.der"));
}

TEST_P(OpenSSLCurveTest, SignaturesDecodeAndEncodeAsOpenSSLWritesThem) {
    LiveObjectGuard live;
    const Bytes der = Read("sig.der");
    Owned<UAECSignature> sig;
    ASSERT_EQ(DecodeAll(sig->Value(), der), 0u);
    EXPECT_EQ(EncodeBytes(sig->Value()), der);
    uint8_t rs[152];
    ASSERT_EQ(sig->GetValue(rs), 0u);

    // d2i_ECDSA_SIG advances the pointer it is given, so it gets a copy and der stays usable.
    const unsigned char* p = der.data();
    ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(parsed, nullptr);
    uint8_t r[76], s[76];
    // The get0 functions return numbers that still belong to parsed, so both are copied out before
    // it is freed. BN_bn2binpad pads on the left to 76 bytes, which matches the layout of the
    // library's halves.
    BN_bn2binpad(ECDSA_SIG_get0_r(parsed), r, sizeof r);
    BN_bn2binpad(ECDSA_SIG_get0_s(parsed), s, sizeof s);
    ECDSA_SIG_free(parsed);
    EXPECT_EQ(Field(rs, 76), Field(r, 76));
    // The 152-byte value is r in the first 76 bytes and s in the second, each right-aligned in its
    // own half.
    EXPECT_EQ(Field(rs + 76, 76), Field(s, 76));

    Owned<UAECSignature> rebuilt;
    ASSERT_EQ(rebuilt->SetValue(rs), 0u);
    EXPECT_EQ(EncodeBytes(rebuilt->Value()), der);
    // UASignature takes and returns the same 152-byte layout, so a value can pass between the two
    // classes without conversion.
    Owned<UASignature> value;
    ASSERT_EQ(value->SetECDSA(rs), 0u);
    uint8_t again[152];
    ASSERT_EQ(value->GetECDSA(again), 0u);
    EXPECT_EQ(Field(again, 152), Field(rs, 152));
}

// Named-curve recognition: the provider's curve, and not a curve that
// differs from it in any parameter but the seed.
TEST_P(OpenSSLCurveTest, RecognisesANamedCurveOnlyWhenEveryParameterMatches) {
    LiveObjectGuard live;
    ProviderScope provider;
    const ECCurveRecord printed = PrintedCurve();
    struct Change {
        const char* what;
        void (*apply)(ECCurveRecord*);
        bool named;
    };
    // Flipping the lowest bit of a field's last byte is sure to change its value; base[151] is the
    // last byte of Y. The seed row is expected to stay named, so a provider record with another
    // seed still matches.
    const Change changes[] = {
        {"none", [](ECCurveRecord*) {}, true},
        {"seed", [](ECCurveRecord* c) { c->seed[75] ^= 1; }, true},
        {"base point", [](ECCurveRecord* c) { c->base[151] ^= 1; }, false},
        {"b", [](ECCurveRecord* c) { c->b[75] ^= 1; }, false},
        {"order", [](ECCurveRecord* c) { c->order[75] ^= 1; }, false},
        {"cofactor", [](ECCurveRecord* c) { c->cofactor = 2; }, false},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Starts from a fresh copy for each row, so the changes do not add up and a refusal can be
        // put down to the one field altered.
        ECCurveRecord rec = printed;
        change.apply(&rec);
        Owned<UAECParametersEx> params;
        // This call makes the choice itself: the identifier when the record matches the provider's
        // curve, the explicit parameters otherwise. A mismatch is not an error, so the status is 0
        // in both cases.
        ASSERT_EQ(params->SetNamedOrSpecified(&rec), 0u);
        if (change.named) {
            ASSERT_EQ(params->IsNamedCurve(), 0u);
            char oid[QMK_EC_CURVE_OID_CHARS];
            ASSERT_EQ(params->GetCurveOID(oid), 0u);
            EXPECT_STREQ(oid, GetParam().oid);
        } else {
            EXPECT_EQ(params->IsNamedCurve(), QMK_E_ENCODING);
            ECCurveRecord back;
            ASSERT_EQ(params->GetParams(&back), 0u);
            // The altered numbers must come back as given, which shows that the near match was not
            // replaced by the provider's curve.
            ExpectSameRecord(back, rec);
        }
    }
}

// The curve names serve as test names, which works because they consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(Curves, OpenSSLCurveTest, ::testing::ValuesIn(kCurves),
                         [](const auto& row) { return std::string(row.param.name); });

// --- Edge cases -----------------------------------------------------------------------

ECCurveRecord P256() {
    // Zeroing the record leaves the seed empty and fills the unused leading bytes, which the byte
    // comparison of whole records in the round-trip test relies on.
    ECCurveRecord rec{};
    rec.bits = 256;
    rec.cofactor = 1;
    auto put = [](const char* hex, uint8_t* field, size_t size) {
        Bytes aligned = RightAligned(FromHex(hex), size);
        std::memcpy(field, aligned.data(), size);
    };
    put("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff", rec.p, 76);
    put("ffffffff00000001000000000000000000000000fffffffffffffffffffffffc", rec.a, 76);
    put("5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b", rec.b, 76);
    put("046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
        "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5",
        rec.base, 152);
    put("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551", rec.order, 76);
    return rec;
}

TEST(ECParameters, RecordRoundTripsWithoutSeed) {
    LiveObjectGuard live;
    const ECCurveRecord rec = P256();
    Owned<UAECParameters> params;
    ASSERT_EQ(params->SetParams(&rec), 0u);
    ECCurveRecord back;
    // The filler makes bytes that GetParams fails to write stand out: they would read EE instead
    // of the zeros expected in front of short values and in the missing seed.
    std::memset(&back, 0xEE, sizeof back);
    ASSERT_EQ(params->GetParams(&back), 0u);
    EXPECT_EQ(std::memcmp(&back, &rec, sizeof rec), 0);
    // The prime has 32 bytes, so 76 - 32 = 44 leading bytes must be zero.
    EXPECT_EQ(Field(back.p, 44), Bytes(44, 0));
    EXPECT_EQ(Field(back.seed, 76), Bytes(76, 0));
}

struct BitsCase {
    const char* what;
    std::string prime;
    uint16_t bits;
};

class ECParametersBitsTest : public ::testing::TestWithParam<BitsCase> {};

TEST_P(ECParametersBitsTest, CountsFromTheHighestSetBit) {
    LiveObjectGuard live;
    // rec.bits keeps the 256 of P256() while the prime is replaced. Since back.bits is expected to
    // match the new prime, the size has to be worked out from p and not taken from the record.
    ECCurveRecord rec = P256();
    std::memset(rec.p, 0, sizeof rec.p);
    const Bytes p = RightAligned(FromHex(GetParam().prime), 76);
    std::memcpy(rec.p, p.data(), 76);
    Owned<UAECParameters> params;
    ASSERT_EQ(params->SetParams(&rec), 0u);
    ECCurveRecord back;
    ASSERT_EQ(params->GetParams(&back), 0u);
    EXPECT_EQ(back.bits, GetParam().bits);
}

// Nine bytes starting with 01 have 72 - 7 = 65 bits, because seven leading bits of the first byte
// are clear. Ten bytes starting with 80 use their full 80 bits. 01 and 130 hex digits make 66
// bytes, so 528 - 7 = 521.
INSTANTIATE_TEST_SUITE_P(
    ECParameters, ECParametersBitsTest,
    ::testing::Values(BitsCase{"first_byte_01", "01ffffffffffffffff", 8 * 9 - 7},
                      BitsCase{"first_byte_80", "80000000000000000001", 80},
                      BitsCase{"p521_width", "01" + std::string(130, 'f'), 521}),
    [](const auto& row) { return std::string(row.param.what); });

// Field elements keep the width of p (X9.62): a = 0 is as many zero bytes.
TEST(ECParameters, FieldElementsKeepTheWidthOfP) {
    LiveObjectGuard live;
    ECCurveRecord rec = P256();
    std::memset(rec.a, 0, sizeof rec.a);
    std::memset(rec.b, 0, sizeof rec.b);
    rec.b[75] = 7;
    Owned<UAECParameters> params;
    ASSERT_EQ(params->SetParams(&rec), 0u);
    const Bytes der = EncodeBytes(params->Value());
    const Bytes a = FromHex("0420" + std::string(64, '0'));
    const Bytes b = FromHex("0420" + std::string(62, '0') + "07");
    // The two elements are searched for as one run, since b directly follows a in the encoding.
    // Were a shortened to a single zero byte, 0420 and its 32 zero bytes would not be found.
    Bytes ab = a;
    ab.insert(ab.end(), b.begin(), b.end());
    EXPECT_NE(std::search(der.begin(), der.end(), ab.begin(), ab.end()), der.end());
}

TEST(ECParameters, CharacteristicTwoFieldGives259) {
    LiveObjectGuard live;
    const ECCurveRecord rec = P256();
    Owned<UAECParameters> params;
    ASSERT_EQ(params->SetParams(&rec), 0u);
    Bytes der = EncodeBytes(params->Value());
    // fieldType 1.2.840.10045.1.1 -> 1.2.840.10045.1.2 (last arc octet).
    const Bytes prime = FromHex("06072a8648ce3d0101");
    auto at = std::search(der.begin(), der.end(), prime.begin(), prime.end());
    // Must be fatal, because the next statement writes through the iterator and the end position
    // cannot be written.
    ASSERT_NE(at, der.end());
    // Replacing one octet with another keeps the enclosing lengths valid. The decode therefore
    // succeeds and the unsupported field type is refused later, when GetParams asks for the
    // numbers.
    at[prime.size() - 1] = 0x02;
    Owned<UAECParameters> binary;
    ASSERT_EQ(DecodeAll(binary->Value(), der), 0u);
    ECCurveRecord out;
    EXPECT_EQ(binary->GetParams(&out), QMK_E_ENCODING);
}

TEST(ECParametersEx, SelectionAndNamedCurveLookup) {
    LiveObjectGuard live;
    Owned<UAECParametersEx> params;
    char oid[QMK_EC_CURVE_OID_CHARS];
    ECCurveRecord rec;
    // A new object has no selection, and the three queries report that with the same status.
    EXPECT_EQ(params->IsNamedCurve(), QMK_E_NOVALUE);
    EXPECT_EQ(params->GetCurveOID(oid), QMK_E_NOVALUE);
    EXPECT_EQ(params->GetParams(&rec), QMK_E_NOVALUE);
    const ECCurveRecord p256 = P256();
    ASSERT_EQ(params->SetSpecified(&p256), 0u);
    EXPECT_EQ(params->IsNamedCurve(), QMK_E_ENCODING);
    EXPECT_EQ(params->GetCurveOID(oid), QMK_E_ENCODING);
    // The text is checked when it is set, so a malformed identifier does not wait for a later
    // lookup.
    EXPECT_EQ(params->SetCurveOID("not an identifier"), QMK_E_INVALIDARG);
    // Setting an identifier replaces the explicit parameters selected before, and needs no
    // provider.
    ASSERT_EQ(params->SetCurveOID("1.2.840.10045.3.1.7"), 0u);
    EXPECT_EQ(params->IsNamedCurve(), 0u);
    ASSERT_EQ(params->GetCurveOID(oid), 0u);
    EXPECT_STREQ(oid, "1.2.840.10045.3.1.7");
    // A named curve encodes as the bare OBJECT IDENTIFIER with no wrapper. 1.2 becomes 40 + 2 =
    // 2a, and 840 = 6 * 128 + 72 becomes 86 48.
    EXPECT_EQ(EncodeBytes(params->Value()), FromHex("06082a8648ce3d030107"));

    IIntlCSP* saved = frame::Module().intl;
    frame::Module().intl = nullptr;
    // The selection is still valid without a provider; what fails is turning the identifier into
    // numbers. The status differs from that of a provider that fails and from that of a curve it
    // does not know.
    EXPECT_EQ(params->GetParams(&rec), QMK_E_ABSENT);
    frame::Module().intl = saved;
    {
        ProviderScope provider;
        ASSERT_EQ(params->GetParams(&rec), 0u);
        rec.seed[0] = 0;
        EXPECT_TRUE(national::SameCurve(rec, p256));
        provider.Provider().Log().FailCall(testing::intlcsp_slot::kGetCurve, 1, 0,
                                           testing::ProviderInterface::kSecond);
        EXPECT_EQ(params->GetParams(&rec), QMK_E_PROVIDER);
        // A well-formed identifier is accepted even if no curve goes by it. The lookup in
        // GetParams then reports QMK_E_ENCODING, not the QMK_E_PROVIDER of the failed call above.
        ASSERT_EQ(params->SetCurveOID("1.2.3.4"), 0u);
        EXPECT_EQ(params->GetParams(&rec), QMK_E_ENCODING);
    }
}

TEST(ECPrivateKey, OptionalMembersAndBounds) {
    LiveObjectGuard live;
    Owned<UAECPrivateKey> key;
    int32_t present = -1;
    ASSERT_EQ(key->HasParameters(&present), 0u);
    EXPECT_EQ(present, 0);
    IUAECParametersEx* params = nullptr;
    EXPECT_EQ(key->GetParameters(&params), QMK_E_ABSENT);
    // The output pointer stays null on failure, so there is no reference to release.
    EXPECT_EQ(params, nullptr);
    uint8_t zeros[152] = {};
    ASSERT_EQ(key->SetPublicKey(zeros), 0u);
    // SetPublicKey succeeded just above, yet no point is held, so presence has to be asked for and
    // not inferred from the setter's status.
    ASSERT_EQ(key->HasPublicKey(&present), 0u);
    EXPECT_EQ(present, 0);
    uint8_t out[152];
    EXPECT_EQ(key->GetPublicKey(out), QMK_E_ABSENT);
    EXPECT_EQ(key->SetPrivateKey(nullptr), 0u);
    uint8_t priv[76] = {};
    priv[75] = 0x05;
    ASSERT_EQ(key->SetPrivateKey(priv), 0u);
    // With no curve the key has no width to keep, so the 76-byte field shrinks to the one byte 05:
    // version 1 takes three bytes and the key three, giving length 06.
    EXPECT_EQ(EncodeBytes(key->Value()), FromHex("3006020101040105"));
    // Once the curve is known the key takes the width of its order.
    Owned<UAECParametersEx> curve;
    const ECCurveRecord p256 = P256();
    ASSERT_EQ(curve->SetSpecified(&p256), 0u);
    ASSERT_EQ(key->SetParameters(static_cast<IUAECParametersEx*>(curve.get())), 0u);
    // The order of P-256 has 32 bytes, so the same key is now 31 zero bytes and 05. Setting the
    // parameters after the key has to widen it.
    const Bytes padded = FromHex("0420" + std::string(62, '0') + "05");
    const Bytes der = EncodeBytes(key->Value());
    EXPECT_NE(std::search(der.begin(), der.end(), padded.begin(), padded.end()), der.end());
    uint8_t back[76];
    ASSERT_EQ(key->GetPrivateKey(back), 0u);
    EXPECT_EQ(Field(back, 76), Field(priv, 76));

    // A private key over 76 bytes and a public key over 152 bytes are
    // refused on decode.
    Bytes big = FromHex(
        "305202010104"
        "4d");
    // The lengths are consistent, so size is what the decoder objects to: 4d is 77, one byte over
    // the field, and 3 + 2 + 77 = 82 is the outer 52.
    big.resize(big.size() + 77, 0x11);
    Owned<UAECPrivateKey> refused;
    EXPECT_EQ(DecodeAll(refused->Value(), big), QMK_E_SIZE);
    Bytes longPoint = FromHex(
        "30"
        "81a6"
        "020101"
        "040101"
        "a1"
        "819d"
        "03"
        "819a"
        "00"
        "04");
    // The point is 04 and 152 more bytes, 153 in total and one too many. With the unused-bits
    // octet that gives 154 (9a), then 157 (9d) inside the tag a1 and 166 (a6) outside.
    longPoint.resize(longPoint.size() + 152, 0x22);
    Owned<UAECPrivateKey> refusedPoint;
    EXPECT_EQ(DecodeAll(refusedPoint->Value(), longPoint), QMK_E_SIZE);
    // After the refused decode the object must not show a partly read point.
    ASSERT_EQ(refusedPoint->HasPublicKey(&present), 0u);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(refusedPoint->GetPublicKey(out), QMK_E_ABSENT);
}

// A decoded public key that is empty or all zero tells no key width: the
// key set afterwards is written as it was set.
TEST(ECPrivateKey, PointWithoutBytesLeavesTheKeyWidthOpen) {
    LiveObjectGuard live;
    const char* const points[] = {"A103030100", "A10403020000"};
    for (const char* point : points) {
        SCOPED_TRACE(point);
        const std::string body = std::string("020101040101") + point;
        // Two hex digits make one byte, so the first body has 6 + 5 = 11 bytes and the second 12.
        // The same length serves for the expected output because the new private key is also one
        // byte long.
        const std::string length = ToHex({static_cast<uint8_t>(body.size() / 2)});
        Owned<UAECPrivateKey> key;
        ASSERT_EQ(DecodeAll(key->Value(), FromHex("30" + length + body)), QMK_OK);
        uint8_t priv[76] = {};
        priv[75] = 0x05;
        ASSERT_EQ(key->SetPrivateKey(priv), QMK_OK);
        // The point is expected back exactly as it was decoded, although it holds nothing usable,
        // with just the private key replaced.
        const std::string written = std::string("020101040105") + point;
        EXPECT_EQ(EncodeBytes(key->Value()), FromHex("30" + length + written));
    }
}

TEST(ECSignature, SmallNumbersAndInterfaces) {
    LiveObjectGuard live;
    Owned<UAECSignature> sig;
    uint8_t rs[152] = {};
    rs[75] = 0x01;
    rs[151] = 0x80;
    ASSERT_EQ(sig->SetValue(rs), 0u);
    // r = 1 needs one byte. s = 80 has its top bit set and takes a leading 00 so that the INTEGER
    // stays positive. The content is 3 + 4 = 7 bytes.
    EXPECT_EQ(EncodeBytes(sig->Value()), FromHex("3007020101"
                                                 "02020080"));
    uint8_t out[152];
    // The filler shows that GetValue also writes the leading zeros of both halves.
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(sig->GetValue(out), 0u);
    EXPECT_EQ(Field(out, 152), Field(rs, 152));

    // The EC classes answer an unknown id with 2, Clone with 9.
    IQmkInterface* objects[] = {static_cast<IUAECSignature*>(sig.get()), nullptr, nullptr, nullptr};
    Owned<UAECParameters> params;
    Owned<UAECParametersEx> choice;
    Owned<UAECPrivateKey> key;
    objects[1] = static_cast<IUAECParameters*>(params.get());
    objects[2] = static_cast<IUAECParametersEx*>(choice.get());
    objects[3] = static_cast<IUAECPrivateKey*>(key.get());
    // Must stay in the same order as objects, since the loop pairs the two arrays by index.
    const int32_t iids[] = {QMK_IID_IUAECSignature, QMK_IID_IUAECParameters,
                            QMK_IID_IUAECParametersEx, QMK_IID_IUAECPrivateKey};
    for (int i = 0; i < 4; ++i) {
        // Starts as a non-null pointer so that the check after the refused query proves that
        // QueryInterface cleared it.
        void* out2 = &out2;
        EXPECT_EQ(objects[i]->QueryInterface(QMK_IID_IASN1Sequence, &out2), QMK_E_INVALIDARG);
        EXPECT_EQ(out2, nullptr);
        ASSERT_EQ(objects[i]->QueryInterface(iids[i], &out2), 0u);
        EXPECT_EQ(out2, objects[i]);
        // A successful query adds a reference, which is given back here; the Owned objects keep
        // theirs.
        static_cast<IQmkInterface*>(out2)->Release();
        ASSERT_EQ(objects[i]->QueryInterface(QMK_IID_IASN1Type, &out2), 0u);
        void* copy = &copy;
        EXPECT_EQ(static_cast<IASN1Type*>(out2)->Clone(QMK_IID_IASN1Type, &copy), 9u);
        static_cast<IASN1Type*>(out2)->Release();
    }
}

}  // namespace
}  // namespace qmk::test

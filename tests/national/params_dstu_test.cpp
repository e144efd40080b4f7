// DSTU 4145 domain parameters: named and explicit curves, the DKE packing
// of the S-box, the provider records, and the parameters of real files.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "asn1/object_identifier.h"
#include "frame/class_table.h"
#include "frame/root.h"
#include "national/params/dstu4145_params.h"
#include "national/params/dstu_curves.h"
#include "national/params/ec_binary.h"
#include "national/params/pentanomial.h"
#include "national/params/sbox.h"
#include "providers/national_provider.h"
#include "support/der_walk.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using qmk::test::FromHex;
using qmk::test::LiveObjectGuard;
using qmk::test::ToHex;
using qmk::testing::NationalProvider;
using qmk::testing::ProviderInterface;
namespace slot = qmk::testing::uacsp_slot;

// The DKE of the default S-box, as the national sample files carry it.
const char kDefaultDKE[] =
    "A9D6EB45F13C708280C4967B231F5EADF658EBA4C037291D38D96BF025CA4E17"
    "F8E9720DC615B43A28975F0BC1DEA36438B564EA2C179FD0123E6DB8FAC57904";

// Asks for the length with a null buffer, then fills a buffer of that size. expectedRc applies to
// the length call, so a test can also state that an object has nothing to encode.
std::vector<uint8_t> Encode(IASN1Type* value, uint32_t expectedRc = QMK_OK) {
    uint32_t n = 0;
    uint32_t rc = value->Encode(nullptr, &n);
    EXPECT_EQ(rc, expectedRc);
    // An empty vector stands for a failed encoding; no valid encoding is empty.
    if (rc != QMK_OK) return {};
    std::vector<uint8_t> der(n);
    EXPECT_EQ(value->Encode(der.data(), &n), QMK_OK);
    return der;
}

// On success the whole input must have been consumed, so a decoder that stops early fails here
// even though it reports QMK_OK. An error code is handed back for the caller to compare.
uint32_t Decode(IASN1Type* value, const std::vector<uint8_t>& der) {
    uint32_t used = 0;
    uint32_t rc = value->Decode(der.data(), static_cast<uint32_t>(der.size()), &used);
    if (rc == QMK_OK) {
        EXPECT_EQ(used, der.size());
    }
    return rc;
}

// Creates an object through its factory and returns the class pointer with one reference, which
// the caller releases. The void* is read as IQmkInterface, the common start of the interfaces, and
// dynamic_cast then finds the full object even when the requested interface is not its first base.
template <class T, int32_t kIid>
T* New() {
    void* out = nullptr;
    EXPECT_EQ(CreateFromFactory(asn1::FactoryOf<T>(), kIid, &out), QMK_OK);
    return dynamic_cast<T*>(static_cast<IQmkInterface*>(out));
}
UADSTU4145Params* NewParams() {
    return New<UADSTU4145Params, QMK_IID_IUADSTU4145Params>();
}
UAECBinary* NewECBinary() {
    return New<UAECBinary, QMK_IID_IUAECBinary>();
}

std::vector<uint8_t> Span(const uint8_t* p, size_t n) {
    return std::vector<uint8_t>(p, p + n);
}

// Registers the national test provider for one test.
class DstuParams : public ::testing::Test {
protected:
    // The parameter objects find their provider through this module-wide pointer, so it must be
    // set before a test asks for a curve or an S-box.
    void SetUp() override {
        saved_ = frame::Module().national;
        frame::Module().national = provider_.Csp();
    }
    // Puts back the earlier pointer even when a test has set it to null, so that later tests do
    // not see a provider that died with this fixture.
    void TearDown() override { frame::Module().national = saved_; }

    NationalProvider provider_;
    IUACSP* saved_ = nullptr;
    // Declared last, so it is built after the provider and destroyed before it.
    LiveObjectGuard live_;
};

// ---- S-box packing ----

TEST(SBoxPacking, DefaultDKEUnpacksToTheDefaultSBox) {
    std::vector<uint8_t> bytes = FromHex(kDefaultDKE);
    // Both conversions work in place on the 64 bytes, so the same buffer is unpacked, checked and
    // packed again.
    DKEToSBox(bytes.data());
    EXPECT_EQ(bytes, Span(NationalProvider::DefaultSBox(), kSBoxBytes));
    SBoxToDKE(bytes.data());
    EXPECT_EQ(ToHex(bytes), kDefaultDKE);
}

// Counting bytes make the path of each nibble visible. Input bytes 1 and 9 (0x01 and 0x09) give
// the output pair 00 91: the two high nibbles share the first byte, the two low nibbles the
// second, with the one from byte 9 on top. The pattern restarts after each 16 bytes.
TEST(SBoxPacking, CountingDKEUnpacksNibbleByNibble) {
    std::vector<uint8_t> bytes(kSBoxBytes);
    for (uint32_t i = 0; i < kSBoxBytes; ++i) bytes[i] = static_cast<uint8_t>(i);
    DKEToSBox(bytes.data());
    EXPECT_EQ(ToHex(bytes),
              "0080009100A200B300C400D500E600F71180119111A211B311C411D511E611F7"
              "2280229122A222B322C422D522E622F73380339133A233B333C433D533E633F7");
}

TEST(SBoxPacking, TheTwoDirectionsAreInverse) {
    uint8_t x[kSBoxBytes];
    // A fixed seed gives the same byte patterns in each run, so a failure can be repeated.
    uint32_t state = 0x12345678;
    for (int round = 0; round < 16; ++round) {
        for (uint8_t& b : x) {
            state = state * 1103515245u + 12345u;
            // The top byte is taken because the low bits of a generator modulo 2^32 repeat after
            // short periods.
            b = static_cast<uint8_t>(state >> 24);
        }
        uint8_t y[kSBoxBytes];
        std::memcpy(y, x, sizeof y);
        DKEToSBox(y);
        SBoxToDKE(y);
        EXPECT_EQ(Span(y, sizeof y), Span(x, sizeof x));
        // y equals x again at this point, so the second pair of calls tests the other order: an
        // arbitrary S-box packed first and then unpacked.
        SBoxToDKE(y);
        DKEToSBox(y);
        EXPECT_EQ(Span(y, sizeof y), Span(x, sizeof x));
    }
}

// ---- Named-curve identifiers ----

TEST(DstuCurveOID, RecognisesTheNamedCurves) {
    // The arc before the final 2 tells the basis: 1 is polynomial with curves 0 to 9, 2 is normal
    // with curves 0 to 4. The last arc must be exactly one digit, so 1.2.10 is not read as curve
    // 1, and an empty or non-digit ending is refused.
    const struct {
        const char* text;
        int32_t expected;
    } rows[] = {
        {"1.2.804.2.1.1.1.1.3.1.1.2.0", 1},
        {"1.2.804.2.1.1.1.1.3.1.1.2.9", 1},
        {"1.2.804.2.1.1.1.1.3.1.2.2.0", 1},
        {"1.2.804.2.1.1.1.1.3.1.2.2.4", 1},
        {"1.2.804.2.1.1.1.1.3.1.2.2.5", 0},
        {"1.2.804.2.1.1.1.1.3.1.2.2.7", 0},
        {"1.2.804.2.1.1.1.1.3.1.1.2.10", 0},
        {"1.2.804.2.1.1.1.1.3.1.1.2.", 0},
        {"1.2.804.2.1.1.1.1.3.1.1.2.x", 0},
        {"1.2.804.2.1.1.1.1.3.1.3.2.1", 0},
        {"1.2.804.2.1.1.1.1.3.1.1.1.1", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& row : rows) {
        // SCOPED_TRACE gets a readable word for the null row, since streaming a null character
        // pointer is not valid.
        SCOPED_TRACE(row.text == nullptr ? "null" : row.text);
        EXPECT_EQ(IsDSTU4145CurveOID(row.text), row.expected);
    }
}

// ---- Named curves ----

TEST_F(DstuParams, SetNamedCurveTable) {
    const std::vector<uint8_t> defaultDKE = FromHex(kDefaultDKE);
    // The encodings end in the basis arc, 02 and the index: 01 02 09 for polynomial 9 and 02 02 04
    // for normal 4. With an S-box the SEQUENCE also holds an OCTET STRING of 64 bytes: 15 bytes of
    // identifier plus 66 make 81, the length byte 0x51.
    const struct {
        const char* name;
        int32_t polynomial;
        uint32_t index;
        bool sbox;
        uint32_t result;
        const char* der;  // the encoding afterwards (from a curve-0 start)
    } rows[] = {
        {"polynomial 9, no S-box", 1, 9, false, QMK_OK, "300F060D2A862402010101010301010209"},
        {"any non-zero basis is polynomial", 7, 2, false, QMK_OK,
         "300F060D2A862402010101010301010202"},
        {"polynomial 10 refused", 1, 10, false, QMK_E_INVALIDARG,
         "300F060D2A862402010101010301010200"},
        {"normal 5 refused", 0, 5, true, QMK_E_INVALIDARG, "300F060D2A862402010101010301010200"},
        {"normal 4 with the S-box", 0, 4, true, QMK_OK, "3051060D2A8624020101010103010202040440"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UADSTU4145Params* params = NewParams();
        // Starting from curve 0 makes a refused call visible: the encoding must still end in 00,
        // so nothing was changed before the check failed.
        ASSERT_EQ(params->SetNamedCurve(1, 0, nullptr), QMK_OK);
        EXPECT_EQ(params->SetNamedCurve(row.polynomial, row.index,
                                        row.sbox ? NationalProvider::DefaultSBox() : nullptr),
                  row.result);
        std::string der = ToHex(Encode(params->Value()));
        if (row.sbox && row.result == QMK_OK) {
            // The S-box goes in unpacked but is written in its packed form, so the expected tail
            // is the DKE and not the table passed in.
            EXPECT_EQ(der, row.der + ToHex(defaultDKE));
            int32_t has = 0;
            EXPECT_EQ(params->HasDKE(&has), QMK_OK);
            EXPECT_EQ(has, 1);
        } else {
            // Also reached when a curve was refused along with an S-box. The expected encoding has
            // no OCTET STRING, so the S-box must not be stored on its own.
            EXPECT_EQ(der, row.der);
        }
        params->Release();
    }
}

TEST_F(DstuParams, NamedCurveReadsBack) {
    UADSTU4145Params* params = NewParams();
    int32_t value = -1;
    // A new object is neither a named nor an explicit curve. Both questions about it and its
    // encoding report a missing value instead of assuming a default.
    EXPECT_EQ(params->IsNamedCurve(&value), QMK_E_NOVALUE);
    EXPECT_EQ(Encode(params->Value(), QMK_E_NOVALUE), std::vector<uint8_t>{});

    ASSERT_EQ(params->SetNamedCurve(0, 3, nullptr), QMK_OK);
    EXPECT_EQ(params->IsNamedCurve(&value), QMK_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(params->IsPolynomialBasis(&value), QMK_OK);
    EXPECT_EQ(value, 0);
    int32_t polynomial = -1, index = -1;
    // A null S-box pointer means that the caller does not want the table.
    EXPECT_EQ(params->GetNamedCurve(&polynomial, &index, nullptr), QMK_OK);
    EXPECT_EQ(polynomial, 0);
    EXPECT_EQ(index, 3);
    params->Release();
}

TEST_F(DstuParams, GetCurveOfANamedCurveComesFromTheProvider) {
    UADSTU4145Params* params = NewParams();
    ASSERT_EQ(params->SetNamedCurve(1, 4, nullptr), QMK_OK);
    DSTUCurveRecord expectedCurve{};
    DSTUPointRecord expectedPoint{};
    // Fetched from the provider directly and before recording starts, so the log later shows just
    // the calls made by GetCurve.
    ASSERT_TRUE(provider_.GetStandardCurve(1, 4, &expectedCurve, &expectedPoint));

    provider_.Log().SetRecording(true);
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    uint8_t sbox[kSBoxBytes] = {};
    ASSERT_EQ(params->GetCurve(&curve, &point, sbox), QMK_OK);
    EXPECT_EQ(Span(reinterpret_cast<uint8_t*>(&curve), sizeof curve),
              Span(reinterpret_cast<uint8_t*>(&expectedCurve), sizeof curve));
    EXPECT_EQ(Span(reinterpret_cast<uint8_t*>(&point), sizeof point),
              Span(reinterpret_cast<uint8_t*>(&expectedPoint), sizeof point));
    // No DKE was stored with this curve, so the S-box comes from the provider's default.
    EXPECT_EQ(Span(sbox, sizeof sbox), Span(NationalProvider::DefaultSBox(), kSBoxBytes));
    const testing::ProviderCall* call =
        provider_.Log().LastCallOf(slot::kGetStandardCurve, ProviderInterface::kSecond);
    ASSERT_NE(call, nullptr);
    // The two scalars are the basis and the index taken from the identifier, unchanged:
    // polynomial, curve 4.
    EXPECT_EQ(call->scalars, (std::vector<uint64_t>{1, 4}));
    call = provider_.Log().LastCallOf(slot::kGetDefaultSBox, ProviderInterface::kSecond);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->scalars, (std::vector<uint64_t>{0}));

    // Provider refusals give 10; without a provider 11.
    provider_.Log().FailCall(slot::kGetStandardCurve, 1, 0, ProviderInterface::kSecond);
    EXPECT_EQ(params->GetCurve(&curve, &point, nullptr), QMK_E_PROVIDER);
    // The curve can be fetched this time and the S-box request fails, so GetCurve has to report
    // the error of its second provider call as well.
    provider_.Log().FailCall(slot::kGetDefaultSBox, 1, 0, ProviderInterface::kSecond);
    EXPECT_EQ(params->GetCurve(&curve, &point, sbox), QMK_E_PROVIDER);
    int32_t polynomial = 0, index = 0;
    // The failure is arranged again for this call, as the one above was used up by GetCurve.
    provider_.Log().FailCall(slot::kGetDefaultSBox, 1, 0, ProviderInterface::kSecond);
    EXPECT_EQ(params->GetNamedCurve(&polynomial, &index, sbox), QMK_E_PROVIDER);
    ASSERT_EQ(params->SetNamedCurve(0, 1, nullptr), QMK_OK);
    EXPECT_EQ(params->GetCurve(&curve, &point, nullptr), QMK_E_PROVIDER);  // no normal curves
    // A missing provider has its own code, different from a provider that refuses. TearDown
    // restores the pointer.
    frame::Module().national = nullptr;
    EXPECT_EQ(params->GetCurve(&curve, &point, nullptr), QMK_E_ABSENT);
    params->Release();
}

TEST_F(DstuParams, DKEGivesTheSBoxWithoutTheProvider) {
    UADSTU4145Params* params = NewParams();
    uint8_t mine[kSBoxBytes];
    // Runs from 0xF0 down to 0xB1, so the table cannot be mistaken for the provider's default.
    for (uint32_t i = 0; i < kSBoxBytes; ++i) mine[i] = static_cast<uint8_t>(0xF0 - i);
    ASSERT_EQ(params->SetNamedCurve(1, 0, mine), QMK_OK);
    provider_.Log().SetRecording(true);
    uint8_t sbox[kSBoxBytes] = {};
    int32_t polynomial = 0, index = 0;
    EXPECT_EQ(params->GetNamedCurve(&polynomial, &index, sbox), QMK_OK);
    EXPECT_EQ(Span(sbox, sizeof sbox), Span(mine, sizeof mine));
    // A stored DKE takes precedence: the S-box is unpacked from it, and the provider is not even
    // asked.
    EXPECT_TRUE(provider_.Log().CallsOf(slot::kGetDefaultSBox, ProviderInterface::kSecond).empty());
    params->Release();
}

TEST_F(DstuParams, ForeignIdentifiersDecodeButGive259) {
    const struct {
        const char* oid;
    } rows[] = {{"1.2.804.2.1.1.1.1.3.1.2.2.7"}, {"1.2.804.2.1.1.1.1.3.1.1.2.10"}, {"1.2.3.4"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.oid);
        // The identifier is encoded by its own class because SetNamedCurve would refuse these
        // curves; the SEQUENCE around it is written by hand.
        auto* oid = New<asn1::ASN1ObjectIdentifier, QMK_IID_IASN1ObjectIdentifier>();
        ASSERT_EQ(oid->SetValue(row.oid), QMK_OK);
        std::vector<uint8_t> inner = Encode(oid);
        oid->Release();
        // One length byte is enough, since these identifiers are far shorter than 128 bytes.
        std::vector<uint8_t> der = {0x30, static_cast<uint8_t>(inner.size())};
        der.insert(der.end(), inner.begin(), inner.end());

        UADSTU4145Params* params = NewParams();
        ASSERT_EQ(Decode(params->Value(), der), QMK_OK);
        int32_t value = 0, index = 0;
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        EXPECT_EQ(params->IsNamedCurve(&value), QMK_OK);
        // Being named depends on the form of the value, an identifier instead of an explicit
        // curve, and not on whether that identifier is known. The questions that need the basis or
        // the index are the ones that fail.
        EXPECT_EQ(value, 1);
        EXPECT_EQ(params->IsPolynomialBasis(&value), QMK_E_ENCODING);
        EXPECT_EQ(params->GetCurve(&curve, &point, nullptr), QMK_E_ENCODING);
        EXPECT_EQ(params->GetNamedCurve(&value, &index, nullptr), QMK_E_ENCODING);
        // An unknown identifier is kept as it was read, so a file that uses one can be written
        // back unchanged.
        EXPECT_EQ(ToHex(Encode(params->Value())), ToHex(der));
        params->Release();
    }
}

// ---- Explicit curves ----

// A curve record over GF(2^163) with recognisable bytes.
void FillRecords(int32_t m, int32_t a, DSTUCurveRecord* curve, DSTUPointRecord* point) {
    *curve = DSTUCurveRecord{};
    *point = DSTUPointRecord{};
    // m and a come from the caller and are not checked here, which lets the range test below build
    // records with a bad degree.
    curve->a = a;
    curve->m = m;
    // Neighbouring bytes differ, so a shifted or reversed copy is noticed. The whole field is
    // filled whatever m is, so the tests can also see where the copy stops.
    for (uint32_t i = 0; i < QMK_DSTU_FIELD_BYTES; ++i) {
        curve->b[i] = static_cast<uint8_t>(0x10 + i);
        point->bp[i] = static_cast<uint8_t>(0xA0 + i);
        point->n[i] = static_cast<uint8_t>(0x01 + i);
    }
    // L has no place in the encoding of an explicit curve; the value is here so that the input
    // record is not all zero there.
    point->L = 0x5A5A;
}

TEST_F(DstuParams, ExplicitFieldPolynomialTable) {
    // Field encodings written by openssl asn1parse -genconf.
    const struct {
        // One non-zero k makes a trinomial, in whichever field it stands, and it comes back in k1.
        // Otherwise three numbers are written in the order k3, k2, k1: {3, 0, 7} becomes 7, 0, 3.
        // With all three zero only m is written, which means a normal basis. The degree 163 is
        // written 00A3, because a lone A3 would be a negative INTEGER.
        const char* name;
        int32_t m, k1, k2, k3;
        const char* field;
        int32_t hasPolynomial;
        int32_t backK1, backK2, backK3;
    } rows[] = {
        {"trinomial in k3", 163, 0, 0, 5, "3007020200A3020105", 1, 5, 0, 0},
        {"trinomial in k1", 163, 5, 0, 0, "3007020200A3020105", 1, 5, 0, 0},
        {"pentanomial with a zero", 163, 3, 0, 7, "300F020200A33009020107020100020103", 1, 3, 0, 7},
        {"pentanomial", 173, 10, 2, 1, "300F020200AD300902010102010202010A", 1, 10, 2, 1},
        {"normal basis", 163, 0, 0, 0, "3004020200A3", 0, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DSTUCurveRecord curve;
        DSTUPointRecord point;
        FillRecords(row.m, 1, &curve, &point);
        curve.k1 = row.k1;
        curve.k2 = row.k2;
        curve.k3 = row.k3;
        UADSTU4145Params* params = NewParams();
        ASSERT_EQ(params->SetCurve(&curve, &point, nullptr), QMK_OK);
        const std::string der = ToHex(Encode(params->Value()));
        // 30 len (parameters) 30 len (ECBinary), then the field SEQUENCE.
        EXPECT_EQ(der.substr(8, std::strlen(row.field)), row.field) << der;
        int32_t value = -1;
        EXPECT_EQ(params->IsNamedCurve(&value), QMK_OK);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(params->IsPolynomialBasis(&value), QMK_OK);
        EXPECT_EQ(value, row.hasPolynomial);
        // An explicit curve has no index to give, and this code tells that apart from an unknown
        // identifier.
        EXPECT_EQ(params->GetNamedCurve(&value, &value, nullptr), QMK_E_NOINTERFACE);

        // Decoded afresh, the records come back.
        UADSTU4145Params* copy = NewParams();
        ASSERT_EQ(Decode(copy->Value(), FromHex(der)), QMK_OK);
        DSTUCurveRecord back{};
        DSTUPointRecord backPoint{};
        // A marker that must survive: GetCurve cannot learn L from the encoding, so it leaves the
        // caller's value in place.
        backPoint.L = 77;
        ASSERT_EQ(copy->GetCurve(&back, &backPoint, nullptr), QMK_OK);
        EXPECT_EQ(back.k1, row.backK1);
        EXPECT_EQ(back.k2, row.backK2);
        EXPECT_EQ(back.k3, row.backK3);
        EXPECT_EQ(backPoint.L, 77u);
        copy->Release();
        params->Release();
    }
}

TEST_F(DstuParams, ExplicitCurveRoundTrip) {
    // h is not set in the input and not stored; it is worked out from a, giving 2 for a = 1 and 4
    // for a = 0. The degrees 8 and 608 cover a one-byte field and the largest one accepted.
    const struct { int32_t m, a, h; } rows[] = {{163, 1, 2}, {257, 0, 4}, {8, 1, 2}, {608, 0, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.m);
        DSTUCurveRecord curve;
        DSTUPointRecord point;
        FillRecords(row.m, row.a, &curve, &point);
        curve.k1 = 3;
        UAECBinary* ecb = NewECBinary();
        ASSERT_EQ(ecb->SetCurve(&curve, &point), QMK_OK);
        DSTUCurveRecord back{};
        DSTUPointRecord backPoint{};
        ASSERT_EQ(ecb->GetCurve(&back, &backPoint), QMK_OK);
        // The bytes of one field element, rounded up: 163 gives 21, 257 gives 33, 8 gives 1 and
        // 608 gives 76.
        const uint32_t c = (static_cast<uint32_t>(row.m) + 7) / 8;
        EXPECT_EQ(back.m, row.m);
        EXPECT_EQ(back.a, row.a);
        EXPECT_EQ(back.h, row.h);
        // The last byte is compared whole. For m = 163 it also holds bits above the degree, and
        // these are kept rather than masked.
        EXPECT_EQ(Span(back.b, c), Span(curve.b, c));
        // The source was filled to its end, so zeros here show that bytes past the field length
        // are dropped. For m = 608 this tail is empty.
        EXPECT_EQ(Span(back.b + c, sizeof back.b - c), std::vector<uint8_t>(sizeof back.b - c, 0));
        EXPECT_EQ(Span(backPoint.bp, c), Span(point.bp, c));
        EXPECT_EQ(Span(backPoint.n, c), Span(point.n, c));
        EXPECT_EQ(Span(backPoint.n + c, sizeof back.b - c),
                  std::vector<uint8_t>(sizeof back.b - c, 0));
        ecb->Release();
    }
}

// n goes into DER most significant byte first.
TEST_F(DstuParams, ExplicitCurveKnownEncoding) {
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    curve.a = 1;
    curve.m = 9;  // two bytes per field element
    curve.k1 = 4;
    curve.b[0] = 0x21;
    curve.b[1] = 0x01;
    point.bp[0] = 0x33;
    point.bp[1] = 0x01;
    // The records hold the low byte first: 07 01 means 0x0107 and is written as 02 02 01 07. b and
    // bp are OCTET STRINGs and keep their byte order.
    point.n[0] = 0x07;
    point.n[1] = 0x01;
    UAECBinary* ecb = NewECBinary();
    ASSERT_EQ(ecb->SetCurve(&curve, &point), QMK_OK);
    // Written by openssl asn1parse -genconf:
    // SEQUENCE { SEQUENCE { 9, 4 }, 1, OCTET STRING 2101, 0x0107, OCTET STRING 3301 }
    EXPECT_EQ(ToHex(Encode(ecb)), "30173006020109020104020101040221010202010704023301");
    ecb->Release();
}

// An order whose top byte has its top bit set is written positive (a 0x00
// before it) and reads back with zeros above it, as the provider takes it.
TEST_F(DstuParams, ExplicitCurveOrderStaysPositive) {
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    curve.a = 1;
    // Two bytes per element put 0x81 at the top of n, the case that needs the extra zero: 02 03 00
    // 81 07.
    curve.m = 16;
    curve.k1 = 3;
    curve.b[0] = 0x21;
    point.bp[0] = 0x33;
    point.n[0] = 0x07;
    point.n[1] = 0x81;
    UAECBinary* ecb = NewECBinary();
    ASSERT_EQ(ecb->SetCurve(&curve, &point), QMK_OK);
    // Written by openssl asn1parse -genconf:
    // SEQUENCE { SEQUENCE { 16, 3 }, 1, OCTET STRING 2100, 0x8107, OCTET STRING 3300 }
    const std::vector<uint8_t> der = Encode(ecb);
    EXPECT_EQ(ToHex(der), "3018300602011002010302010104022100020300810704023300");
    DSTUCurveRecord back{};
    DSTUPointRecord backPoint{};
    // Filled with 0xEE so that the zeros expected above the order have to be written by GetCurve
    // and cannot be left over from the initialisation.
    std::memset(backPoint.n, 0xEE, sizeof backPoint.n);
    UAECBinary* copy = NewECBinary();
    ASSERT_EQ(Decode(copy, der), QMK_OK);
    ASSERT_EQ(copy->GetCurve(&back, &backPoint), QMK_OK);
    std::vector<uint8_t> order(sizeof backPoint.n, 0);
    order[0] = 0x07;
    order[1] = 0x81;
    EXPECT_EQ(Span(backPoint.n, sizeof backPoint.n), order);
    copy->Release();
    ecb->Release();
}

TEST_F(DstuParams, ExplicitCurveRefusesAFieldDegreeOutOfRange) {
    UAECBinary* ecb = NewECBinary();
    DSTUCurveRecord curve;
    DSTUPointRecord point;
    FillRecords(163, 1, &curve, &point);
    // A valid curve is stored first, so each refusal below can be shown to leave the old value
    // complete.
    ASSERT_EQ(ecb->SetCurve(&curve, &point), QMK_OK);
    const std::vector<uint8_t> before = Encode(ecb);
    // The values just outside 1 to 608, plus the largest int32_t. That one would overflow when 7
    // is added to round up to bytes, so the range has to be checked before the length is worked
    // out.
    for (int32_t m : {0, -1, 609, 0x7FFFFFFF}) {
        SCOPED_TRACE(m);
        FillRecords(m, 0, &curve, &point);
        EXPECT_EQ(ecb->SetCurve(&curve, &point), QMK_E_INVALIDARG);
        EXPECT_EQ(Encode(ecb), before);
    }
    EXPECT_EQ(ecb->SetCurve(nullptr, &point), QMK_E_INVALIDARG);
    ecb->Release();
}

TEST_F(DstuParams, HostileExplicitCurvesAreRefused) {
    // Each row breaks one limit, and the two result columns say where it is caught. Decoding
    // refuses a b of 77 bytes and a negative n. Numbers that are valid DER but too large for the
    // records pass decoding and are refused by GetCurve. The oversized a is 2^32: cut to 32 bits
    // it would read as 0, a valid looking value, so it must be an error.
    const struct {
        const char* name;
        std::string der;
        uint32_t decode;
        uint32_t getCurve;
    } rows[] = {
        {"b over 76 bytes", "305E300402020101020100044D" + std::string(154, '0') + "020101040101",
         QMK_E_SIZE, 0},
        {"a over 32 bits", "301630040202010102050100000000040101020101040101", QMK_OK,
         QMK_E_INVALIDARG},
        {"pentanomial exponent over 32 bits",
         "30213013020200A3300D02050100000000020100020101020101040101020101040101", QMK_OK,
         QMK_E_INVALIDARG},
        {"n over 76 bytes", "305E300402020101020101040101024D" + std::string(154, '1') + "040101",
         QMK_OK, QMK_E_INVALIDARG},
        {"negative n", "3012300402020101020100040101020181040101", QMK_E_ENCODING, 0},
        {"negative n with a sign byte", "30133004020201010201000401010202FF81040101",
         QMK_E_ENCODING, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UAECBinary* ecb = NewECBinary();
        uint32_t rc = Decode(ecb, FromHex(row.der));
        EXPECT_EQ(rc, row.decode);
        // The getCurve column counts only for rows that decode; the others leave it 0.
        if (rc == QMK_OK) {
            DSTUCurveRecord curve{};
            DSTUPointRecord point{};
            EXPECT_EQ(ecb->GetCurve(&curve, &point), row.getCurve);
        }
        ecb->Release();
    }
}

TEST_F(DstuParams, PentanomialSlots) {
    auto* p = New<UAPentanomial, QMK_IID_IUAPentanomial>();
    // The three numbers are written in argument order, so swapping k1 and k3 is the job of the
    // curve code that calls this. 300 is 0x012C and takes two content bytes.
    ASSERT_EQ(p->Set(1, 2, 300), QMK_OK);
    EXPECT_EQ(ToHex(Encode(p)), "300A0201010201020202012C");
    int32_t k = 0, j = 0, l = 0;
    EXPECT_EQ(p->Get(&k, &j, &l), QMK_OK);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(j, 2);
    EXPECT_EQ(l, 300);
    void* out = reinterpret_cast<void*>(1);
    // The value is encoded as a SEQUENCE but does not offer the sequence interface, so callers
    // cannot reach its elements past Set and Get.
    EXPECT_EQ(p->QueryInterface(QMK_IID_IASN1Sequence, &out), QMK_E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(p->Clone(QMK_IID_IASN1Type, &out), QMK_E_NOTSUPPORTED);
    p->Release();
}

// Decoding into a used object leaves nothing of the old value reachable.
TEST_F(DstuParams, DecodingReplacesCurveAndDKE) {
    UADSTU4145Params* params = NewParams();
    DSTUCurveRecord curve;
    DSTUPointRecord point;
    FillRecords(163, 1, &curve, &point);
    // Fills both parts that the next decode has to remove: an explicit curve and a DKE. The new
    // encoding is a named curve without a DKE.
    ASSERT_EQ(params->SetCurve(&curve, &point, NationalProvider::DefaultSBox()), QMK_OK);
    ASSERT_EQ(Decode(params->Value(), FromHex("300F060D2A862402010101010301010209")), QMK_OK);
    int32_t value = -1, index = -1;
    EXPECT_EQ(params->HasDKE(&value), QMK_OK);
    // The DKE is absent from the new input, so it must be dropped. Keeping it would join the old
    // S-box to the new curve.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(params->GetNamedCurve(&value, &index, nullptr), QMK_OK);
    EXPECT_EQ(index, 9);
    params->Release();
}

// ---- Real files ----

// The parameters after the algorithm identifier of the key: in a
// certificate tbs[6] (subjectPublicKeyInfo) .algorithm .parameters; in a
// PKCS #8 container [1] (privateKeyAlgorithm) .parameters.
std::vector<uint8_t> FindDstuParams(const std::vector<uint8_t>& file, bool certificate) {
    auto parameters =
        certificate ? test::ElementAtPath(file, {0, 6, 0, 1}) : test::ElementAtPath(file, {1, 1});
    // Returns the element with its tag and length, as Decode expects the complete SEQUENCE. A path
    // that does not exist gives an empty vector, which the caller checks for.
    return parameters ? parameters->Whole(file) : std::vector<uint8_t>{};
}

TEST_F(DstuParams, SampleFilesDecodeResolveAndReencode) {
    // The second file is read as a PKCS #8 container despite its extension. The two cover both
    // forms: the certificate names its curve, the container spells it out.
    const struct {
        const char* file;
        bool certificate;
        int32_t named;
    } rows[] = {{"samples/SELF_SIGNED1.cer", true, 1}, {"samples/PRIV1.cer", false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        // Has to stay ahead of the next line, which dereferences the result of ReadFile without
        // checking it.
        QMK_REQUIRE_SHARED(row.file);
        std::vector<uint8_t> file = *qmk::test::ReadFile(qmk::test::SharedPath(row.file));
        std::vector<uint8_t> der = FindDstuParams(file, row.certificate);
        ASSERT_FALSE(der.empty());

        UADSTU4145Params* params = NewParams();
        ASSERT_EQ(Decode(params->Value(), der), QMK_OK);
        // Byte equality matters, since these bytes are part of signed or stored structures and
        // must survive being read and written.
        EXPECT_EQ(Encode(params->Value()), der);

        int32_t value = -1;
        EXPECT_EQ(params->IsNamedCurve(&value), QMK_OK);
        EXPECT_EQ(value, row.named);
        EXPECT_EQ(params->IsPolynomialBasis(&value), QMK_OK);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(params->HasDKE(&value), QMK_OK);
        EXPECT_EQ(value, 1);

        // Both files use the standard curve over GF(2^257) (polynomial, index 6).
        DSTUCurveRecord standard{};
        DSTUPointRecord standardPoint{};
        ASSERT_TRUE(provider_.GetStandardCurve(1, 6, &standard, &standardPoint));
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        point.L = standardPoint.L;  // an explicit curve leaves L as it is
        uint8_t sbox[kSBoxBytes] = {};
        ASSERT_EQ(params->GetCurve(&curve, &point, sbox), QMK_OK);
        // The whole record is compared, including h, which an explicit curve does not carry. The
        // named and the explicit form must therefore give the same parameters.
        EXPECT_EQ(Span(reinterpret_cast<uint8_t*>(&curve), sizeof curve),
                  Span(reinterpret_cast<uint8_t*>(&standard), sizeof curve));
        EXPECT_EQ(Span(reinterpret_cast<uint8_t*>(&point), sizeof point),
                  Span(reinterpret_cast<uint8_t*>(&standardPoint), sizeof point));
        EXPECT_EQ(Span(sbox, sizeof sbox), Span(NationalProvider::DefaultSBox(), kSBoxBytes));
        if (row.named == 1) {
            int32_t polynomial = 0, index = 0;
            EXPECT_EQ(params->GetNamedCurve(&polynomial, &index, nullptr), QMK_OK);
            EXPECT_EQ(index, 6);
        }
        // The provider accepts the records.
        EXPECT_EQ(provider_.CheckParams(&curve, &point), 0u);

        // Stored again from the records, an explicit curve encodes as the file does.
        if (row.named == 0) {
            UADSTU4145Params* rebuilt = NewParams();
            // The S-box was unpacked by GetCurve and is packed again here, so equal bytes also
            // confirm both conversions on real data.
            ASSERT_EQ(rebuilt->SetCurve(&curve, &point, sbox), QMK_OK);
            EXPECT_EQ(ToHex(Encode(rebuilt->Value())), ToHex(der));
            rebuilt->Release();
        }
        params->Release();
    }
}

TEST(ClassTableRow, CreatesTheParametersWithEveryInterface) {
    LiveObjectGuard live;
    // An object can be created directly on any of these interfaces, without a query afterwards.
    for (int32_t iid : {QMK_IID_IQmkInterface, QMK_IID_IUADSTU4145Params, QMK_IID_IASN1Type,
                        QMK_IID_IUACSPCtxHolder}) {
        SCOPED_TRACE(iid);
        void* out = nullptr;
        ASSERT_EQ(frame::CreateObject(QMK_CLSID_UADSTU4145Params, iid, &out), QMK_OK);
        // Zero from the first Release shows that creation hands out exactly one reference, with
        // none left over from the factory's own query.
        EXPECT_EQ(static_cast<IQmkInterface*>(out)->Release(), 0u);
    }
}

}  // namespace
}  // namespace qmk::national

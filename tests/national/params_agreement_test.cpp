// Key-agreement parameters and shared info: the curve records through
// UAECDHParams against the published curve table and against UAECBinary,
// and UASharedInfo against the SharedInfo of the published key-agreement
// example.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/class_table.h"
#include "frame/root.h"
#include "national/params/ec_binary.h"
#include "national/params/ecdh_params.h"
#include "national/params/shared_info.h"
#include "providers/national_provider.h"
#include "structures/oids.h"
#include "support/asn1_test_util.h"
#include "support/der_walk.h"
#include "support/registered_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using qmk::test::DecodeAll;
using qmk::test::ElementAtPath;
using qmk::test::EncodeBytes;
using qmk::test::FromHex;
using qmk::test::LiveObjectGuard;
using qmk::test::Make;
using qmk::test::ToHex;
using qmk::testing::NationalProvider;

using Bytes = std::vector<uint8_t>;

// The published curve table: big-endian b and n of a polynomial-basis curve.
struct PublishedCurve {
    std::string b, n;
};
// Scans the table line by line for the row whose first field equals index. Yields nullopt when no
// row matches, and also when the file cannot be opened, since getline then fails at once.
std::optional<PublishedCurve> Published(uint32_t index) {
    std::ifstream in(test::SharedPath("vectors/dstu4145-curves.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        uint32_t i = 0;
        std::string m, poly, a, b, gx, gy, n;
        // A row counts only if its eight fields all parse, so blank lines, # comments and short
        // rows are passed over instead of ending the search.
        if (line.empty() || line[0] == '#' ||
            !(fields >> i >> m >> poly >> a >> b >> gx >> gy >> n))
            continue;
        if (i == index) return PublishedCurve{b, n};
    }
    return std::nullopt;
}

// A big-endian hex number as exactly `width` bytes.
std::string Padded(std::string hex, size_t width) {
    // ToHex gives upper-case digits and the comparison is textual, so the table's digits are
    // raised first. The cast to unsigned char is needed because toupper is undefined for negative
    // char values.
    for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    while (hex.size() < 2 * width) hex.insert(hex.begin(), '0');
    while (hex.size() > 2 * width && hex[0] == '0') hex.erase(hex.begin());
    // With width 2, "1ab" becomes "01AB" and "0001AB" also becomes "01AB". Only zeros are dropped,
    // so a number too large for the width stays longer and fails the comparison instead of being
    // cut to fit.
    return hex;
}

// Rounds the field's m bits up to whole bytes: m = 163 gives 170 / 8 = 21, and m = 608 gives 615 /
// 8 = 76.
uint32_t FieldBytes(const DSTUCurveRecord& curve) {
    return (static_cast<uint32_t>(curve.m) + 7) / 8;
}

// Supplies the tests with a registered provider, which holds the standard curves, and with two
// different S-boxes.
class AgreementParams : public ::testing::Test {
protected:
    void SetUp() override {
        sbox1_.assign(NationalProvider::DefaultSBox(), NationalProvider::DefaultSBox() + 64);
        // The product is cut to its low byte: i = 63 gives 441, or 0x1B9, so the mask is 0xB9.
        // Within 64 entries the mask is zero only at i = 0, so the boxes differ in each later byte
        // and a swap of the two shows up.
        for (int i = 0; i < 64; ++i) sbox2_.push_back(static_cast<uint8_t>(sbox1_[i] ^ (i * 7)));
    }

    // Returns void because gtest's ASSERT macros work only in void functions, so the records come
    // back through the pointers. Here a nonzero return means success, unlike the calls that are
    // compared with QMK_OK.
    void StandardCurve(uint32_t index, DSTUCurveRecord* curve, DSTUPointRecord* point) {
        ASSERT_NE(provider_->Params()->GetStandardCurve(1, index, curve, point), 0);
    }

    // Members are destroyed in reverse order, so live_ goes first, while provider_ still exists.
    // The objects a test body holds are locals and are released before either.
    test::RegisteredNationalProvider provider_;
    Bytes sbox1_, sbox2_;
    LiveObjectGuard live_;
};

// ---- UAECDHParams ----

TEST_F(AgreementParams, RecordsRoundTripOnPentanomialAndTrinomialCurves) {
    for (uint32_t index : {0u, 6u, 9u}) {
        SCOPED_TRACE(index);
        DSTUCurveRecord curve;
        DSTUPointRecord point;
        StandardCurve(index, &curve, &point);
        auto made = Make<UAECDHParams, IUAECDHParams>();
        // Make hands back two views of one object, type and iface, with a single reference. The
        // Ref takes over that reference, so iface stays valid just as long as owner does.
        Ref<IASN1Type> owner(made.type);
        ASSERT_EQ(made.iface->SetParams(&curve, &point, sbox1_.data(), sbox2_.data()), QMK_OK);

        // Decoded again from its DER, it gives the records back.
        auto back = Make<UAECDHParams, IUAECDHParams>();
        Ref<IASN1Type> backOwner(back.type);
        Bytes der = EncodeBytes(made.type);
        ASSERT_EQ(DecodeAll(back.type, der), QMK_OK);
        // Encoding the decoded object must reproduce the input byte for byte, which also covers
        // members that the records do not carry.
        EXPECT_EQ(ToHex(EncodeBytes(back.type)), ToHex(der));
        DSTUCurveRecord gotCurve;
        DSTUPointRecord gotPoint;
        // The target records are filled with a recognisable pattern first, so that a field
        // GetParams leaves alone can be told from one it writes. The check on L below relies on
        // this.
        std::memset(&gotCurve, 0xA5, sizeof gotCurve);
        std::memset(&gotPoint, 0xA5, sizeof gotPoint);
        uint8_t s1[64], s2[64];
        ASSERT_EQ(back.iface->GetParams(&gotCurve, &gotPoint, s1, s2), QMK_OK);
        const uint32_t c = FieldBytes(curve);
        EXPECT_EQ(gotCurve.m, curve.m);
        EXPECT_EQ(gotCurve.a, curve.a);
        EXPECT_EQ(gotCurve.h, 2) << "always 2, whatever a is";
        // Comparing the exponents as one vector makes their order count, and a failure prints the
        // three together.
        EXPECT_EQ(std::vector<int>({gotCurve.k1, gotCurve.k2, gotCurve.k3}),
                  std::vector<int>({curve.k1, curve.k2, curve.k3}));
        EXPECT_EQ(ToHex(gotCurve.b, c), ToHex(curve.b, c));
        EXPECT_EQ(ToHex(gotPoint.bp, c), ToHex(point.bp, c));
        // n is compared over 76 bytes whatever the curve, while b and bp are compared over c
        // bytes. The upper bytes of n must therefore match the source too, although the target was
        // prefilled with 0xA5.
        EXPECT_EQ(ToHex(gotPoint.n, 76), ToHex(point.n, 76));
        EXPECT_EQ(gotPoint.L, 0xA5A5A5A5u) << "L is not touched";
        // As the two boxes differ, these checks also fail if dke1 and dke2 change places on the
        // way through the DER.
        EXPECT_EQ(ToHex(s1, 64), ToHex(sbox1_));
        EXPECT_EQ(ToHex(s2, 64), ToHex(sbox2_));
    }
}

// b and n as DER stores them are the published big-endian values; the same
// records through UAECBinary give b and bp reversed and the pentanomial's
// members in the opposite order.
TEST_F(AgreementParams, StoredBytesMatchThePublishedTableAndMirrorECBinary) {
    QMK_REQUIRE_SHARED("vectors/dstu4145-curves.txt");
    for (uint32_t index : {0u, 6u}) {
        SCOPED_TRACE(index);
        DSTUCurveRecord curve;
        DSTUPointRecord point;
        StandardCurve(index, &curve, &point);
        const uint32_t c = FieldBytes(curve);
        auto ecdh = Make<UAECDHParams, IUAECDHParams>();
        Ref<IASN1Type> ecdhOwner(ecdh.type);
        ASSERT_EQ(ecdh.iface->SetParams(&curve, &point, sbox1_.data(), sbox2_.data()), QMK_OK);
        auto binary = Make<UAECBinary, IUAECBinary>();
        Ref<IASN1Type> binaryOwner(binary.type);
        ASSERT_EQ(binary.iface->SetCurve(&curve, &point), QMK_OK);
        Bytes a = EncodeBytes(ecdh.type), e = EncodeBytes(binary.type);

        // ECDHParams { curve { field { m, poly }, a, b, n, bp }, dke1, dke2 };
        // ECBinary { field { m, poly }, a, b, n, bp } (no version written).
        auto b = ElementAtPath(a, {0, 2}), bp = ElementAtPath(a, {0, 4});
        auto n = ElementAtPath(a, {0, 3});
        // ECBinary is itself the curve, without the outer level that ECDHParams has, so its paths
        // are one index shorter: b is {2} here and {0, 2} above.
        auto eb = ElementAtPath(e, {2}), ebp = ElementAtPath(e, {4});
        // The elements are optionals that are dereferenced below, so a wrong path has to stop the
        // test here.
        ASSERT_TRUE(b && bp && n && eb && ebp);
        std::optional<PublishedCurve> published = Published(index);
        ASSERT_TRUE(published);
        // b must be exactly c bytes long, leading zeros included, because Padded brings the
        // published number to that width.
        EXPECT_EQ(ToHex(b->Content(a)), Padded(published->b, c));
        // n is padded to its own encoded length, so this checks its value but not how many leading
        // zero bytes are stored.
        EXPECT_EQ(ToHex(n->Content(a)), Padded(published->n, n->length));
        Bytes reversed = eb->Content(e);
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(ToHex(b->Content(a)), ToHex(reversed));
        reversed = ebp->Content(e);
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(ToHex(bp->Content(a)), ToHex(reversed));
        // k2 is zero for a trinomial, which has a single middle exponent and so no order to
        // compare. For a pentanomial the first of the three members in ECDHParams must equal the
        // third in ECBinary, tag and length included.
        if (curve.k2 != 0) {
            auto first = ElementAtPath(a, {0, 0, 1, 0}), last = ElementAtPath(e, {0, 1, 2});
            ASSERT_TRUE(first && last);
            EXPECT_EQ(ToHex(first->Whole(a)), ToHex(last->Whole(e)));
        }
    }
}

TEST_F(AgreementParams, DecodedValuesReadAsTheRecordsExpect) {
    DSTUCurveRecord curve;
    DSTUPointRecord point;
    StandardCurve(6, &curve, &point);
    auto made = Make<UAECDHParams, IUAECDHParams>();
    Ref<IASN1Type> owner(made.type);
    ASSERT_EQ(made.iface->SetParams(&curve, &point, sbox1_.data(), sbox2_.data()), QMK_OK);
    // This valid encoding is the base for the cases below. Each replaces one element of it, so a
    // refusal can be put down to that element alone.
    Bytes der = EncodeBytes(made.type);
    auto bp = ElementAtPath(der, {0, 4});
    ASSERT_TRUE(bp);
    const uint32_t c = FieldBytes(curve);
    uint8_t s1[64], s2[64];
    DSTUCurveRecord gotCurve;
    DSTUPointRecord gotPoint;

    // A bp of c + 1 bytes with a leading zero reads back as the c-byte value.
    Bytes longer = bp->Content(der);
    // The extra zero goes in front because the stored value is big-endian, so the number itself is
    // unchanged. GetParams has to drop that byte instead of shifting the value by one.
    longer.insert(longer.begin(), 0x00);
    auto wider = Make<UAECDHParams, IUAECDHParams>();
    Ref<IASN1Type> widerOwner(wider.type);
    ASSERT_EQ(DecodeAll(wider.type,
                        test::ReplaceElement(der, {0, 4}, test::WithLengthOctets(0x04, longer, 0))),
              QMK_OK);
    ASSERT_EQ(wider.iface->GetParams(&gotCurve, &gotPoint, s1, s2), QMK_OK);
    EXPECT_EQ(ToHex(gotPoint.bp, c), ToHex(point.bp, c));

    // Each row sits one step past a limit: 0x0261 is 609 against 608 bits, a DKE has 63 bytes
    // against 64, and b has 77 against 76, which is what 608 bits take.
    struct Row {
        const char* name;
        std::vector<int> path;
        Bytes replacement;
        uint32_t code;
    } rows[] = {
        {"m above 608", {0, 0, 0}, FromHex("02020261"), QMK_E_INVALIDARG},
        {"a DKE of 63 bytes does not decode",
         {1},
         test::WithLengthOctets(0x04, Bytes(63, 1), 0),
         QMK_E_SIZE},
        {"b of 77 bytes does not decode",
         {0, 2},
         test::WithLengthOctets(0x04, Bytes(77, 1), 0),
         QMK_E_SIZE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes changed = test::ReplaceElement(der, row.path, row.replacement);
        // An empty buffer would also fail to decode, and that error could be mistaken for the
        // refusal the row expects.
        ASSERT_FALSE(changed.empty());
        auto other = Make<UAECDHParams, IUAECDHParams>();
        Ref<IASN1Type> otherOwner(other.type);
        uint32_t rc = DecodeAll(other.type, changed);
        // GetParams runs only if decoding succeeded, so rc holds the first failure. One code
        // column thus serves rows refused by the decoder and the m row, whose INTEGER is well
        // formed but out of range.
        if (rc == QMK_OK) rc = other.iface->GetParams(&gotCurve, &gotPoint, s1, s2);
        EXPECT_EQ(rc, row.code);
    }
}

TEST_F(AgreementParams, InterfacesContextAndTableRow) {
    void* out = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UAECDHParams, QMK_IID_IUAECDHParams, &out), QMK_OK);
    // The cast from void* is valid only to the interface type whose id was passed to CreateObject.
    Ref<IUAECDHParams> params(static_cast<IUAECDHParams*>(out));
    test::ExpectSameInterface(params.Get(), QMK_IID_IUAECDHParams);
    test::ExpectSameInterface(params.Get(), QMK_IID_IQmkInterface);
    Ref<IUACSPCtxHolder> holder;
    ASSERT_EQ(params->QueryInterface(QMK_IID_IUACSPCtxHolder, holder.Out()), QMK_OK);
    test::ExpectNoInterfaces(params.Get(), {QMK_IID_IUADSTU4145Params, QMK_IID_IUASharedInfo});

    // The context is not part of the value: the encoding does not change.
    DSTUCurveRecord curve;
    DSTUPointRecord point;
    StandardCurve(0, &curve, &point);
    ASSERT_EQ(params->SetParams(&curve, &point, sbox1_.data(), sbox2_.data()), QMK_OK);
    Ref<IASN1Type> type;
    // CreateObject returns just the interface asked for, so the view used for encoding is queried
    // from it and shares the value set above.
    ASSERT_EQ(type.Query(params.Get(), QMK_IID_IASN1Type), QMK_OK);
    Bytes before = EncodeBytes(type.Get());
    const CSPContext ctx{{1, 2, 3}};
    EXPECT_EQ(holder->SetContext(&ctx, 7), QMK_OK);
    EXPECT_EQ(ToHex(EncodeBytes(type.Get())), ToHex(before));
}

// ---- UASharedInfo ----

// The published example's SharedInfo, and its UKM.
struct Example {
    Bytes sharedInfo, ukm;
};
// Reads lines of a name and a value, where the value ends at the first space. Other names are
// ignored, a repeated name replaces the earlier value, and the result is nullopt unless both
// entries were found.
std::optional<Example> PublishedExample() {
    std::ifstream in(test::SharedPath("vectors/national-key-agreement.txt"));
    Example example;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name, value;
        if (!(fields >> name >> value)) continue;
        if (name == "SharedInfo") example.sharedInfo = FromHex(value);
        if (name == "ukm") example.ukm = FromHex(value);
    }
    if (example.sharedInfo.empty() || example.ukm.empty()) return std::nullopt;
    return example;
}

TEST(SharedInfo, EncodesThePublishedExample) {
    QMK_REQUIRE_SHARED("vectors/national-key-agreement.txt");
    LiveObjectGuard live;
    std::optional<Example> example = PublishedExample();
    ASSERT_TRUE(example);
    void* out = nullptr;
    ASSERT_EQ(frame::CreateObject(QMK_CLSID_UASharedInfo, QMK_IID_IUASharedInfo, &out), QMK_OK);
    Ref<IUASharedInfo> info(static_cast<IUASharedInfo*>(out));
    ASSERT_EQ(
        info->SetSharedInfo(example->ukm.data(), static_cast<uint32_t>(example->ukm.size()), 256),
        QMK_OK);
    Ref<IASN1Type> type;
    ASSERT_EQ(type.Query(info.Get(), QMK_IID_IASN1Type), QMK_OK);
    EXPECT_EQ(ToHex(EncodeBytes(type.Get())), ToHex(example->sharedInfo));

    // Decoded, it gives the UKM and the key size back.
    auto back = Make<UASharedInfo, IUASharedInfo>();
    Ref<IASN1Type> owner(back.type);
    // The input is the published encoding and not the bytes produced above, so an error shared by
    // encoder and decoder cannot cancel itself out.
    ASSERT_EQ(DecodeAll(back.type, example->sharedInfo), QMK_OK);
    EXPECT_EQ(ToHex(EncodeBytes(back.type)), ToHex(example->sharedInfo));
    uint32_t length = 0;
    int32_t bits = 0;
    // A null buffer asks for the length alone; the second call then fills a buffer of that size.
    // The key size is returned by both calls.
    ASSERT_EQ(back.iface->GetSharedInfo(nullptr, &length, &bits), QMK_OK) << "size query";
    ASSERT_EQ(length, example->ukm.size());
    Bytes ukm(length);
    ASSERT_EQ(back.iface->GetSharedInfo(ukm.data(), &length, &bits), QMK_OK);
    EXPECT_EQ(ToHex(ukm), ToHex(example->ukm));
    EXPECT_EQ(bits, 256);
}

TEST(SharedInfo, WithoutUkmAndRefusedForms) {
    LiveObjectGuard live;
    auto made = Make<UASharedInfo, IUASharedInfo>();
    Ref<IASN1Type> owner(made.type);
    // Starts at a value no result here should have, so the zero expected further down must really
    // have been written.
    uint32_t length = 99;
    int32_t bits = 0;
    EXPECT_EQ(made.iface->GetSharedInfo(nullptr, &length, &bits), QMK_E_ENCODING)
        << "a new object has no key-wrap algorithm";
    ASSERT_EQ(made.iface->SetSharedInfo(nullptr, 0, 256), QMK_OK);
    // The outer length 0x19 is 25: 17 bytes of algorithm identifier and 8 of the [2] element,
    // whose OCTET STRING holds 256 as four big-endian bytes, 00000100. Without a UKM nothing
    // stands between the two.
    const std::string noUkm =
        "3019300F060B2A86240201010101010105"
        "0500"
        "A206040400000100";
    EXPECT_EQ(ToHex(EncodeBytes(made.type)), noUkm);
    ASSERT_EQ(made.iface->GetSharedInfo(nullptr, &length, &bits), QMK_OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(bits, 256);

    // The first row changes the last arc of the algorithm from 5 to 4. The second stores 256 in
    // two bytes, 0100, which shortens the outer length from 0x19 to 0x17.
    struct Row {
        const char* name;
        std::string der;
    } rows[] = {
        {"another key-wrap algorithm",
         "3019300F060B2A86240201010101010104"
         "0500"
         "A206040400000100"},
        {"a key size of 2 bytes",
         "3017300F060B2A86240201010101010105"
         "0500"
         "A20404020100"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto other = Make<UASharedInfo, IUASharedInfo>();
        Ref<IASN1Type> otherOwner(other.type);
        // Both forms are valid DER of the right shape, so they decode and encode back unchanged.
        // The algorithm and the width of the key size are checked only when GetSharedInfo reads
        // them.
        ASSERT_EQ(DecodeAll(other.type, FromHex(row.der)), QMK_OK);
        EXPECT_EQ(ToHex(EncodeBytes(other.type)), row.der);
        EXPECT_EQ(other.iface->GetSharedInfo(nullptr, &length, &bits), QMK_E_ENCODING);
    }
}

}  // namespace
}  // namespace qmk::national

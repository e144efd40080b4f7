// The streaming decode (Decode64) and the 64-bit encoding: the counts and
// codes of input cut short, of external content and of a marked element,
// as one table; input no more bytes can make valid refused at once; and a
// host that feeds exactly what each 261 asks for reaching the end of real
// messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/boolean.h"
#include "asn1/integer.h"
#include "asn1/octet_string.h"
#include "asn1/sequence.h"
#include "frame/ref.h"
#include "structures/cms/content_info.h"
#include "structures/cms/signed_data.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::asn1 {
namespace {

using test::FromHex;
using test::ToHex;

struct Streamed {
    uint32_t rc = 0;
    uint32_t consumed32 = 0;
    uint64_t consumed64 = 0;
    uint64_t needed = 0;
};

Streamed Stream(IASN1TypeEx* value, const std::vector<uint8_t>& input) {
    Streamed r;
    r.rc = value->Decode64(input.data(), static_cast<uint32_t>(input.size()), nullptr,
                           &r.consumed32, &r.consumed64, &r.needed);
    return r;
}

// The member kinds of the test SEQUENCEs.
enum class Kind {
    kInteger,
    kOctets,
    kBoolean,
    kExternalOctets,
    kMarkedExternalOctets,
    kIntegerAndBoolean,  // SEQUENCE { INTEGER, BOOLEAN }
};

// A SEQUENCE of new members of these kinds, all required.
Ref<ASN1Sequence> SequenceOf(std::initializer_list<Kind> kinds) {
    Ref<ASN1Sequence> sequence(new ASN1Sequence());
    for (Kind kind : kinds) {
        Ref<IASN1Type> member;
        switch (kind) {
            case Kind::kIntegerAndBoolean:
                member.Reset(static_cast<IASN1TypeEx*>(
                    SequenceOf({Kind::kInteger, Kind::kBoolean}).Detach()));
                break;
            case Kind::kInteger:
                member.Reset(static_cast<IASN1Type*>(test::NewInteger(0)));
                break;
            case Kind::kBoolean:
                member.Reset(static_cast<IASN1Type*>(
                    static_cast<IASN1TypeEx*>(CreateInstance<ASN1Boolean>())));
                break;
            default: {
                auto* octets = new ASN1OctetString();
                if (kind != Kind::kOctets) octets->SetExternalLength(0);
                if (kind == Kind::kMarkedExternalOctets) octets->SetStreamBreak(1);
                member.Reset(static_cast<IASN1TypeEx*>(octets));
            }
        }
        EXPECT_EQ(sequence->AddMember(member.Get(), 0), QMK_OK);
    }
    return sequence;
}

TEST(StreamingDecode, CountsAndCodesOfCutAndExternalInput) {
    test::LiveObjectGuard guard;
    const std::string million(100 * 2, 'A');
    const struct {
        const char* name;
        std::initializer_list<Kind> members;  // empty: a lone OCTET STRING
        bool external;                        // of the lone OCTET STRING
        std::string input;
        uint32_t rc;
        uint32_t consumed32;
        uint64_t consumed64;
        uint64_t needed;
    } cases[] = {
        {"external octets: the header alone", {}, true, "04830F4240", QMK_OK, 5, 1000005, 0},
        {"octets cut in the content",
         {},
         false,
         "04830F4240" + million,
         QMK_E_NEEDMORE,
         5,
         5,
         1000000},
        {"fewer than 2 bytes", {}, false, "04", QMK_E_NEEDMORE, 0, 0, 64},
        {"no byte", {}, false, "", QMK_E_NEEDMORE, 0, 0, 64},
        {"length octets cut", {}, false, "048500000000", QMK_E_NEEDMORE, 0, 0, 64},
        {"sequence: octets cut",
         {Kind::kInteger, Kind::kOctets},
         false,
         "300A0201050405AA",
         QMK_E_NEEDMORE,
         7,
         7,
         5},
        {"sequence: boolean header cut",
         {Kind::kInteger, Kind::kBoolean},
         false,
         "300602010501",
         QMK_E_NEEDMORE,
         5,
         5,
         64},
        {"sequence: integer decoded whole, cut",
         {Kind::kInteger, Kind::kBoolean},
         false,
         "3006020205",
         QMK_E_NEEDMORE,
         2,
         2,
         4},
        {"sequence: marked external octets stop after their header",
         {Kind::kInteger, Kind::kMarkedExternalOctets},
         false,
         "300A0201050405AA",
         QMK_E_STREAMBREAK,
         7,
         12,
         0},
        {"sequence: external octets counted, not read",
         {Kind::kInteger, Kind::kExternalOctets, Kind::kBoolean},
         false,
         "300D0201050405"
         "0101FF",
         QMK_OK,
         10,
         15,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IASN1TypeEx> value;
        if (c.members.size() == 0) {
            auto* octets = new ASN1OctetString();
            if (c.external) octets->SetExternalLength(1);
            value.Reset(static_cast<IASN1TypeEx*>(octets));
        } else {
            value.Reset(static_cast<IASN1TypeEx*>(SequenceOf(c.members).Detach()));
        }
        const Streamed r = Stream(value.Get(), FromHex(c.input));
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.consumed32, c.consumed32);
        EXPECT_EQ(r.consumed64, c.consumed64);
        EXPECT_EQ(r.needed, c.needed);
    }
}

TEST(StreamingDecode, InputNoMoreBytesCompleteIsRefusedAtOnce) {
    test::LiveObjectGuard guard;
    const struct {
        const char* name;
        std::initializer_list<Kind> members;
        int32_t tag;  // of the value
        std::string input;
        uint32_t rc;
    } cases[] = {
        // The declared content ends while a required member is missing:
        // the plain decode's 259, not a wait for a header.
        {"required member after the declared end",
         {Kind::kIntegerAndBoolean, Kind::kOctets},
         0,
         "3008"
         "3003020105"
         "0401",
         QMK_E_ENCODING},
        {"the same whole", {Kind::kInteger, Kind::kBoolean}, 0, "3003020105", QMK_E_ENCODING},
        // Indefinite lengths (BER) are no DER whatever follows.
        {"indefinite sequence", {Kind::kInteger}, 0, "3080020105", QMK_E_ENCODING},
        {"indefinite member",
         {Kind::kInteger, Kind::kOctets},
         0,
         "300802010504800102",
         QMK_E_ENCODING},
        {"indefinite explicit wrapper", {Kind::kInteger}, 0x180, "A0803003020105", QMK_E_ENCODING},
        {"nine length octets", {Kind::kInteger}, 0, "3089", QMK_E_ENCODING},
        {"another identifier from its first byte", {Kind::kInteger}, 0, "31", QMK_E_ENCODING},
        // Lengths that cannot fit what encloses them, or 64 bits.
        {"member longer than the declared content",
         {Kind::kInteger, Kind::kOctets},
         0,
         "300802010504100102",
         QMK_E_HEADER},
        {"the same whole", {Kind::kInteger, Kind::kOctets}, 0, "300702010504100102", QMK_E_HEADER},
        {"external member past the declared content",
         {Kind::kInteger, Kind::kExternalOctets},
         0,
         "3005020105"
         "0410",
         QMK_E_HEADER},
        {"header and content past 64 bits",
         {Kind::kExternalOctets},
         0,
         "300A"
         "0488FFFFFFFFFFFFFFFF",
         QMK_E_HEADER},
        {"members done, declared content left", {Kind::kInteger}, 0, "300602010505", QMK_E_HEADER},
        // Content that a 32-bit input can never hold whole.
        {"held content past 32 bits",
         {Kind::kInteger, Kind::kOctets},
         0,
         "308600000001000A"
         "020105"
         "04850100000000",
         QMK_E_HEADER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<ASN1Sequence> sequence = SequenceOf(c.members);
        ASSERT_EQ(sequence->SetTag(c.tag), QMK_OK);
        const Streamed r = Stream(sequence.Get(), FromHex(c.input));
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.needed, 0u);
    }
}

TEST(StreamingEncode, SequenceCountsExternalContentItLeavesOut) {
    test::LiveObjectGuard guard;
    Ref<ASN1Sequence> sequence = SequenceOf({Kind::kInteger, Kind::kExternalOctets});
    Ref<IASN1OctetString> octets;
    ASSERT_EQ(sequence->GetMember(1, QMK_IID_IASN1OctetString, octets.Out()), QMK_OK);
    ASSERT_EQ(octets->SetExternalLength(1000), QMK_OK);
    ASSERT_EQ(sequence->SetTag(0x180), QMK_OK);
    uint32_t n32 = 0;
    uint64_t n64 = 0;
    ASSERT_EQ(sequence->Encode64(nullptr, &n32, &n64), QMK_OK);
    std::vector<uint8_t> out(n32);
    ASSERT_EQ(sequence->Encode64(out.data(), &n32, &n64), QMK_OK);
    // [0] EXPLICIT { SEQUENCE { INTEGER 0, OCTET STRING of 1000 left out } }
    EXPECT_EQ(ToHex(out),
              "A08203F33082"
              "03EF020100"
              "048203E8");
    EXPECT_EQ(n64, 1015u);
    // Decoding those bytes counts the content again.
    Ref<ASN1Sequence> back = SequenceOf({Kind::kInteger, Kind::kExternalOctets});
    ASSERT_EQ(back->SetTag(0x180), QMK_OK);
    const Streamed r = Stream(back.Get(), out);
    EXPECT_EQ(r.rc, QMK_OK);
    EXPECT_EQ(r.consumed32, out.size());
    EXPECT_EQ(r.consumed64, 1015u);
    // The plain encoding writes the octets held (none).
    EXPECT_EQ(test::EncodeHex(sequence.Get()),
              "A0073005020100"
              "0400");
}

// Feeds `der` to a new value as a host reading a stream does: each time
// exactly the bytes the last 261 asked for; the decode must get further
// each round and read the whole message in the end.
template <class T>
void ExpectFedToTheEnd(const std::vector<uint8_t>& der) {
    Ref<IASN1TypeEx> value(static_cast<IASN1TypeEx*>(CreateInstance<T>()));
    uint64_t available = 0;
    for (int round = 0; round < 10000; ++round) {
        const std::vector<uint8_t> prefix(der.begin(),
                                          der.begin() + static_cast<std::ptrdiff_t>(available));
        const Streamed r = Stream(value.Get(), prefix);
        if (r.rc == QMK_OK) {
            EXPECT_EQ(available, der.size());
            EXPECT_EQ(r.consumed32, der.size());
            return;
        }
        ASSERT_EQ(r.rc, QMK_E_NEEDMORE) << "at " << available;
        const uint64_t next = r.consumed32 + std::min<uint64_t>(r.needed, der.size());
        ASSERT_GT(next, available) << "no progress at " << available;
        ASSERT_LE(r.consumed32 + r.needed, der.size() + 64) << "asks past the message";
        available = std::min<uint64_t>(next, der.size());
    }
    FAIL() << "never reached the end";
}

TEST(StreamingDecode, HostFeedingWhatIsNeededReachesTheEnd) {
    test::LiveObjectGuard guard;
    const std::string path = test::SharedPath("samples/message.p7");
    const auto sample = test::ReadFile(path);
    if (!sample) GTEST_SKIP() << "shared sample " << path << " not found (set QMK_SHARED_DIR)";
    ExpectFedToTheEnd<structures::CMSContentInfo>(*sample);
    // The SignedData inside, whose encapsulated content streams in pieces.
    Ref<IASN1TypeEx> info(static_cast<IASN1TypeEx*>(CreateInstance<structures::CMSContentInfo>()));
    uint32_t used = 0;
    ASSERT_EQ(info->Decode(sample->data(), static_cast<uint32_t>(sample->size()), &used), QMK_OK);
    auto* content = dynamic_cast<structures::CMSContentInfo*>(info.Get());
    ASSERT_NE(content, nullptr);
    Ref<structures::CMSSignedData> data(new structures::CMSSignedData());
    ASSERT_EQ(content->DecodeContentInto(data->Value()), QMK_OK);
    ExpectFedToTheEnd<structures::CMSSignedData>(test::EncodeBytes(data->Value()));
}

}  // namespace
}  // namespace qmk::asn1

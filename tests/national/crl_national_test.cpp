// UACRL and UARevoked: CRLs of `openssl ca` verified through the
// international test provider, CRLs signed here with RSA and ECDSA checked
// by `openssl crl -CAfile`, DSTU 4145 signing through the national test
// provider, serial search and the typed extensions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "asn1/integer.h"
#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/root.h"
#include "national/certs/crl.h"
#include "national/certs/crl_values.h"
#include "national/certs/revoked.h"
#include "national/params/dstu4145_params.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "structures/crl_test_util.h"
#include "structures/x509/algorithm.h"
#include "structures/x509/revoked_entries.h"
#include "support/openssl_keys.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

using test::CaKey;
using test::OpensslCrl;

template <class T, class I>
I* New(int32_t iid) {
    void* out = nullptr;
    EXPECT_EQ(CreateFromFactory(asn1::FactoryOf<T>(), iid, &out), QMK_OK);
    return static_cast<I*>(out);
}

IUACRLEC* NewCrl() {
    return New<UACRL, IUACRLEC>(QMK_IID_IUACRLEC);
}

uint32_t DecodeInto(IUACRLEC* crl, const std::vector<uint8_t>& der) {
    ByteBuffer in{static_cast<uint32_t>(der.size()), const_cast<uint8_t*>(der.data())};
    return crl->Decode(&in);
}

std::vector<uint8_t> EncodeOf(IUACRLEC* crl) {
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(crl->Encode(&out), QMK_OK);
    std::vector<uint8_t> der(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return der;
}

// The issuer key of an openssl CA in the library's forms.
using IssuerKey = test::OpensslKey;

class CrlProviders : public ::testing::Test {
protected:
    void SetUp() override {
        frame::Module().intl = intl_.Csp();
        frame::Module().national = national_.Csp();
        uint32_t index = 0;
        ASSERT_NE(intl_.Curves()->FindCurve("1.2.840.10045.3.1.7", &index), 0);
        ASSERT_NE(intl_.Curves()->GetCurve(index, &ec_.curve), 0);
    }
    void TearDown() override {
        frame::Module().intl = nullptr;
        frame::Module().national = nullptr;
    }

    // Signs `crl` with the issuer key of `kind` at SHA-256.
    uint32_t SignWith(IUACRLEC* crl, CaKey kind, const IssuerKey& key) {
        if (kind == CaKey::kRsa) {
            const RSACallRecord rec{key.rsaBits, 256};
            return crl->SignRSA(reinterpret_cast<const uint8_t*>(&key.rsaPrivate), 1, &rec);
        }
        ec_.hashBits = 256;
        return crl->SignECDSA(key.ecPrivate, 1, &ec_);
    }
    uint32_t VerifyWith(IUACRLEC* crl, CaKey kind, const IssuerKey& key) {
        if (kind == CaKey::kRsa) {
            const RSACallRecord rec{key.rsaBits, 0};
            return crl->VerifyRSA(reinterpret_cast<const uint8_t*>(&key.rsaPublic), 0, &rec);
        }
        return crl->VerifyECDSA(key.ecPublic, 0, &ec_);
    }

    test::LiveObjectGuard live_;
    testing::IntlProvider intl_;
    testing::NationalProvider national_;
    ECDSACallRecord ec_{};
};

struct IssuerRow {
    const char* name;
    CaKey key;
    int32_t kind;
};

class CrlIssuerTest : public CrlProviders, public ::testing::WithParamInterface<IssuerRow> {};

// An openssl CRL decodes, encodes back, verifies under the issuer key and
// refuses a changed one; re-signed by the library, openssl accepts it.
TEST_P(CrlIssuerTest, OpensslCrlVerifiesAndLibrarySignatureVerifiesInOpenssl) {
    const IssuerRow& row = GetParam();
    OpensslCrl made;
    ASSERT_TRUE(test::MakeOpensslCrl(row.name, row.key, true, test::kCrlIndex, &made));
    IssuerKey key;
    ASSERT_TRUE(test::LoadOpensslKey(made.dir + "/ca.key", &key));

    IUACRLEC* crl = NewCrl();
    ASSERT_EQ(DecodeInto(crl, made.der), QMK_OK);
    EXPECT_EQ(EncodeOf(crl), made.der);
    int32_t kind = -1;
    EXPECT_EQ(crl->GetSignatureAlgorithmKind(&kind), QMK_OK);
    EXPECT_EQ(kind, row.kind);
    EXPECT_EQ(VerifyWith(crl, row.key, key), QMK_OK);
    // The other kind's verification refuses the algorithm.
    EXPECT_EQ(row.key == CaKey::kRsa
                  ? crl->VerifyECDSA(key.ecPublic, 0, &ec_)
                  : crl->VerifyRSA(reinterpret_cast<uint8_t*>(&key.rsaPublic), 0, nullptr),
              row.key == CaKey::kRsa ? QMK_E_ENCODING : QMK_E_INVALIDARG);

    // A changed field breaks the signature.
    const SYSTEMTIME later{2030, 1, 0, 2, 3, 4, 5, 0};
    ASSERT_EQ(crl->SetNextUpdate(&later), QMK_OK);
    EXPECT_EQ(VerifyWith(crl, row.key, key), QMK_E_PROVIDER);

    // Signed here, with an entry removed: openssl verifies it.
    ASSERT_EQ(crl->RemoveRevoked(0), QMK_OK);
    ASSERT_EQ(SignWith(crl, row.key, key), QMK_OK);
    EXPECT_EQ(VerifyWith(crl, row.key, key), QMK_OK);
    ASSERT_TRUE(test::WriteFile(made.dir + "/ours.der", EncodeOf(crl)));
    std::string log;
    EXPECT_EQ(test::RunCommand("openssl crl -inform DER -in " + made.dir + "/ours.der -CAfile " +
                                   made.dir + "/ca.crt -noout 2>&1",
                               &log),
              0)
        << log;
    EXPECT_NE(log.find("verify OK"), std::string::npos) << log;
    crl->Release();
}

INSTANTIATE_TEST_SUITE_P(Issuers, CrlIssuerTest,
                         ::testing::Values(IssuerRow{"rsa", CaKey::kRsa, QMK_KIND_RSA},
                                           IssuerRow{"ec", CaKey::kEc, QMK_KIND_ECDSA}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(CrlProviders, EntriesComeOutAsNationalEntriesAndAreFoundBySerial) {
    OpensslCrl made;
    ASSERT_TRUE(test::MakeOpensslCrl("search", CaKey::kEc, true, test::kCrlIndex, &made));
    IUACRLEC* crl = NewCrl();
    ASSERT_EQ(DecodeInto(crl, made.der), QMK_OK);

    uint8_t serial[QMK_SERIAL_BYTES] = {};
    serial[19] = 0x01;
    int32_t index = -1;
    ASSERT_EQ(crl->FindRevoked(serial, &index), QMK_OK);
    EXPECT_EQ(index, 0);
    std::vector<uint8_t> wide = test::FromHex("80A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3");
    IUARevoked* entry = nullptr;
    ASSERT_EQ(crl->GetRevokedBySerial(wide.data(), &entry), QMK_OK);
    uint8_t back[QMK_SERIAL_BYTES] = {};
    ASSERT_EQ(entry->GetSerialNumber(back), QMK_OK);
    EXPECT_EQ(std::vector<uint8_t>(back, back + QMK_SERIAL_BYTES), wide);

    void* view = nullptr;
    ASSERT_EQ(entry->QueryInterface(QMK_IID_IUARevokedEx, &view), QMK_OK);
    auto* typed = static_cast<IUARevokedEx*>(view);
    int32_t present = 0;
    EXPECT_EQ(typed->HasInvalidityDate(&present), QMK_OK);
    EXPECT_EQ(present, 1);
    IQmkInterface* value = nullptr;
    ASSERT_EQ(typed->GetInvalidityDate(&value), QMK_OK);
    SYSTEMTIME when{};
    ASSERT_EQ(static_cast<IUAInvalidityDate*>(value)->GetTime(&when), QMK_OK);
    EXPECT_EQ(test::TimeText(when), "2023-12-31 10:11:12");
    value->Release();
    ASSERT_EQ(typed->GetReasonCode(&value), QMK_OK);
    int32_t reason = -1;
    ASSERT_EQ(static_cast<IUACRLReasons*>(value)->GetReason(&reason), QMK_OK);
    EXPECT_EQ(reason, 1);  // keyCompromise
    value->Release();
    typed->Release();
    entry->Release();

    entry = reinterpret_cast<IUARevoked*>(1);
    serial[19] = 0x02;
    EXPECT_EQ(crl->FindRevoked(serial, &index), QMK_E_ABSENT);
    EXPECT_EQ(crl->GetRevokedBySerial(serial, &entry), QMK_E_ABSENT);
    EXPECT_EQ(entry, nullptr);
    void* other = nullptr;
    EXPECT_EQ(crl->QueryInterface(QMK_IID_IUARevoked, &other), QMK_E_NOINTERFACE);

    // The CRL number reads as openssl printed it.
    IQmkInterface* number = nullptr;
    ASSERT_EQ(crl->GetCRLNumber(&number), QMK_OK);
    uint8_t bytes[QMK_CRL_NUMBER_BYTES] = {};
    ASSERT_EQ(static_cast<IUACRLNumber*>(number)->GetNumber(bytes), QMK_OK);
    EXPECT_EQ(bytes[18] * 256 + bytes[19], 4096);
    number->Release();
    EXPECT_EQ(crl->HasAuthorityKeyID(&present), QMK_OK);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(crl->GetFreshestCRL(&number), QMK_E_ABSENT);
    crl->Release();
}

// One entry of `serial` (INTEGER content, hex) revoked on 2024-01-01.
std::vector<uint8_t> EntryOf(const std::string& serial) {
    const std::vector<uint8_t> integer = test::Tlv(0x02, test::FromHex(serial));
    const std::vector<uint8_t> date = test::FromHex("170D3234303130313132303030305A");
    std::vector<uint8_t> content = integer;
    content.insert(content.end(), date.begin(), date.end());
    return test::Tlv(0x30, content);
}

// A 20-byte serial argument whose last bytes are `tail` (hex).
std::vector<uint8_t> SerialArg(const std::string& tail) {
    std::vector<uint8_t> serial(QMK_SERIAL_BYTES - tail.size() / 2, 0);
    std::vector<uint8_t> bytes = test::FromHex(tail);
    serial.insert(serial.end(), bytes.begin(), bytes.end());
    return serial;
}

struct SearchRow {
    const char* serial;  // the argument's last bytes, hex
    uint32_t code;
    int32_t index;
};

// Each search answers as the entries read through UARevoked would: the
// serial as 20 unsigned bytes, the first of equal serials, 11 when absent,
// and the code of an entry that cannot be read when the search meets it
// first; a change of the list or a new decode is seen by the next search.
TEST_F(CrlProviders, SerialSearchFollowsTheListThroughEveryChange) {
    OpensslCrl made;
    ASSERT_TRUE(test::MakeOpensslCrl("serials", CaKey::kEc, true, "", &made));
    const std::string wide = "0080A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3";  // 20 bytes unsigned
    const std::vector<std::vector<uint8_t>> entries = {
        EntryOf("05"), EntryOf("0085"), EntryOf("000007"), EntryOf("85"),
        EntryOf("05"), EntryOf("00"),   EntryOf(wide),
    };
    IUACRLEC* crl = NewCrl();
    ASSERT_EQ(DecodeInto(crl, test::WithRevokedList(made.der, entries)), QMK_OK);
    auto expect = [&](std::initializer_list<SearchRow> rows) {
        for (const SearchRow& row : rows) {
            std::vector<uint8_t> serial = SerialArg(row.serial);
            int32_t index = -7;
            EXPECT_EQ(crl->FindRevoked(serial.data(), &index), row.code) << row.serial;
            EXPECT_EQ(index, row.code == QMK_OK ? row.index : -7) << row.serial;
            IUARevoked* entry = reinterpret_cast<IUARevoked*>(1);
            EXPECT_EQ(crl->GetRevokedBySerial(serial.data(), &entry), row.code) << row.serial;
            if (row.code != QMK_OK) {
                EXPECT_EQ(entry, nullptr);
                continue;
            }
            uint8_t back[QMK_SERIAL_BYTES] = {};
            ASSERT_EQ(entry->GetSerialNumber(back), QMK_OK);
            EXPECT_EQ(std::vector<uint8_t>(back, back + QMK_SERIAL_BYTES), serial) << row.serial;
            entry->Release();
        }
    };
    expect({{"05", QMK_OK, 0},
            {"85", QMK_OK, 1},
            {"07", QMK_OK, 2},
            {"00", QMK_OK, 5},
            {wide.c_str() + 2, QMK_OK, 6},
            {"09", QMK_E_ABSENT, 0},
            {"0105", QMK_E_ABSENT, 0}});

    auto* added = New<UARevoked, IUARevokedEx>(QMK_IID_IUARevokedEx);
    std::vector<uint8_t> nine = SerialArg("09");
    ASSERT_EQ(added->SetSerialNumber(nine.data()), QMK_OK);
    ASSERT_EQ(crl->AddRevoked(added), QMK_OK);
    expect({{"09", QMK_OK, 7}, {"05", QMK_OK, 0}});
    ASSERT_EQ(crl->RemoveRevoked(0), QMK_OK);
    expect({{"05", QMK_OK, 3}, {"09", QMK_OK, 6}, {"85", QMK_OK, 0}});
    ASSERT_EQ(crl->RemoveRevoked(3), QMK_OK);
    expect({{"05", QMK_E_ABSENT, 0}, {"09", QMK_OK, 5}});

    // A value that is no entry, met before the match, answers with its code.
    void* view = nullptr;
    ASSERT_EQ(crl->QueryInterface(QMK_IID_IX509CertificateList, &view), QMK_OK);
    auto* list = static_cast<IX509CertificateList*>(view);
    auto* integer = New<asn1::ASN1Integer, IASN1Type>(QMK_IID_IASN1Type);
    ASSERT_EQ(list->InsertRevoked(integer, 2), QMK_OK);
    expect({{"85", QMK_OK, 0}, {"09", QMK_E_ENCODING, 0}, {"77", QMK_E_ENCODING, 0}});
    ASSERT_EQ(crl->RemoveRevoked(2), QMK_OK);
    expect({{"09", QMK_OK, 5}, {"77", QMK_E_ABSENT, 0}});

    // Decoded again into the same object: a serial too wide for 20 bytes
    // answers 2 when the search meets it first.
    std::vector<std::vector<uint8_t>> other = {EntryOf("09"), EntryOf("01" + wide.substr(2) + "00"),
                                               EntryOf("05")};
    ASSERT_EQ(DecodeInto(crl, test::WithRevokedList(made.der, other)), QMK_OK);
    expect({{"09", QMK_OK, 0}, {"05", QMK_E_INVALIDARG, 0}, {"85", QMK_E_INVALIDARG, 0}});
    ASSERT_EQ(crl->RemoveAllRevoked(), QMK_OK);
    expect({{"09", QMK_E_ABSENT, 0}});
    integer->Release();
    list->Release();
    added->Release();
    crl->Release();
}

// A list large enough that its serials spread over many parts of the
// search's index, with serials of every width from 1 to 20 bytes (with and
// without the 0x00 before a set top bit), serials repeated far apart and
// serials absent from it: every serial is found at the first entry written
// with its number, every absent one answers 11, before and after the list
// changes.
TEST_F(CrlProviders, SerialSearchOfALargeListFindsTheFirstEntryOfEachNumber) {
    OpensslCrl made;
    ASSERT_TRUE(test::MakeOpensslCrl("large", CaKey::kEc, true, "", &made));
    constexpr int kEntries = 5000;
    // The numbers, as 20 right-aligned bytes, in the order they are written.
    std::vector<std::vector<uint8_t>> numbers;
    std::vector<std::vector<uint8_t>> entries;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint8_t>(state >> 56);
    };
    for (int i = 0; i < kEntries; ++i) {
        std::vector<uint8_t> number(QMK_SERIAL_BYTES, 0);
        if (i % 7 == 3 && i > 100) {
            number = numbers[static_cast<size_t>(i) * 31 % static_cast<size_t>(i - 50)];
        } else {
            const size_t width = 1 + static_cast<size_t>(i) % QMK_SERIAL_BYTES;
            for (size_t k = QMK_SERIAL_BYTES - width; k < QMK_SERIAL_BYTES; ++k) number[k] = next();
            number[QMK_SERIAL_BYTES - width] |= 0x01;  // the width it was given
        }
        numbers.push_back(number);
        // INTEGER content: the magnitude, with 0x00 before a set top bit; a
        // few also with a needless 0x00 the search must not count.
        size_t skip = 0;
        while (skip + 1 < number.size() && number[skip] == 0) ++skip;
        std::vector<uint8_t> content(number.begin() + static_cast<long>(skip), number.end());
        if ((content[0] & 0x80) != 0) content.insert(content.begin(), 0x00);
        if (i % 11 == 5 && content.size() < QMK_SERIAL_BYTES) content.insert(content.begin(), 0x00);
        entries.push_back(EntryOf(test::ToHex(content)));
    }
    IUACRLEC* crl = NewCrl();
    ASSERT_EQ(DecodeInto(crl, test::WithRevokedList(made.der, entries)), QMK_OK);
    auto firstOf = [&](const std::vector<uint8_t>& number) {
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (numbers[i] == number) return static_cast<int32_t>(i);
        }
        return int32_t{-1};
    };
    auto searchAll = [&] {
        int failures = 0;
        for (size_t i = 0; i < numbers.size() && failures < 5; ++i) {
            int32_t index = -1;
            const uint32_t rc = crl->FindRevoked(numbers[i].data(), &index);
            if (rc != QMK_OK || index != firstOf(numbers[i])) {
                ADD_FAILURE() << "entry " << i << ": " << rc << ", index " << index;
                ++failures;
            }
            // The number with the top bit of its last byte flipped is absent
            // unless the list holds it too.
            std::vector<uint8_t> other = numbers[i];
            other[QMK_SERIAL_BYTES - 1] ^= 0x80;
            const int32_t expected = firstOf(other);
            index = -1;
            EXPECT_EQ(crl->FindRevoked(other.data(), &index), expected < 0 ? QMK_E_ABSENT : QMK_OK);
            if (expected >= 0) {
                EXPECT_EQ(index, expected);
            }
        }
    };
    searchAll();
    // The index goes with a change: the first entries leave, repeats of
    // their numbers further on are found instead.
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(crl->RemoveRevoked(0), QMK_OK);
        numbers.erase(numbers.begin());
    }
    searchAll();
    crl->Release();
}

// Many entries of one serial crowd the search's index at the place its
// hash names; entries of the places after it move on behind them, across
// the end of the index too. A serial whose hash lies in the middle and one
// whose hash names the last place, written 1,000 and 1,500 times among
// 2,500 single serials: each is found at its first entry, the single ones
// at theirs.
TEST_F(CrlProviders, SerialSearchFindsEntriesBehindACrowdOfOneSerial) {
    OpensslCrl made;
    ASSERT_TRUE(test::MakeOpensslCrl("crowd", CaKey::kEc, true, "", &made));
    // The first number from `from` on whose hash is at least `floor`.
    auto numberWithHash = [](uint32_t from, uint32_t floor) {
        for (uint32_t n = from;; ++n) {
            const uint8_t bytes[] = {static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                                     static_cast<uint8_t>(n)};
            if (structures::RevokedEntries::SerialHash(bytes, 3) >= floor) return n;
        }
    };
    const uint32_t middle = numberWithHash(0x100000, 0x80000000u);
    const uint32_t top = numberWithHash(0x200000, 0xFFFC0000u);
    std::vector<uint32_t> numbers;
    for (uint32_t i = 0; i < 5000; ++i) {
        if (i % 5 == 1 || i % 5 == 3) {
            numbers.push_back(i % 5 == 1 ? middle : top);
        } else if (i % 5 == 2 && i < 2500) {
            numbers.push_back(top);
        } else {
            numbers.push_back(0x010000 + i);
        }
    }
    std::vector<std::vector<uint8_t>> entries;
    for (uint32_t n : numbers) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", n);
        entries.push_back(EntryOf(hex));
    }
    IUACRLEC* crl = NewCrl();
    ASSERT_EQ(DecodeInto(crl, test::WithRevokedList(made.der, entries)), QMK_OK);
    int failures = 0;
    for (size_t i = 0; i < numbers.size() && failures < 5; ++i) {
        const auto first = std::find(numbers.begin(), numbers.end(), numbers[i]) - numbers.begin();
        if (static_cast<size_t>(first) != i) continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", numbers[i]);
        std::vector<uint8_t> serial = SerialArg(hex);
        int32_t index = -1;
        const uint32_t rc = crl->FindRevoked(serial.data(), &index);
        if (rc != QMK_OK || index != static_cast<int32_t>(i)) {
            ADD_FAILURE() << hex << ": " << rc << ", index " << index << ", expected " << i;
            ++failures;
        }
    }
    std::vector<uint8_t> absent = SerialArg("0FFFFF");
    int32_t index = -1;
    EXPECT_EQ(crl->FindRevoked(absent.data(), &index), QMK_E_ABSENT);
    crl->Release();
}

// Two numbers of `width` octets (no leading zero) that differ only inside
// octets [from, from + 4) and have the same hash in the search's index, so
// that only the comparison of their octets tells them apart; false when
// none is found among the numbers tried.
bool CollidingNumbers(size_t width, size_t from, std::vector<uint8_t>* a,
                      std::vector<uint8_t>* b) {
    std::vector<uint8_t> base(width);
    for (size_t k = 0; k < width; ++k) base[k] = static_cast<uint8_t>(0xA5 ^ (k * 37));
    const auto number = [&](uint32_t i) {
        std::vector<uint8_t> n = base;
        const uint32_t mixed = i * 2654435761u;
        for (size_t k = 0; k < 4; ++k) n[from + k] = static_cast<uint8_t>(mixed >> (8 * k));
        if (n[0] == 0) n[0] = 1;
        return n;
    };
    constexpr uint32_t kTried = 1u << 18;
    std::vector<std::pair<uint32_t, uint32_t>> hashes;
    hashes.reserve(kTried);
    for (uint32_t i = 0; i < kTried; ++i) {
        const std::vector<uint8_t> n = number(i);
        hashes.emplace_back(structures::RevokedEntries::SerialHash(n.data(), static_cast<uint32_t>(width)), i);
    }
    std::sort(hashes.begin(), hashes.end());
    for (size_t k = 1; k < hashes.size(); ++k) {
        if (hashes[k].first != hashes[k - 1].first) continue;
        *a = number(hashes[k - 1].second);
        *b = number(hashes[k].second);
        if (*a != *b) return true;
    }
    return false;
}

// The INTEGER content of a positive number: a 0x00 before a set top bit.
std::string IntegerHex(const std::vector<uint8_t>& number) {
    return ((number[0] & 0x80) != 0 ? "00" : "") + test::ToHex(number);
}

// Numbers of the same hash are told apart by every octet: for serials of
// each width the search compares differently (up to 7, up to 16, up to 20
// octets) and a difference at the front, in the middle and at the back, a
// list holding one finds it and answers 11 for the other, and a list
// holding both finds each at its own entry; entries with long-form
// headers are read as those with short ones.
TEST_F(CrlProviders, SerialSearchTellsApartNumbersOfOneHash) {
    OpensslCrl made;
    ASSERT_TRUE(test::MakeOpensslCrl("collide", CaKey::kEc, true, "", &made));
    const std::string date = "170D3234303130313132303030305A";
    for (const size_t width : {4, 7, 8, 9, 12, 16, 17, 20}) {
        for (const size_t from : {size_t{0}, width / 2 - 2, width - 4}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << ", octets from " << from);
            std::vector<uint8_t> a, b;
            ASSERT_TRUE(CollidingNumbers(width, from, &a, &b));
            const std::vector<uint8_t> argA = SerialArg(test::ToHex(a));
            const std::vector<uint8_t> argB = SerialArg(test::ToHex(b));
            const std::string serialA = IntegerHex(a);
            const std::string serialB = IntegerHex(b);
            const uint8_t lengthA = static_cast<uint8_t>(serialA.size() / 2);
            const uint8_t lengthB = static_cast<uint8_t>(serialB.size() / 2);
            // a in short form; b with a long-form entry, then also a long-form serial.
            const std::vector<uint8_t> shortA = EntryOf(serialA);
            const std::vector<uint8_t> longB = test::FromHex(
                "3081" + test::ToHex(std::vector<uint8_t>{static_cast<uint8_t>(2 + lengthB + 15)}) +
                "02" + test::ToHex(std::vector<uint8_t>{lengthB}) + serialB + date);
            const std::vector<uint8_t> longerB = test::FromHex(
                "3081" + test::ToHex(std::vector<uint8_t>{static_cast<uint8_t>(3 + lengthB + 15)}) +
                "0281" + test::ToHex(std::vector<uint8_t>{lengthB}) + serialB + date);
            const std::vector<uint8_t> longA = test::FromHex(
                "3081" + test::ToHex(std::vector<uint8_t>{static_cast<uint8_t>(3 + lengthA + 15)}) +
                "0281" + test::ToHex(std::vector<uint8_t>{lengthA}) + serialA + date);
            const struct {
                std::vector<std::vector<uint8_t>> entries;
                int32_t indexA;  // -1: absent
                int32_t indexB;
            } lists[] = {
                {{EntryOf("05"), shortA, EntryOf("07")}, 1, -1},
                {{longB, EntryOf("05")}, -1, 0},
                {{EntryOf("05"), longerB}, -1, 1},
                {{longA, EntryOf("07"), shortA}, 0, -1},
                {{EntryOf("05"), longB, EntryOf("07"), shortA}, 3, 1},
                {{shortA, longerB}, 0, 1},
            };
            for (size_t l = 0; l < std::size(lists); ++l) {
                IUACRLEC* crl = NewCrl();
                ASSERT_EQ(DecodeInto(crl, test::WithRevokedList(made.der, lists[l].entries)), QMK_OK);
                for (const auto& [arg, expected] :
                     {std::pair{&argA, lists[l].indexA}, std::pair{&argB, lists[l].indexB}}) {
                    int32_t index = -7;
                    EXPECT_EQ(crl->FindRevoked(arg->data(), &index),
                              expected < 0 ? QMK_E_ABSENT : QMK_OK)
                        << "list " << l << ", " << test::ToHex(*arg);
                    EXPECT_EQ(index, expected < 0 ? -7 : expected) << "list " << l;
                }
                crl->Release();
            }
        }
    }
}

TEST_F(CrlProviders, EntriesAreBuiltAndAddedAsCopies) {
    IUACRLEC* crl = NewCrl();
    auto* entry = New<UARevoked, IUARevokedEx>(QMK_IID_IUARevokedEx);
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    serial[0] = 0x80;
    ASSERT_EQ(entry->SetSerialNumber(serial), QMK_OK);
    auto* reason = New<UACRLReasons, IUACRLReasons>(QMK_IID_IUACRLReasons);
    ASSERT_EQ(reason->SetReason(1), QMK_OK);
    ASSERT_EQ(entry->SetReasonCode(reason), QMK_OK);
    IUAExtension* extension = nullptr;
    ASSERT_EQ(entry->GetExtensionByCode(QMK_EXT_CRL_REASON, &extension), QMK_OK);
    int32_t critical = 1;
    EXPECT_EQ(extension->GetCritical(&critical), QMK_OK);
    EXPECT_EQ(critical, 0);
    ByteBuffer value{0, nullptr};
    ASSERT_EQ(extension->GetValueBytes(&value), QMK_OK);
    EXPECT_EQ(std::vector<uint8_t>(value.data, value.data + value.length), test::FromHex("0A0101"));
    frame::FreeBuffer(&value);
    extension->Release();

    // A value of no ASN.1 class leaves the entry as it was.
    int32_t count = 0;
    EXPECT_NE(entry->SetInvalidityDate(static_cast<IQmkInterface*>(intl_.Csp())), QMK_OK);
    EXPECT_EQ(entry->GetExtensionCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);

    ASSERT_EQ(crl->AddRevoked(entry), QMK_OK);
    EXPECT_EQ(crl->AddRevoked(reason), QMK_E_NOINTERFACE);
    ASSERT_EQ(entry->RemoveReasonCode(), QMK_OK);
    EXPECT_EQ(entry->RemoveReasonCode(), QMK_E_ABSENT);
    IUARevoked* stored = nullptr;
    ASSERT_EQ(crl->GetRevoked(0, &stored), QMK_OK);
    EXPECT_EQ(stored->GetExtensionCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);  // the copy kept the reason
    uint8_t back[QMK_SERIAL_BYTES] = {};
    ASSERT_EQ(stored->GetSerialNumber(back), QMK_OK);
    EXPECT_EQ(std::memcmp(back, serial, QMK_SERIAL_BYTES), 0);
    int32_t found = -1;
    ASSERT_EQ(crl->FindRevoked(serial, &found), QMK_OK);
    EXPECT_EQ(found, 0);
    stored->Release();
    reason->Release();
    entry->Release();
    crl->Release();
}

TEST_F(CrlProviders, TypedCrlExtensions) {
    IUACRLEC* crl = NewCrl();
    auto* number = New<UACRLNumber, IUACRLNumber>(QMK_IID_IUACRLNumber);
    uint8_t bytes[QMK_CRL_NUMBER_BYTES] = {};
    bytes[19] = 5;
    ASSERT_EQ(number->SetNumber(bytes), QMK_OK);

    ASSERT_EQ(crl->SetDeltaCRLIndicator(number), QMK_OK);
    IUAExtension* delta = nullptr;
    ASSERT_EQ(crl->GetExtensionByOID("2.5.29.27", &delta), QMK_OK);
    int32_t critical = 0;
    EXPECT_EQ(delta->GetCritical(&critical), QMK_OK);
    EXPECT_EQ(critical, 1);
    delta->Release();
    int32_t present = 0;
    EXPECT_EQ(crl->HasDeltaCRLIndicator(&present), QMK_OK);
    EXPECT_EQ(present, 1);

    // An existing critical CRL number stays critical.
    ASSERT_EQ(crl->SetCRLNumber(number), QMK_OK);
    IUAExtension* crlNumber = nullptr;
    ASSERT_EQ(crl->GetExtensionByCode(QMK_EXT_CRL_NUMBER, &crlNumber), QMK_OK);
    ASSERT_EQ(crlNumber->SetCritical(1), QMK_OK);
    bytes[19] = 6;
    ASSERT_EQ(number->SetNumber(bytes), QMK_OK);
    ASSERT_EQ(crl->SetCRLNumber(number), QMK_OK);
    EXPECT_EQ(crlNumber->GetCritical(&critical), QMK_OK);
    EXPECT_EQ(critical, 1);
    crlNumber->Release();

    int32_t index = -1;
    EXPECT_EQ(crl->FindExtensionByCode(0x1214, &index), QMK_E_INVALIDARG);
    EXPECT_EQ(crl->FindExtensionByCode(QMK_EXT_FRESHEST_CRL, &index), QMK_E_ABSENT);
    EXPECT_EQ(crl->RemoveDeltaCRLIndicator(), QMK_OK);
    EXPECT_EQ(crl->HasDeltaCRLIndicator(&present), QMK_E_ABSENT);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(crl->Reserved8(), QMK_OK);
    EXPECT_EQ(crl->Reserved11(), QMK_OK);
    number->Release();
    crl->Release();
}

TEST_F(CrlProviders, UnsupportedHashSizesChangeNothing) {
    RSAPrivateKeyBlock priv{};
    RSAPublicKeyBlock pub{};
    ASSERT_TRUE(testing::IntlProvider::GenerateRSAKey(2048, &priv, &pub));
    intl_.SetOwnRSAKey(priv);
    IUACRLEC* crl = NewCrl();
    ASSERT_EQ(crl->SetIssuerText(u"O=Test CA;CN=Root"), QMK_OK);
    const RSACallRecord rsa{2048, 224};
    ASSERT_EQ(crl->SignRSA(nullptr, 0, &rsa), QMK_OK);
    EXPECT_EQ(crl->VerifyRSA(reinterpret_cast<const uint8_t*>(&pub), 0, &rsa), QMK_OK);
    std::vector<uint8_t> before = EncodeOf(crl);
    const RSACallRecord rsa384{2048, 384};
    EXPECT_EQ(crl->SignRSA(nullptr, 0, &rsa384), QMK_E_INVALIDARG);
    const RSACallRecord tooLong{4808, 256};
    EXPECT_EQ(crl->SignRSA(nullptr, 0, &tooLong), QMK_E_INVALIDARG);
    EXPECT_EQ(crl->VerifyRSA(reinterpret_cast<const uint8_t*>(&pub), 0, &tooLong),
              QMK_E_INVALIDARG);
    ec_.hashBits = 128;
    EXPECT_EQ(crl->SignECDSA(nullptr, 0, &ec_), QMK_E_INVALIDARG);
    EXPECT_EQ(EncodeOf(crl), before);
    crl->Release();
}

// DSTU 4145 through the national provider: verifies, and a changed CRL or
// a long identifier is refused.
TEST_F(CrlProviders, DstuSignatureVerifiesAndTamperingIsCaught) {
    auto* params = New<UADSTU4145Params, IUADSTU4145Params>(QMK_IID_IUADSTU4145Params);
    ASSERT_EQ(params->SetNamedCurve(1, 6, nullptr), QMK_OK);
    DSTUCurveRecord curve{};
    DSTUPointRecord point{};
    ASSERT_EQ(params->GetCurve(&curve, &point, nullptr), QMK_OK);
    uint8_t privateKey[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t publicKey[QMK_DSTU_FIELD_BYTES] = {};
    ASSERT_EQ(national_.GenerateKeyPair(&curve, &point, privateKey, publicKey), 0u);

    IUACRLEC* crl = NewCrl();
    ASSERT_EQ(crl->SetIssuerText(u"O=Test CA;CN=Root"), QMK_OK);
    auto* entry = New<UARevoked, IUARevokedEx>(QMK_IID_IUARevokedEx);
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    serial[19] = 7;
    ASSERT_EQ(entry->SetSerialNumber(serial), QMK_OK);
    ASSERT_EQ(crl->AddRevoked(entry), QMK_OK);
    ASSERT_EQ(crl->Sign(privateKey, 1, params), QMK_OK);
    EXPECT_EQ(crl->Verify(publicKey, 0, params), QMK_OK);
    int32_t kind = 0;
    EXPECT_EQ(crl->GetSignatureAlgorithmKind(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_KIND_DSTU4145);

    // Read back from its DER, the signature still holds; a changed byte not.
    std::vector<uint8_t> der = EncodeOf(crl);
    IUACRLEC* copy = NewCrl();
    ASSERT_EQ(DecodeInto(copy, der), QMK_OK);
    EXPECT_EQ(copy->Verify(publicKey, 0, params), QMK_OK);
    std::vector<uint8_t> changed = der;
    changed[changed.size() / 3] ^= 0x01;
    if (DecodeInto(copy, changed) == QMK_OK) {
        EXPECT_EQ(copy->Verify(publicKey, 0, params), QMK_E_PROVIDER);
    }
    const SYSTEMTIME later{2031, 5, 0, 6, 7, 8, 9, 0};
    ASSERT_EQ(DecodeInto(copy, der), QMK_OK);
    ASSERT_EQ(copy->SetThisUpdate(&later), QMK_OK);
    EXPECT_EQ(copy->Verify(publicKey, 0, params), QMK_E_PROVIDER);

    // A long DSTU identifier counts as DSTU 4145 but is not verified here.
    auto* algorithm = New<structures::X509Algorithm, IX509Algorithm>(QMK_IID_IX509Algorithm);
    ASSERT_EQ(algorithm->SetAlgorithmOID("1.2.804.2.1.1.1.1.3.1.1.1.1"), QMK_OK);
    void* view = nullptr;
    ASSERT_EQ(copy->QueryInterface(QMK_IID_IX509CertificateList, &view), QMK_OK);
    ASSERT_EQ(static_cast<IX509CertificateList*>(view)->SetSignatureAlgorithm(algorithm), QMK_OK);
    static_cast<IX509CertificateList*>(view)->Release();
    EXPECT_EQ(copy->GetSignatureAlgorithmKind(&kind), QMK_OK);
    EXPECT_EQ(kind, QMK_KIND_DSTU4145);
    EXPECT_EQ(copy->Verify(publicKey, 0, params), QMK_E_ENCODING);
    algorithm->Release();
    copy->Release();
    entry->Release();
    crl->Release();
    params->Release();
}

TEST_F(CrlProviders, CreatedByClassIdAndAnsweredInterfaces) {
    const int32_t rows[][2] = {{QMK_CLSID_UACRL, QMK_IID_IUACRL},
                               {QMK_CLSID_UARevoked, QMK_IID_IUARevoked}};
    for (const auto& row : rows) {
        void* object = nullptr;
        ASSERT_EQ(frame::CreateObject(row[0], row[1], &object), QMK_OK);
        auto* created = static_cast<IQmkInterface*>(object);
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(created->QueryInterface(QMK_IID_IUAPublicKeyID, &out), QMK_E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(created->QueryInterface(QMK_IID_IASN1TypeEx, &out), QMK_E_NOINTERFACE);
        EXPECT_EQ(created->QueryInterface(QMK_IID_IASN1Type, &out), QMK_OK);
        QmkCreateFunction create = nullptr;
        EXPECT_EQ(static_cast<IASN1Type*>(out)->GetFactory(&create), QMK_OK);
        EXPECT_EQ(create, row[0] == QMK_CLSID_UACRL ? asn1::FactoryOf<UACRL>()
                                                    : asn1::FactoryOf<UARevoked>());
        static_cast<IASN1Type*>(out)->Release();
        created->Release();
    }
}

}  // namespace
}  // namespace qmk::national

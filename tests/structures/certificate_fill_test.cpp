// A certificate decoded right after it was made takes a path of its own
// (no undo records). Every row here is decoded both that way and with the
// structure's decode forced, and both certificates must answer alike: the
// code, the bytes taken, every getter, the encoding, the live objects; a
// refused input must leave the certificate as a new one.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "asn1/sequence_of.h"
#include "national/certs/certificate.h"
#include "structures/x509/certificate.h"
#include "testing/openssl_certificate.h"
#include "x509_test_util.h"

namespace qmk::test {
namespace {

using national::UACertificate;
using structures::X509Certificate;

// A self-signed v3 certificate of `key` (which it frees), with the usual CA
// extensions when `extensions` is set.
std::vector<uint8_t> OpensslCertificate(EVP_PKEY* key, bool extensions) {
    const std::initializer_list<qmk::testing::NameField> subject = {
        {"C", "UA"}, {"O", "Fill PKI"}, {"CN", "Fill Certificate"}};
    // With an empty extension list TBSCertificate ends after the key info, so it has seven members
    // instead of eight. The rows that append a member to it depend on that.
    if (!extensions) return qmk::testing::SelfSignedCertificate(key, EVP_sha256(), subject, {});
    return qmk::testing::SelfSignedCertificate(
        key, EVP_sha256(), subject,
        {{NID_basic_constraints, "critical,CA:TRUE"},
         {NID_key_usage, "critical,keyCertSign,cRLSign"},
         {NID_subject_key_identifier, "hash"},
         {NID_subject_alt_name, "DNS:example.org,email:pki@example.org"}});
}

// The key and certificate are made on the first call and kept for the whole run, so the reference
// stays valid and the rows built from it alter the same bytes. The key is random, so the
// certificate differs from run to run; tests have to compare results with each other, not with
// fixed bytes.
const std::vector<uint8_t>& RsaCertificate() {
    static const std::vector<uint8_t> der = OpensslCertificate(EVP_RSA_gen(2048), true);
    return der;
}
const std::vector<uint8_t>& EcCertificate() {
    static const std::vector<uint8_t> der = OpensslCertificate(EVP_EC_gen("P-256"), true);
    return der;
}
const std::vector<uint8_t>& BareEcCertificate() {
    static const std::vector<uint8_t> der = OpensslCertificate(EVP_EC_gen("P-256"), false);
    return der;
}

// A sample that cannot be read comes back as an empty vector, which the caller takes as "not
// there" and passes over.
std::vector<uint8_t> Sample(const char* name) {
    const auto der = ReadFile(std::string(QMK_SHARED_DIR) + "/samples/" + name);
    return der.value_or(std::vector<uint8_t>{});
}

// The first argument is taken by value, so the caller's vector is left as it was and only the copy
// grows.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The members of TBSCertificate of `der`, whole.
std::vector<std::vector<uint8_t>> TbsMembers(const std::vector<uint8_t>& der) {
    std::vector<std::vector<uint8_t>> members;
    const auto tbs = ElementAtPath(der, {0});
    if (!tbs) return members;
    // Offsets are absolute in `der`: the walk starts after the header of TBSCertificate and moves
    // to the end of each member. One unreadable member makes the whole result empty, so a caller
    // doesn't get a list that is cut short.
    for (size_t at = tbs->offset + tbs->header; at < tbs->End();) {
        const auto e = ElementAt(der, at, tbs->End());
        if (!e) return {};
        members.push_back(e->Whole(der));
        at = e->End();
    }
    return members;
}

// `der` with TBSCertificate made of `members` (lengths around it in the
// shortest form).
std::vector<uint8_t> WithTbs(const std::vector<uint8_t>& der,
                             const std::vector<std::vector<uint8_t>>& members) {
    std::vector<uint8_t> content;
    for (const auto& m : members) content = Cat(content, m);
    // The signature is copied as it was, so it no longer matches the altered TBSCertificate. That
    // doesn't matter here, since these tests compare decoding and encoding and do not verify
    // signatures.
    return ReplaceElement(der, {0}, WithLengthOctets(0x30, content, 0));
}

// The element at `path` of `der` written with `octets` long-form length
// octets (the elements around it get new lengths).
std::vector<uint8_t> LongForm(const std::vector<uint8_t>& der, std::vector<int> path, int octets) {
    std::optional<Element> at;
    // The run-time path is turned into a braced list of the same size. Paths may have at most
    // three steps: the default case looks at the first three, while the replacement below uses the
    // whole path.
    switch (path.size()) {
        case 0: at = ElementAtPath(der, {}); break;
        case 1: at = ElementAtPath(der, {path[0]}); break;
        case 2: at = ElementAtPath(der, {path[0], path[1]}); break;
        default: at = ElementAtPath(der, {path[0], path[1], path[2]}); break;
    }
    // An element that is not found gives an empty vector; the table test stops on an empty row, so
    // a wrong path cannot pass unnoticed.
    if (!at) return {};
    // Only the first identifier octet is carried over, so the element must have a one-octet tag.
    // For a content of 13 octets and `octets` of 1, the length 0D becomes 81 0D: the same value,
    // but not the shortest form.
    const std::vector<uint8_t> inner = WithLengthOctets(der[at->offset], at->Content(der), octets);
    if (path.empty()) return inner;
    return ReplaceElement(der, path, inner);
}

// The code of an encoding and what it wrote.
std::pair<uint32_t, std::vector<uint8_t>> EncodingOf(IASN1Type* type) {
    uint32_t size = 0;
    // Encoding takes two calls: a null buffer asks for the size, then a buffer of that size is
    // filled. If the first call fails, its code is kept and the second is not made.
    uint32_t rc = type->Encode(nullptr, &size);
    std::vector<uint8_t> out(size);
    if (rc == QMK_OK) rc = type->Encode(out.data(), &size);
    // Whatever a failed call left in the buffer is dropped, so two failures with the same code
    // compare equal.
    if (rc != QMK_OK) out.clear();
    return {rc, out};
}

// Every answer of a certificate a host can read, as one comparable value.
struct View {
    // Values are appended in the order ViewOf asks for them, so a value added on one side and not
    // on the other also makes two views differ. The first entry of `bytes` is the encoding of the
    // whole certificate, which tests below read by that index.
    std::vector<uint32_t> codes;
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<std::u16string> texts;
    bool operator==(const View&) const = default;
};

void AddBits(View& v, uint32_t rc, const std::vector<uint8_t>& buf, int32_t bits) {
    v.codes.push_back(rc);
    // The bit count is recorded on failure too, so both decodes must leave the getter's output
    // argument alike. The buffer counts only after a success.
    v.codes.push_back(static_cast<uint32_t>(bits));
    v.bytes.push_back(rc == QMK_OK ? buf : std::vector<uint8_t>{});
}

template <class Get>
void AddBitsOf(View& v, Get get) {
    int32_t bits = 0;
    uint32_t rc = get(nullptr, &bits);
    // Bits are rounded up to whole octets: 12 bits give (12 + 7) / 8 = 2. With no bits the buffer
    // is empty and its pointer may be null, so the second call may be a size query again.
    std::vector<uint8_t> buf(rc == QMK_OK && bits > 0 ? static_cast<size_t>(bits + 7) / 8 : 0);
    if (rc == QMK_OK) rc = get(buf.data(), &bits);
    AddBits(v, rc, buf, bits);
}

template <class Get>
void AddText(View& v, Get get) {
    uint32_t size = 0;
    uint32_t rc = get(nullptr, &size);
    std::u16string text;
    if (rc == QMK_OK && size > 0) {
        // The size counts characters, not octets. The text is then read up to its first zero, so
        // this relies on the getter writing a terminator inside the size it reported.
        std::vector<qmk_wchar_t> buf(size);
        rc = get(buf.data(), &size);
        if (rc == QMK_OK) text.assign(buf.data());
    }
    v.codes.push_back(rc);
    v.texts.push_back(text);
}

void AddEncoding(View& v, IQmkInterface* object) {
    // The first code tells a null object from a present one, so a getter that hands out nothing on
    // one side cannot match one that hands out an object. The object stays the caller's; only the
    // reference gained by QueryInterface is released here.
    v.codes.push_back(object == nullptr ? 1u : 0u);
    if (object == nullptr) return;
    void* type = nullptr;
    uint32_t rc = object->QueryInterface(QMK_IID_IASN1Type, &type);
    v.codes.push_back(rc);
    if (rc != QMK_OK) return;
    auto* t = static_cast<IASN1Type*>(type);
    const auto [code, out] = EncodingOf(t);
    v.codes.push_back(code);
    v.bytes.push_back(out);
    t->Release();
}

View ViewOf(IX509Certificate* cert) {
    View v;
    IASN1Type* type = TypeOf(cert);
    // The encoding is taken before the getters run, so it shows what the decode alone left behind.
    // Reaching members first could hide a difference, which is why it is taken once more at the
    // end.
    const auto [code, der] = EncodingOf(type);
    v.codes.push_back(code);
    v.bytes.push_back(der);
    uint8_t serial[64] = {};
    uint32_t length = 0;
    uint32_t rc = cert->GetSerialNumber(serial, &length, sizeof serial);
    v.codes.push_back(rc);
    v.bytes.emplace_back(serial, serial + (rc == QMK_OK ? length : 0));
    AddText(v, [&](qmk_wchar_t* b, uint32_t* s) { return cert->GetIssuerText(b, s); });
    AddText(v, [&](qmk_wchar_t* b, uint32_t* s) { return cert->GetSubjectText(b, s); });
    // Both times start as zeros, so fields a failing getter leaves alone compare equal. They are
    // compared as raw octets, so each field counts.
    SYSTEMTIME times[2] = {};
    v.codes.push_back(cert->GetValidity(&times[0], &times[1]));
    const auto* raw = reinterpret_cast<const uint8_t*>(times);
    v.bytes.emplace_back(raw, raw + sizeof times);
    AddBitsOf(v, [&](uint8_t* b, int32_t* n) { return cert->GetPublicKeyBits(b, n); });
    AddBitsOf(v, [&](uint8_t* b, int32_t* n) { return cert->GetSignatureBits(b, n); });
    AddBitsOf(v, [&](uint8_t* b, int32_t* n) { return cert->GetIssuerUniqueID(b, n); });
    AddBitsOf(v, [&](uint8_t* b, int32_t* n) { return cert->GetSubjectUniqueID(b, n); });
    IX509Algorithm* algorithm = nullptr;
    v.codes.push_back(cert->GetPublicKeyAlgorithm(&algorithm));
    AddEncoding(v, algorithm);
    if (algorithm != nullptr) algorithm->Release();
    // The pointer was released just above. Without this reset, a second getter that fails and
    // writes nothing would lead to a release of the same reference again.
    algorithm = nullptr;
    v.codes.push_back(cert->GetSignatureAlgorithm(&algorithm));
    AddEncoding(v, algorithm);
    if (algorithm != nullptr) algorithm->Release();
    // A getter that fails without writing leaves -1: the loop then doesn't run, and the view
    // records 0xFFFFFFFF as the count.
    int32_t count = -1;
    v.codes.push_back(cert->GetExtensionCount(&count));
    v.codes.push_back(static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        IX509Extension* extension = nullptr;
        v.codes.push_back(cert->GetExtension(i, &extension));
        AddEncoding(v, extension);
        if (extension != nullptr) extension->Release();
    }
    uint32_t size = 0;
    rc = cert->EncodeTBSCertificate(nullptr, &size);
    std::vector<uint8_t> tbs(size);
    if (rc == QMK_OK) rc = cert->EncodeTBSCertificate(tbs.data(), &size);
    v.codes.push_back(rc);
    v.bytes.push_back(rc == QMK_OK ? tbs : std::vector<uint8_t>{});
    // The encoding again, after every member was reached.
    const auto [after, again] = EncodingOf(type);
    v.codes.push_back(after);
    v.bytes.push_back(again);
    type->Release();
    return v;
}

// Forces the structure's decode while it lives.
class UndoAlways {
public:
    // The destructor sets the flag to false and does not restore an earlier value, so these guards
    // must not be nested: the end of an inner one would switch the outer one off.
    UndoAlways() { structures::detail::t_certificateUndoAlways = true; }
    ~UndoAlways() { structures::detail::t_certificateUndoAlways = false; }
};

// What a decode into a new certificate of class T gives and leaves.
struct Outcome {
    uint32_t rc = 0;
    uint32_t consumed = 0;
    int32_t live = 0;  // objects alive after the decode, the certificate's included
    uint32_t fresh = 0;  // decodes that took the new certificate's path
    View view;
    // `fresh` is left out on purpose: it is expected to be 0 on the forced side and 1 on the
    // other, while everything else must agree.
    bool operator==(const Outcome& o) const {
        return rc == o.rc && consumed == o.consumed && live == o.live && view == o.view;
    }
};

template <class T>
IX509Certificate* NewCertificate() {
    return Make<T, IX509Certificate>(QMK_IID_IX509Certificate);
}

template <class T>
Outcome DecodeNew(const std::vector<uint8_t>& der, bool undoAlways, IX509Certificate** kept) {
    Outcome out;
    // The baseline is read before the certificate exists, so the certificate itself is part of the
    // difference taken later.
    const int32_t before = LiveObjectTotal();
    IX509Certificate* cert = NewCertificate<T>();
    IASN1Type* type = TypeOf(cert);
    const uint32_t freshBefore = structures::detail::t_certificateFreshDecodes;
    {
        // The guard lives only in this block, so the flag is raised for the decode and is down
        // again before any getter or encoding runs.
        std::optional<UndoAlways> forced;
        if (undoAlways) forced.emplace();
        out.rc = type->Decode(der.data(), static_cast<uint32_t>(der.size()), &out.consumed);
    }
    out.fresh = structures::detail::t_certificateFreshDecodes - freshBefore;
    type->Release();
    // Counted after the extra reference is released and before the view is taken, because the
    // getters hand out objects and could change the number.
    out.live = LiveObjectTotal() - before;
    out.view = ViewOf(cert);
    // With `kept` the caller takes over the reference and must release the certificate; without it
    // the certificate ends here.
    if (kept != nullptr) {
        *kept = cert;
    } else {
        cert->Release();
    }
    return out;
}

// Both ways for class T: the same outcome; a refusal leaves a new
// certificate, which then decodes `good` as a new one does.
// Returns the decodes that took the new certificate's path.
template <class T>
uint32_t CheckBothWays(const std::vector<uint8_t>& der, const std::vector<uint8_t>& good,
                       const std::string& what) {
    SCOPED_TRACE(what);
    LiveObjectGuard guard;
    IX509Certificate* cert = nullptr;
    IX509Certificate* plain = nullptr;
    // The forced decode gives the reference answer. Its count of fresh decodes must be zero;
    // otherwise both sides would have run the same path and the comparison would prove nothing.
    const Outcome generic = DecodeNew<T>(der, true, &plain);
    const Outcome fill = DecodeNew<T>(der, false, &cert);
    EXPECT_EQ(generic.fresh, 0u);
    // Only an input whose outer header cannot be read is decoded without a copy.
    if (fill.rc == QMK_OK) {
        EXPECT_EQ(fill.fresh, 1u);
        // A change of one member: the others write what they were decoded
        // from, each container what it holds.
        const uint8_t serial[] = {0x42};
        // The same change is made on both sides, so neither can answer with the input bytes alone
        // any more. The outcomes compared below hold views taken before this change and are not
        // affected by it.
        for (IX509Certificate* c : {cert, plain}) EXPECT_EQ(c->SetSerialNumber(serial, 1), QMK_OK);
        EXPECT_TRUE(ViewOf(cert) == ViewOf(plain)) << "after a change";
    }
    plain->Release();
    EXPECT_EQ(fill.rc, generic.rc);
    EXPECT_EQ(fill.consumed, generic.consumed);
    EXPECT_EQ(fill.live, generic.live);
    EXPECT_TRUE(fill.view == generic.view);
    if (fill.rc != QMK_OK) {
        // First the refused certificate is compared with one that was never decoded into. Then it
        // decodes `good` and must give the code, the length and the view of a new certificate
        // doing the same. Its getters have already run by then, so this also covers members that
        // were reached before the decode.
        IX509Certificate* fresh = NewCertificate<T>();
        EXPECT_TRUE(ViewOf(cert) == ViewOf(fresh)) << "a refused decode left a change";
        const Outcome again = DecodeNew<T>(good, false, nullptr);
        IASN1Type* type = TypeOf(cert);
        uint32_t used = 0;
        EXPECT_EQ(type->Decode(good.data(), static_cast<uint32_t>(good.size()), &used), again.rc);
        EXPECT_EQ(used, again.consumed);
        EXPECT_TRUE(ViewOf(cert) == again.view);
        type->Release();
        fresh->Release();
    }
    cert->Release();
    return fill.fresh;
}

struct Row {
    const char* name;
    // A row holds a function, not bytes, so no key is generated while the table is set up; the
    // certificates are made when a test first asks for them.
    std::vector<uint8_t> (*make)();
};

std::vector<uint8_t> WithoutMember(size_t index) {
    auto members = TbsMembers(RsaCertificate());
    // Members count from 0: version, serial number, signature algorithm, issuer, validity,
    // subject, key info, extensions. So 0 takes out the version and 7 the extensions.
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(index));
    return WithTbs(RsaCertificate(), members);
}

// The extensions member last in TBSCertificate of the RSA certificate.
std::vector<uint8_t> WithExtensionsMember(const std::vector<uint8_t>& member) {
    auto members = TbsMembers(RsaCertificate());
    members.back() = member;
    return WithTbs(RsaCertificate(), members);
}

// Paths count children from 0, starting inside the outer SEQUENCE: {0} is TBSCertificate, {1} the
// signature algorithm and {2} the signature. {0, 1} is then the serial number and {0, 4, 1} the
// second time of the validity.
const Row kRows[] = {
    {"rsa", [] { return RsaCertificate(); }},
    {"p256", [] { return EcCertificate(); }},
    {"p256_no_extensions", [] { return BareEcCertificate(); }},
    {"outer_long_form", [] { return LongForm(RsaCertificate(), {}, 3); }},
    {"tbs_long_form", [] { return LongForm(RsaCertificate(), {0}, 3); }},
    {"serial_long_form", [] { return LongForm(RsaCertificate(), {0, 1}, 1); }},
    {"validity_long_form", [] { return LongForm(RsaCertificate(), {0, 4}, 2); }},
    {"not_after_long_form", [] { return LongForm(RsaCertificate(), {0, 4, 1}, 1); }},
    {"key_info_long_form", [] { return LongForm(RsaCertificate(), {0, 6}, 3); }},
    {"extensions_long_form", [] { return LongForm(RsaCertificate(), {0, 7}, 2); }},
    {"signature_long_form", [] { return LongForm(RsaCertificate(), {2}, 3); }},
    {"every_level_long_form",
     [] {
         std::vector<uint8_t> der = RsaCertificate();
         // Children come before their parents. Replacing an element gives the ones around it new
         // lengths, so a parent put into long form first would lose it again when a child is
         // replaced.
         for (std::vector<int> path : {std::vector<int>{0, 4, 0}, {0, 4, 1}, {0, 4}, {0, 6, 1},
                                       {0, 6, 0}, {0, 6}, {0, 7}, {0, 0}, {0, 1}, {1}, {2}, {0}}) {
             der = LongForm(der, path, 2);
         }
         return LongForm(der, {}, 4);
     }},
    {"generalized_time",
     [] {
         return ReplaceElement(RsaCertificate(), {0, 4, 1},
                               FromHex("180F32303530303130313030303030305A"));
     }},
    {"unique_ids",
     [] {
         // The inserts are made back to front. The 82 member goes before the extensions, then the
         // 81 member two places from the end, so the order is key info, 81, 82, extensions. In
         // 820300AABB the length 3 covers the octet of unused bits and two octets of value.
         auto members = TbsMembers(RsaCertificate());
         members.insert(members.end() - 1, FromHex("820300AABB"));
         members.insert(members.end() - 2, FromHex("810200CC"));
         return WithTbs(RsaCertificate(), members);
     }},
    {"subject_unique_id_only",
     [] {
         // This certificate has no extensions, so appending puts the 82 member directly after the
         // key info.
         auto members = TbsMembers(BareEcCertificate());
         members.push_back(FromHex("820200DD"));
         return WithTbs(BareEcCertificate(), members);
     }},
    {"no_extensions", [] { return WithoutMember(7); }},
    {"empty_extension_list", [] { return WithExtensionsMember(FromHex("A3023000")); }},
    {"extensions_empty_wrapper", [] { return WithExtensionsMember(FromHex("A300")); }},
    {"version_1_absent", [] { return WithoutMember(0); }},
    {"version_2_value", [] { return ReplaceElement(RsaCertificate(), {0, 0}, FromHex("A003020101")); }},
    {"version_long_form", [] { return LongForm(RsaCertificate(), {0, 0}, 1); }},
    {"trailing_bytes", [] { return Cat(RsaCertificate(), FromHex("0500")); }},
    {"bit_string_unused_bits",
     [] { return ReplaceElement(RsaCertificate(), {2}, FromHex("03020780")); }},
    {"serial_negative", [] { return ReplaceElement(RsaCertificate(), {0, 1}, FromHex("0201FF")); }},
    {"serial_bad_zero", [] { return ReplaceElement(RsaCertificate(), {0, 1}, FromHex("02020001")); }},
    {"serial_empty", [] { return ReplaceElement(RsaCertificate(), {0, 1}, FromHex("0200")); }},
    {"time_bad", [] { return ReplaceElement(RsaCertificate(), {0, 4, 0}, FromHex("170141")); }},
    {"time_wrong_tag", [] { return ReplaceElement(RsaCertificate(), {0, 4, 0}, FromHex("040141")); }},
    {"extra_tbs_member", [] {
         auto members = TbsMembers(RsaCertificate());
         members.push_back(FromHex("0500"));
         return WithTbs(RsaCertificate(), members);
     }},
    {"missing_signature", [] {
         const auto tbs = ElementAtPath(RsaCertificate(), {0})->Whole(RsaCertificate());
         const auto alg = ElementAtPath(RsaCertificate(), {1})->Whole(RsaCertificate());
         return WithLengthOctets(0x30, Cat(tbs, alg), 0);
     }},
    {"indefinite_outer", [] {
         auto der = RsaCertificate();
         // Octet 1 is the first length octet, and 80 is the indefinite form in BER. The length
         // octets that followed it stay in place and now stand where the content begins.
         der[1] = 0x80;
         return der;
     }},
};

// Decoded both ways into X509Certificate and UACertificate, every row of
// the table gives the same outcome.
TEST(CertificateFill, RowsAnswerAsTheStructureDecode) {
    // The rows are cut from these two certificates; if openssl made none, the lookups inside the
    // rows would have nothing to work on.
    ASSERT_FALSE(RsaCertificate().empty());
    ASSERT_FALSE(EcCertificate().empty());
    for (const Row& row : kRows) {
        const std::vector<uint8_t> der = row.make();
        ASSERT_FALSE(der.empty()) << row.name;
        CheckBothWays<X509Certificate>(der, RsaCertificate(), std::string(row.name) + " x509");
        CheckBothWays<UACertificate>(der, RsaCertificate(), std::string(row.name) + " ua");
    }
}

TEST(CertificateFill, SamplesAnswerAsTheStructureDecode) {
    int found = 0;
    // PRIV1.cer is in the list though it does not decode as a certificate, so it goes through the
    // branch for refused input. Samples that are missing are passed over, and the test is skipped
    // only if none was found.
    for (const char* name : {"SELF_SIGNED1.cer", "SELF_SIGNED_ENC1.cer", "PRIV1.cer"}) {
        const std::vector<uint8_t> der = Sample(name);
        if (der.empty()) continue;
        ++found;
        CheckBothWays<X509Certificate>(der, RsaCertificate(), std::string(name) + " x509");
        CheckBothWays<UACertificate>(der, RsaCertificate(), std::string(name) + " ua");
    }
    if (found == 0) GTEST_SKIP() << "no certificate samples under " << QMK_SHARED_DIR;
}

// Every prefix of a certificate and a few single-octet changes.
TEST(CertificateFill, TruncationsAndMutationsAnswerAsTheStructureDecode) {
    const std::vector<uint8_t>& good = BareEcCertificate();
    ASSERT_FALSE(good.empty());
    uint32_t filled = 0;
    // The bound leaves the whole certificate out, and n = 0 gives an empty input. The outer length
    // of a prefix still claims the full size, so these inputs end before the outer element does.
    for (size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        CheckBothWays<X509Certificate>(cut, good, "cut at " + std::to_string(n));
    }
    // Each member cut short inside a whole outer element: the content ends
    // early at every length of TBSCertificate.
    const auto tbs = ElementAtPath(good, {0});
    ASSERT_TRUE(tbs.has_value());
    for (size_t n = 0; n < tbs->length; ++n) {
        const std::vector<uint8_t> content(
            good.begin() + static_cast<std::ptrdiff_t>(tbs->offset + tbs->header),
            good.begin() + static_cast<std::ptrdiff_t>(tbs->offset + tbs->header + n));
        // The lengths around the cut content are written anew, so the outer header can be read and
        // matches the input. The error is then inside TBSCertificate, down to n = 0, where it is
        // an empty SEQUENCE.
        const std::vector<uint8_t> der = ReplaceElement(good, {0}, WithLengthOctets(0x30, content, 0));
        filled += CheckBothWays<X509Certificate>(der, good, "tbs cut at " + std::to_string(n));
    }
    // Each of these inputs, refused or not, must have taken the new certificate's path exactly
    // once. This covers the refusals, for which the helper itself does not check the count.
    EXPECT_EQ(filled, tbs->length);

    const std::vector<uint8_t>& rsa = RsaCertificate();
    // With two length octets in both headers, 1 is in the outer length, 4 is the tag of
    // TBSCertificate, 8 the version's tag and 15 the first octet of the serial number. The last
    // offset falls inside the signature.
    for (size_t at : {size_t{1}, size_t{4}, size_t{8}, size_t{15}, size_t{40}, rsa.size() / 3,
                      rsa.size() / 2, rsa.size() - 300, rsa.size() - 20}) {
        // In an identifier octet 0x20 is the constructed bit, so 30 becomes 10. In a length octet
        // 0x80 switches between the long and short form, so 82 becomes 02.
        for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0x20}}) {
            std::vector<uint8_t> der = rsa;
            der[at] ^= flip;
            CheckBothWays<UACertificate>(der, rsa, "flip " + std::to_string(at) + "/" +
                                                       std::to_string(flip));
        }
    }
}

// After a decode into a new certificate: a change through a member the
// host holds reaches the next encoding, and the certificate decodes again.
TEST(CertificateFill, ChangesAfterTheDecodeReachTheEncoding) {
    LiveObjectGuard guard;
    const std::vector<uint8_t>& der = RsaCertificate();
    struct Change {
        const char* name;
        uint32_t (*apply)(IX509Certificate*);
    };
    const Change changes[] = {
        {"issuer held",
         [](IX509Certificate* c) {
             void* held = nullptr;
             uint32_t rc = c->GetIssuerName(&held);
             if (rc != QMK_OK) return rc;
             void* name = nullptr;
             rc = static_cast<IQmkInterface*>(held)->QueryInterface(QMK_IID_IX509Name, &name);
             // The name is changed through its own object and no method of the certificate is
             // called, so the certificate has to notice the change by itself when it next encodes.
             if (rc == QMK_OK) rc = static_cast<IX509Name*>(name)->SetText(u"CN=Changed");
             if (name != nullptr) static_cast<IQmkInterface*>(name)->Release();
             static_cast<IQmkInterface*>(held)->Release();
             return rc;
         }},
        {"extension held",
         [](IX509Certificate* c) {
             IX509Extension* extension = nullptr;
             uint32_t rc = c->GetExtension(1, &extension);
             int32_t critical = 0;
             if (rc == QMK_OK) rc = extension->GetCritical(&critical);
             // The flag is flipped, not set, so the encoding changes whichever value the extension
             // had.
             if (rc == QMK_OK) rc = extension->SetCritical(critical == 0 ? 1 : 0);
             if (extension != nullptr) extension->Release();
             return rc;
         }},
        {"algorithm held",
         [](IX509Certificate* c) {
             IX509Algorithm* algorithm = nullptr;
             uint32_t rc = c->GetPublicKeyAlgorithm(&algorithm);
             // The certificate holds an RSA key, so this OID differs from the one it replaces and
             // must show in the encoding.
             if (rc == QMK_OK) rc = algorithm->SetAlgorithmOID("1.2.840.10045.2.1");
             if (algorithm != nullptr) algorithm->Release();
             return rc;
         }},
        {"serial", [](IX509Certificate* c) {
             const uint8_t serial[] = {0x42};
             return c->SetSerialNumber(serial, 1);
         }},
        {"unique id", [](IX509Certificate* c) {
             const uint8_t id[] = {0xAB};
             return c->SetSubjectUniqueID(id, 8);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        IX509Certificate* certs[2] = {};
        const Outcome generic = DecodeNew<UACertificate>(der, true, &certs[0]);
        const Outcome fill = DecodeNew<UACertificate>(der, false, &certs[1]);
        ASSERT_EQ(fill.rc, QMK_OK);
        // Without this the test could pass with both certificates decoded the same way.
        ASSERT_EQ(fill.fresh, 1u);
        for (IX509Certificate* cert : certs) ASSERT_EQ(change.apply(cert), QMK_OK);
        const View changed = ViewOf(certs[0]);
        // Equality of the two views alone would also hold if both certificates ignored the change,
        // so the change must first be seen in the encoding.
        EXPECT_NE(changed.bytes[0], der);
        EXPECT_TRUE(ViewOf(certs[1]) == changed);
        // Decoded again into the same objects: as decoded the first time.
        for (IX509Certificate* cert : certs) {
            IASN1Type* type = TypeOf(cert);
            EXPECT_EQ(DecodeAll(type, der), QMK_OK);
            type->Release();
        }
        EXPECT_TRUE(ViewOf(certs[1]) == ViewOf(certs[0]));
        EXPECT_EQ(ViewOf(certs[1]).bytes[0], der);
        for (IX509Certificate* cert : certs) cert->Release();
    }
}

// A certificate changed after it was made, or one whose member a host
// reached and changed or decoded into, decodes by the structure's path with
// its result.
TEST(CertificateFill, ChangedCertificateTakesTheStructureDecode) {
    LiveObjectGuard guard;
    const std::vector<uint8_t>& good = RsaCertificate();
    const std::vector<uint8_t> bad = ReplaceElement(good, {0, 4, 0}, FromHex("170141"));
    for (const std::vector<uint8_t>* der : {&good, &bad}) {
        // The four ways to touch a certificate before its first decode: 0 sets the serial number,
        // 1 the issuer text, 2 changes a fetched subject name, and 3 decodes bytes into the
        // fetched subject.
        for (int how = 0; how < 4; ++how) {
            IX509Certificate* certs[2] = {NewCertificate<X509Certificate>(),
                                          NewCertificate<X509Certificate>()};
            for (IX509Certificate* cert : certs) {
                if (how == 0) {
                    const uint8_t serial[] = {0x07};
                    ASSERT_EQ(cert->SetSerialNumber(serial, 1), QMK_OK);
                } else if (how == 1) {
                    ASSERT_EQ(cert->SetIssuerText(u"CN=Before"), QMK_OK);
                } else if (how == 3) {
                    // Bytes decoded straight into a member the host fetched.
                    void* held = nullptr;
                    ASSERT_EQ(cert->GetSubjectName(&held), QMK_OK);
                    // Member 5 of TBSCertificate is the subject. It is taken whole, with its tag
                    // and length, since the member decodes a complete element.
                    const std::vector<uint8_t> subject = TbsMembers(good).at(5);
                    uint32_t used = 0;
                    ASSERT_EQ(static_cast<IASN1Type*>(held)->Decode(
                                  subject.data(), static_cast<uint32_t>(subject.size()), &used),
                              QMK_OK);
                    static_cast<IQmkInterface*>(held)->Release();
                } else {
                    void* held = nullptr;
                    ASSERT_EQ(cert->GetSubjectName(&held), QMK_OK);
                    void* name = nullptr;
                    ASSERT_EQ(static_cast<IQmkInterface*>(held)->QueryInterface(QMK_IID_IX509Name,
                                                                                &name),
                              QMK_OK);
                    ASSERT_EQ(static_cast<IX509Name*>(name)->SetText(u"CN=Held"), QMK_OK);
                    static_cast<IQmkInterface*>(name)->Release();
                    static_cast<IQmkInterface*>(held)->Release();
                }
            }
            uint32_t rc[2] = {};
            const uint32_t freshBefore = structures::detail::t_certificateFreshDecodes;
            {
                UndoAlways forced;
                IASN1Type* type = TypeOf(certs[0]);
                rc[0] = DecodeAll(type, *der);
                type->Release();
            }
            IASN1Type* type = TypeOf(certs[1]);
            rc[1] = DecodeAll(type, *der);
            type->Release();
            // Neither decode may count as fresh: the first because it is forced, the second
            // because the certificate was touched before. The second is the one under test, and it
            // runs after the guard has ended.
            EXPECT_EQ(structures::detail::t_certificateFreshDecodes, freshBefore);
            EXPECT_EQ(rc[1], rc[0]);
            EXPECT_TRUE(ViewOf(certs[1]) == ViewOf(certs[0])) << "how " << how;
            for (IX509Certificate* cert : certs) cert->Release();
        }
    }
}

// A certificate a list makes from its bytes was decoded without any change
// of the epoch: a refused decode into it later leaves it as it was.
TEST(CertificateFill, CertificateMadeByAListKeepsItsValueWhenADecodeFails) {
    LiveObjectGuard guard;
    const std::vector<uint8_t>& der = RsaCertificate();
    const std::vector<uint8_t> bad = ReplaceElement(der, {0, 4, 0}, FromHex("170141"));
    auto* list = static_cast<IASN1Type*>(asn1::CreateInstance<asn1::ASN1SequenceOf>());
    void* asked = nullptr;
    ASSERT_EQ(list->QueryInterface(QMK_IID_IASN1SequenceOf, &asked), QMK_OK);
    auto* sequence = static_cast<IASN1SequenceOf*>(asked);
    // The list must know which class to create before it decodes, so the factory is set first. The
    // input is then one certificate wrapped in a SEQUENCE.
    ASSERT_EQ(sequence->SetElementType(asn1::FactoryOf<X509Certificate>(), 0), QMK_OK);
    ASSERT_EQ(DecodeAll(list, WithLengthOctets(0x30, der, 0)), QMK_OK);
    void* element = nullptr;
    ASSERT_EQ(sequence->GetElement(0, QMK_IID_IX509Certificate, &element), QMK_OK);
    auto* cert = static_cast<IX509Certificate*>(element);
    const View before = ViewOf(cert);
    EXPECT_EQ(before.bytes[0], der);
    IASN1Type* type = TypeOf(cert);
    uint32_t used = 0;
    // The certificate already holds a value, so a refusal must bring back that value and not the
    // state of a new certificate.
    EXPECT_NE(type->Decode(bad.data(), static_cast<uint32_t>(bad.size()), &used), QMK_OK);
    EXPECT_TRUE(ViewOf(cert) == before);
    type->Release();
    cert->Release();
    sequence->Release();
    list->Release();
}

}  // namespace
}  // namespace qmk::test

/*
 * Drives ASN.1 values through their encode, decode and interface calls and turns the answers into
 * hex strings, result codes or GoogleTest expectations. Encoding takes two calls on the same
 * value, one with a null buffer to learn the length and one to write, so the value must not change
 * between them. The interface checks call vtable slots by number through CallSlot. The wrapping
 * helpers build nested SEQUENCEs from the inside out, either as bytes or as live objects.
 */
#include "support/asn1_test_util.h"

#include <gtest/gtest.h>

#include <utility>

#include "asn1/der.h"
#include "asn1/sequence.h"
#include "qmk/asn1_scalars.h"
#include "qmk/ids.h"
#include "support/test_support.h"

namespace qmk::test {

namespace {
// Fills the buffer before the write pass, so an overrun by one byte goes unnoticed only if the
// stray byte is 0xEE as well.
constexpr uint8_t kGuard = 0xEE;
}  // namespace

std::vector<uint8_t> EncodeBytes(IASN1Type* value) {
    uint32_t length = 0;
    EXPECT_EQ(value->Encode(nullptr, &length), QMK_OK);
    std::vector<uint8_t> out(length);
    EXPECT_EQ(value->Encode(out.data(), &length), QMK_OK);
    out.resize(length);
    return out;
}

uint32_t DecodeAll(IASN1Type* value, const std::vector<uint8_t>& der) {
    uint32_t consumed = 0;
    uint32_t rc = value->Decode(der.data(), static_cast<uint32_t>(der.size()), &consumed);
    // A decoder can succeed on the first element and stop there. Using 5 bytes of 7, for example,
    // becomes an encoding error here, while the decoder's own error codes pass through unchanged.
    if (rc == QMK_OK && consumed != der.size()) return QMK_E_ENCODING;
    return rc;
}

std::string EncodeHex(IASN1Type* value, uint32_t* code) {
    uint32_t n = 0;
    uint32_t rc = value->Encode(nullptr, &n);
    if (code != nullptr) *code = rc;
    if (rc != QMK_OK) return "error " + std::to_string(rc);
    // The extra byte at index n is the guard. It also keeps out.data() non-null when n is 0, so
    // the second call is not taken for another measuring pass.
    std::vector<uint8_t> out(static_cast<size_t>(n) + 1, kGuard);
    uint32_t written = n;
    rc = value->Encode(out.data(), &written);
    if (code != nullptr) *code = rc;
    if (rc != QMK_OK) return "error " + std::to_string(rc);
    EXPECT_EQ(written, n) << "the write pass differs from the measured length";
    EXPECT_EQ(out[n], kGuard) << "wrote past the measured length";
    // Cuts to the smaller of the two lengths, so the guard byte never shows up in the returned
    // hex.
    out.resize(written < n ? written : n);
    return ToHex(out);
}

uint32_t DecodeHex(IASN1Type* value, const std::string& hex, uint32_t* consumed) {
    auto bytes = FromHex(hex);
    uint32_t used = 0;
    uint32_t rc = value->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &used);
    if (consumed != nullptr) *consumed = used;
    return rc;
}

uint32_t DecodeAllHex(IASN1Type* value, const std::string& hex) {
    uint32_t used = 0;
    uint32_t rc = DecodeHex(value, hex, &used);
    if (rc == QMK_OK) {
        // The text is converted again to count its bytes, because separators make half the string
        // length unreliable.
        EXPECT_EQ(used, FromHex(hex).size()) << "input left over after " << hex;
    }
    return rc;
}

asn1::ASN1Integer* NewInteger(int32_t value, int32_t tag) {
    auto* v = new asn1::ASN1Integer();
    v->SetInt(value);
    v->SetTag(tag);
    return v;
}

int32_t IntOf(IQmkInterface* member) {
    Ref<IASN1Integer> i;
    // A member that refuses the interface gives -999, while one that accepts it but leaves the
    // output untouched gives -998, so a failed comparison shows which step went wrong.
    if (i.Query(member, QMK_IID_IASN1Integer) != QMK_OK) return -999;
    int32_t v = -998;
    i->GetInt(&v);
    return v;
}

bool HaveOpenSsl() {
    return RunCommand("openssl version >/dev/null 2>&1") == 0;
}

std::string OpenSslDer(const std::string& dir, const std::string& genstr) {
    const std::string file = dir + "/value.der";
    const std::string command =
        "openssl asn1parse -genstr '" + genstr + "' -out '" + file + "' -noout 2>&1";
    std::string output;
    if (RunCommand(command, &output) != 0) {
        ADD_FAILURE() << "openssl failed for " << genstr << ": " << output;
        return "";
    }
    auto bytes = ReadFile(file);
    if (!bytes) {
        ADD_FAILURE() << "no output for " << genstr;
        return "";
    }
    return ToHex(*bytes);
}

void ExpectSameInterface(const void* iface, int32_t id) {
    Ref<IQmkInterface> same;
    EXPECT_EQ(CallSlot<uint32_t>(iface, 2, id, static_cast<void**>(same.Out())), QMK_OK)
        << "id " << id;
    // Compares addresses, so a pointer to another base of the same object fails the check too.
    EXPECT_EQ(static_cast<const void*>(same.Get()), iface) << "id " << id;
}

void ExpectNoInterfaces(const void* iface, std::initializer_list<int32_t> ids, uint32_t code) {
    for (int32_t id : ids) {
        // Starts out non-null, so a call that refuses the id but leaves the out pointer alone
        // fails the null check below.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(CallSlot<uint32_t>(iface, 2, id, &none), code) << "id " << id;
        EXPECT_EQ(none, nullptr) << "id " << id;
    }
}

void ExpectFactory(const void* type, QmkCreateFunction create) {
    QmkCreateFunction f = nullptr;
    // The outer parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((CallSlot<uint32_t, QmkCreateFunction*>(type, 3, &f)), QMK_OK);
    EXPECT_EQ(f, create);
}

void ExpectCloneRefused(IASN1Type* type, int32_t iid, uint32_t code) {
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(type->Clone(iid, &none), code) << "iid " << iid;
    EXPECT_EQ(none, nullptr) << "iid " << iid;
}

std::vector<uint8_t> InHeader(uint8_t tag, std::vector<uint8_t> inner) {
    // Only one identifier octet is counted, so `tag` has to be a number that fits the single-octet
    // form, 0 to 30.
    std::vector<uint8_t> outer(1 + asn1::LengthFieldSize(inner.size()));
    asn1::WriteHeader(tag, asn1::kClassUniversal, true, static_cast<uint32_t>(inner.size()),
                      outer.data());
    outer.insert(outer.end(), inner.begin(), inner.end());
    return outer;
}

std::vector<uint8_t> InSequences(std::vector<uint8_t> inner, int count) {
    for (int i = 0; i < count; ++i) inner = InHeader(asn1::kTagSequence, std::move(inner));
    return inner;
}

IASN1Type* InNestedSequences(IASN1Type* member, int count) {
    for (int i = 0; i < count; ++i) {
        auto* outer = new asn1::ASN1Sequence();
        EXPECT_EQ(outer->AddMember(member, 0), QMK_OK);
        // Must come after AddMember: the SEQUENCE needs its own reference before this one goes, or
        // the member could be destroyed while being added. With a count of 0 the caller simply
        // gets `member` back.
        member->Release();
        member = static_cast<IASN1TypeEx*>(outer);
    }
    return member;
}

}  // namespace qmk::test

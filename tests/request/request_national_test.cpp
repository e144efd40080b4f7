// The national certification request with DSTU 4145 keys of the national
// test provider: signing with and without the provider's own key (and the
// key-pair check before the latter), verification and its retry with the
// built-in S-box, signing outside the library, the DKE state, the typed
// attributes and the interface table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/buffers.h"
#include "frame/class_table.h"
#include "frame/root.h"
#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "national/certs/cert_request.h"
#include "national/certs/certificate.h"
#include "national/certs/key_id.h"
#include "national/cms/small_values.h"
#include "national/params/dstu4145_params.h"
#include "national/params/sbox.h"
#include "providers/national_provider.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

namespace slot = testing::uacsp_slot;
using Bytes = std::vector<uint8_t>;

// Requests are signed and verified through a test provider that records its calls and can be told
// to fail one of them, so the tests check which provider slots ran, in what order and with which
// buffers, besides the result codes. The fixture sets up curve parameters, a key pair and an
// unsigned request with subject and key. A test then signs in the way it needs. Recording is
// switched on just around the call under test, and table-driven tests clear the log and injected
// failures between rows because they reuse one request. Other tests work on the encoded bytes, the
// attribute list and the interface tables.
constexpr uint32_t kCurveIndex = 6;
constexpr char kDefaultDkeVector[] = "vectors/default-dke.txt";
// The one provider answer to Verify that leads to a second try. The retry test uses 33 as a
// neighbour that does not.
constexpr uint32_t kRetryResult = 32;

// The downcast is unchecked and relies on CreateInstance having made a T. The caller puts the
// result into a Ref.
template <class T>
T* New() {
    return static_cast<T*>(static_cast<IASN1TypeEx*>(asn1::CreateInstance<T>()));
}

// Encode allocates the buffer, so the bytes are copied before it is freed.
Bytes Encoded(UACertRequest* request) {
    ByteBuffer out{0, nullptr};
    EXPECT_EQ(request->Encode(&out), QMK_OK);
    Bytes der(out.data, out.data + out.length);
    frame::FreeBuffer(&out);
    return der;
}

// Each call decodes into a new object, so no state of an earlier request can hide a field lost in
// the encoding. The input keeps ownership of its bytes.
Ref<UACertRequest> Decoded(const Bytes& input) {
    Ref<UACertRequest> request(New<UACertRequest>());
    ByteBuffer in{static_cast<uint32_t>(input.size()), const_cast<uint8_t*>(input.data())};
    EXPECT_EQ(request->Decode(&in), QMK_OK);
    return request;
}

// The log keeps arguments as plain bytes, so h is copied out at its offset. Reading it through a
// cast pointer could be misaligned.
int32_t CofactorOf(const Bytes& curveRecord) {
    int32_t h = 0;
    std::memcpy(&h, curveRecord.data() + offsetof(DSTUCurveRecord, h), sizeof h);
    return h;
}

// A key identifier value of one byte repeated.
Ref<IUAPublicKeyID> KeyIdOf(uint8_t fill) {
    Ref<IUAPublicKeyID> id;
    EXPECT_EQ(id.Create(asn1::FactoryOf<UAPublicKeyID>(), QMK_IID_IUAPublicKeyID), QMK_OK);
    // A key identifier is 32 bytes here. The fill value alone tells two identifiers apart in the
    // tests.
    uint8_t bytes[32];
    std::memset(bytes, fill, sizeof bytes);
    EXPECT_EQ(id->SetKeyID(bytes), QMK_OK);
    return id;
}

// live_ is declared first, so it is built before the other members and destroyed after them. The
// curve, point and S-box stay available as plain records for tests that call the provider
// directly.
class NationalRequest : public ::testing::Test {
protected:
    void SetUp() override {
        // This must come before the request is made: without a provider its creation fails with
        // QMK_E_ABSENT.
        frame::Module().national = provider_.Csp();
        params_ = Ref<IUADSTU4145Params>(New<UADSTU4145Params>());
        ASSERT_EQ(params_->SetNamedCurve(1, kCurveIndex, nullptr), QMK_OK);
        // Besides the curve and base point this fills sbox_, although the parameters were named
        // without an S-box.
        ASSERT_EQ(params_->GetCurve(&curve_, &point_, sbox_), QMK_OK);
        ASSERT_EQ(provider_.GenerateKeyPair(&curve_, &point_, privateKey_, key_), 0u);
        request_ = Ref<UACertRequest>(New<UACertRequest>());
        ASSERT_TRUE(request_);
        ASSERT_EQ(request_->SetSubjectText(u"O=QMK Test;CN=National Host"), QMK_OK);
        ASSERT_EQ(request_->SetDSTUPublicKey(key_, curve_.m, params_.Get()), QMK_OK);
    }
    void TearDown() override {
        // Objects go first and the provider pointer last, because provider_ is destroyed right
        // after this and the global must not outlive it.
        request_.Reset();
        params_.Reset();
        frame::Module().national = nullptr;
    }

    // The request signed with the provider's own key (useKey 0).
    void SignWithProviderKey() {
        // The provider must hold the key before Sign runs, since with useKey 0 the caller passes
        // none.
        provider_.SetOwnKey(privateKey_);
        ASSERT_EQ(request_->Sign(nullptr, 0, params_.Get()), QMK_OK);
    }

    test::LiveObjectGuard live_;
    testing::NationalProvider provider_;
    Ref<IUADSTU4145Params> params_;
    Ref<UACertRequest> request_;
    DSTUCurveRecord curve_{};
    DSTUPointRecord point_{};
    uint8_t sbox_[QMK_GOST_SBOX_BYTES] = {};
    uint8_t key_[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t privateKey_[QMK_DSTU_FIELD_BYTES] = {};
};

TEST_F(NationalRequest, SignedWithAndWithoutTheProvidersKeyVerifiesAndOneChangedByteDoesNot) {
    const struct {
        const char* name;
        bool providerKey;
        // Used both as a condition and as the number of key-pair checks expected before the
        // signature.
        size_t keyPairChecks;
    } rows[] = {
        {"caller's key (useKey 1)", false, 0},
        {"provider's own key (useKey 0)", true, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        provider_.Log().Clear();
        // The recording spans just the Sign call, so the encodings and verifications further down
        // do not enter the sequence.
        provider_.Log().SetRecording(true);
        if (row.providerKey) {
            SignWithProviderKey();
        } else {
            ASSERT_EQ(request_->Sign(privateKey_, 1, params_.Get()), QMK_OK);
        }
        provider_.Log().SetRecording(false);
        std::vector<int> order;
        // Sign also uses other slots, such as hashing. They are filtered out so that only the
        // order of these two is compared.
        for (int s : provider_.Log().SlotSequence()) {
            if (s == slot::kCheckKeyPair || s == slot::kSign) order.push_back(s);
        }
        // The fill constructor repeats the check slot keyPairChecks times: 0 gives { sign }, and 1
        // gives { check, sign }.
        std::vector<int> expected(row.keyPairChecks, slot::kCheckKeyPair);
        expected.push_back(slot::kSign);
        EXPECT_EQ(order, expected) << "the key pair is checked before the provider signs";
        if (row.keyPairChecks != 0) {
            const auto* check = provider_.Log().LastCallOf(slot::kCheckKeyPair);
            ASSERT_NE(check, nullptr);
            EXPECT_TRUE(check->buffers[2].empty()) << "the provider's own private key";
            EXPECT_EQ(check->buffers[3], Bytes(key_, key_ + sizeof key_))
                << "against the request's key";
        }

        int32_t kind = 0;
        ASSERT_EQ(request_->GetSignatureAlgorithmKind(&kind), QMK_OK);
        EXPECT_EQ(kind, QMK_KIND_DSTU4145);
        const Bytes der = Encoded(request_.Get());
        Ref<UACertRequest> back = Decoded(der);
        // Encoding what was decoded must give the same bytes, or a signature over the original
        // would no longer match.
        EXPECT_EQ(Encoded(back.Get()), der);
        EXPECT_EQ(back->Verify(key_, 0, params_.Get()), QMK_OK);
        Bytes changed = der;
        const std::string cn = "National Host";
        // The changed letter goes from N (0x4E) to O (0x4F). Lengths and tags stay as they are, so
        // the request still decodes and it is the signature that fails.
        auto at = std::search(changed.begin(), changed.end(), cn.begin(), cn.end());
        ASSERT_NE(at, changed.end());
        *at ^= 0x01;  // a character of the subject
        EXPECT_EQ(Decoded(changed)->Verify(key_, 0, params_.Get()), QMK_E_PROVIDER);
    }
}

// With the provider's own key, Sign first asks whether that key belongs to the request. The answer
// does not stop it. It can only change the curve record passed on to the signature.
TEST_F(NationalRequest, KeyPairCheckMarksTheCurveWhenOnlyTheOtherByteOrderMatches) {
    const struct {
        const char* name;
        uint32_t firstCheck;   // injected result of CheckKeyPair, 0 for none
        uint32_t secondCheck;  // injected result of CheckKeyPairAlt, 0 for a pass
        size_t alternativeCalls;
        int32_t cofactor;  // h in the curve record Sign gets; 0: as GetCurve gives it
    } rows[] = {
        {"key pair matches", 0, 0, 0, 0},
        {"only the other byte order matches", 1, 0, 1, -5},
        {"neither matches", 1, 1, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        provider_.Log().Clear();
        provider_.Log().ClearFailures();
        // The injected result applies to the first call of the slot. Without an injection the
        // check runs for real and matches, since the own key is the request's.
        if (row.firstCheck != 0) provider_.Log().FailCall(slot::kCheckKeyPair, 1, row.firstCheck);
        // Injected in every row, 0 included: the real answer for this key in the other byte order
        // is not what the row is about.
        provider_.Log().FailCall(slot::kCheckKeyPairAlt, 1, row.secondCheck);
        provider_.SetOwnKey(privateKey_);
        provider_.Log().SetRecording(true);
        // The result is not checked, because the rows are about the calls made on the way.
        request_->Sign(nullptr, 0, params_.Get());
        provider_.Log().SetRecording(false);
        // The second check is asked only after the first one fails, so the first row expects no
        // call.
        EXPECT_EQ(provider_.Log().CallsOf(slot::kCheckKeyPairAlt).size(), row.alternativeCalls);
        const auto* sign = provider_.Log().LastCallOf(slot::kSign);
        ASSERT_NE(sign, nullptr) << "the checks never stop the signing";
        // Buffer 1 of the Sign call is the curve record. A cofactor of -5 there is the mark for
        // the other byte order. If both checks fail, the record goes out unchanged.
        EXPECT_EQ(CofactorOf(sign->buffers[1]), row.cofactor != 0 ? row.cofactor : curve_.h);
    }
}

// Parameters that carry a provider key context: the check and the
// signature take the context forms, with that context.
TEST_F(NationalRequest, KeyPairCheckGoesThroughTheParametersContext) {
    const CSPContext context{{0, 7, 0}};
    Ref<IUACSPCtxHolder> holder;
    // The context is reached through a second interface of the same parameters object, so what is
    // set here is seen by Sign through params_.
    ASSERT_EQ(holder.Query(params_.Get(), QMK_IID_IUACSPCtxHolder), QMK_OK);
    ASSERT_EQ(holder->SetContext(&context, QMK_CSP_CONTEXT_MASK_ALL), QMK_OK);
    // The key is bound to the context alone and SetOwnKey is not called, so signing has to go
    // through the context to find it.
    provider_.BindContextKey(context, privateKey_);
    provider_.Log().SetRecording(true);
    ASSERT_EQ(request_->Sign(nullptr, 0, params_.Get()), QMK_OK);
    provider_.Log().SetRecording(false);
    // Both plain slots must stay unused. A check without the context would ask about a different
    // key from the one that signs.
    EXPECT_TRUE(provider_.Log().CallsOf(slot::kCheckKeyPair).empty());
    EXPECT_TRUE(provider_.Log().CallsOf(slot::kSign).empty());
    const auto* check = provider_.Log().LastCallOf(slot::kCheckKeyPairWithContext);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->buffers[0],
              Bytes(reinterpret_cast<const uint8_t*>(&context),
                    reinterpret_cast<const uint8_t*>(&context) + sizeof context));
    ASSERT_NE(provider_.Log().LastCallOf(slot::kSignWithContext), nullptr);
    // The signature made through the context verifies with the public key of the pair, so the
    // context's key was really used.
    EXPECT_EQ(request_->Verify(key_, 0, params_.Get()), QMK_OK);
}

// One signed request serves all rows, and just the first answer of the provider and the parameters
// differ.
TEST_F(NationalRequest, RefusedVerificationIsRetriedWithTheBuiltInSBoxOnlyWithoutADKE) {
    ASSERT_EQ(request_->Sign(privateKey_, 1, params_.Get()), QMK_OK);
    Ref<IUADSTU4145Params> withDke(New<UADSTU4145Params>());
    // The same curve and the same S-box as before, but now given explicitly. What blocks the retry
    // is that the parameters carry one, not which one it is.
    ASSERT_EQ(withDke->SetNamedCurve(1, kCurveIndex, sbox_), QMK_OK);
    const struct {
        const char* name;
        IUADSTU4145Params* params;
        uint32_t firstAnswer;
        uint32_t code;
        size_t verifyCalls;
        int32_t builtIn;
    } rows[] = {
        {"refused with 32, no DKE: retried", params_.Get(), kRetryResult, QMK_OK, 2, 1},
        {"refused with 32, a DKE: not retried", withDke.Get(), kRetryResult, QMK_E_PROVIDER, 1,
         0},
        {"refused otherwise: not retried", params_.Get(), 33, QMK_E_PROVIDER, 1, 0},
        {"accepted at once", params_.Get(), 0, QMK_OK, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        provider_.Log().Clear();
        provider_.Log().ClearFailures();
        // This fails the first Verify call alone, so a retry gets the provider's real answer and
        // can succeed.
        if (row.firstAnswer != 0) provider_.Log().FailCall(slot::kVerify, 1, row.firstAnswer);
        provider_.Log().SetRecording(true);
        EXPECT_EQ(request_->Verify(key_, 0, row.params), row.code);
        provider_.Log().SetRecording(false);
        EXPECT_EQ(provider_.Log().CallsOf(slot::kVerify).size(), row.verifyCalls);
        int32_t builtIn = -1;
        uint8_t sbox[QMK_GOST_SBOX_BYTES];
        ASSERT_EQ(request_->GetDKE(&builtIn, sbox), QMK_OK);
        // The first row leaves the flag at 1 and the next expects 0, so each Verify has to set it
        // afresh.
        EXPECT_EQ(builtIn, row.builtIn);
        if (row.verifyCalls == 2) {
            // The S-box goes into the hash, not into the signature check, so a retry has to hash
            // the request again. Buffer 1 of a hash call is the S-box used.
            const auto hashes = provider_.Log().CallsOf(slot::kHash);
            ASSERT_EQ(hashes.size(), 2u);
            EXPECT_EQ(hashes[1]->buffers[1], Bytes(BuiltInSBox(), BuiltInSBox() + 64))
                << "the second hash is made with the built-in S-box";
            EXPECT_EQ(Bytes(sbox, sbox + sizeof sbox), Bytes(BuiltInSBox(), BuiltInSBox() + 64));
        }
    }
}

TEST_F(NationalRequest, BuiltInSBoxIsThePublishedDefaultAndTheProvidersTable) {
    QMK_REQUIRE_SHARED(kDefaultDkeVector);
    const auto file = test::ReadFile(test::SharedPath(kDefaultDkeVector));
    std::string hex;
    std::string text(file->begin(), file->end());
    size_t at = 0;
    // Splits the text by hand and joins the hex of the non-comment lines. A last line without a
    // newline is taken up to the end of the text, and setting at to text.size() ends the loop.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line[0] != '#') hex += line;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    Bytes dke = test::FromHex(hex);
    ASSERT_EQ(dke.size(), 64u) << hex;
    // The conversion works in place, so from here on dke holds the in-memory form and no longer
    // the published one.
    DKEToSBox(dke.data());
    EXPECT_EQ(dke, Bytes(BuiltInSBox(), BuiltInSBox() + 64));

    uint8_t provided[QMK_GOST_SBOX_BYTES];
    // This provider call reports success with a nonzero value, unlike key generation and signing,
    // where 0 is success.
    ASSERT_NE(provider_.GetDefaultSBox(0, provided), 0);
    EXPECT_EQ(Bytes(provided, provided + 64), dke);
}

TEST_F(NationalRequest, NewRequestHoldsTheProvidersDefaultSBoxAndNeedsTheProvider) {
    int32_t builtIn = -1;
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    ASSERT_EQ(request_->GetDKE(&builtIn, sbox), QMK_OK);
    EXPECT_EQ(builtIn, 0);
    uint8_t provided[QMK_GOST_SBOX_BYTES];
    ASSERT_NE(provider_.GetDefaultSBox(0, provided), 0);
    EXPECT_EQ(Bytes(sbox, sbox + 64), Bytes(provided, provided + 64));

    void* out = nullptr;
    // Since 0 means failure for this slot, injecting 0 makes the first call fail. The failure is
    // set on the provider's second interface.
    provider_.Log().FailCall(testing::uacsp_slot::kGetDefaultSBox, 1, 0,
                             testing::ProviderInterface::kSecond);
    // The default S-box is fetched while the object is being created, so a provider failure shows
    // up here and no half-made object is handed out.
    EXPECT_EQ(frame::CreateObject(QMK_CLSID_UACertRequest, QMK_IID_IUACertRequest, &out),
              QMK_E_PROVIDER);
    EXPECT_EQ(out, nullptr);
    frame::Module().national = nullptr;
    EXPECT_EQ(frame::CreateObject(QMK_CLSID_UACertRequest, QMK_IID_IUACertRequest, &out),
              QMK_E_ABSENT);
    // Put back so that TearDown releases request_ with its provider in place, as in the other
    // tests.
    frame::Module().national = provider_.Csp();
}

TEST_F(NationalRequest, SignedOutsideTheLibraryVerifies) {
    uint8_t hash[QMK_GOST_HASH_BYTES];
    // The request hands out the hash of its info, so another signer needs no knowledge of the
    // encoding. The S-box must be the one that Verify will use, or the hashes differ.
    ASSERT_EQ(request_->HashToBeSigned(kDSTUSignPolynomial, sbox_, hash), QMK_OK);
    uint8_t signature[QMK_DSTU_SIGNATURE_BYTES] = {};
    // Sign takes a pointer to a mutable point record, so it works on a copy and point_ stays as
    // set up.
    DSTUPointRecord point = point_;
    ASSERT_EQ(provider_.Sign(hash, &curve_, &point, privateKey_, signature), 0u);
    // A signature is two numbers of equal size, each rounded up to whole bytes from L bits. An L
    // of 163 would give (163 + 7) / 8 = 21 bytes each and 42 in all.
    const int32_t length = 2 * static_cast<int32_t>((point.L + 7) / 8);
    ASSERT_EQ(request_->SetSignatureValue(length, signature), QMK_OK);
    EXPECT_EQ(request_->Verify(key_, 0, params_.Get()), QMK_OK);

    // A length beyond the 152-byte buffer changes nothing.
    const Bytes before = Encoded(request_.Get());
    // One byte more than the limit, so the length 153 passed below is backed by real memory and
    // the refusal is about the limit.
    uint8_t longer[QMK_DSTU_SIGNATURE_BYTES + 1] = {};
    EXPECT_EQ(request_->SetSignatureValue(153, longer), QMK_E_INVALIDARG);
    // The length is signed, so a check of the upper bound alone would let -1 through.
    EXPECT_EQ(request_->SetSignatureValue(-1, longer), QMK_E_INVALIDARG);
    EXPECT_EQ(Encoded(request_.Get()), before);
    EXPECT_EQ(request_->Verify(key_, 0, params_.Get()), QMK_OK);
}

// Decode reads DER, PEM under either request label and bare Base64, and
// each form reads back the same request; GetPEM and GetBase64 write them.
TEST_F(NationalRequest, ReadsEveryTextFormItWritesAndTheOtherLabel) {
    ASSERT_EQ(request_->Sign(privateKey_, 1, params_.Get()), QMK_OK);
    const Bytes der = Encoded(request_.Get());
    // Takes the getter as a member pointer, so both text forms share the copying and freeing. The
    // string is built from the length, not from a terminator.
    auto text = [](uint32_t (UACertRequest::*get)(ByteBuffer*), UACertRequest* request) {
        ByteBuffer out{0, nullptr};
        EXPECT_EQ((request->*get)(&out), QMK_OK);
        std::string written(reinterpret_cast<char*>(out.data), out.length);
        frame::FreeBuffer(&out);
        return written;
    };
    const std::string pem = text(&UACertRequest::GetPEM, request_.Get());
    const std::string base64 = text(&UACertRequest::GetBase64, request_.Get());
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test.
    ASSERT_EQ(pem.rfind("-----BEGIN CERTIFICATE REQUEST-----\n", 0), 0u) << pem;
    EXPECT_NE(pem.find("\n-----END CERTIFICATE REQUEST-----\n"), std::string::npos) << pem;
    EXPECT_EQ(base64.find('\n'), std::string::npos) << "one line";
    // The edge word is part of the search because the new label may contain the old one. After the
    // first replacement a search for the bare label would find "NEW CERTIFICATE REQUEST" again and
    // miss the END line.
    auto relabel = [&pem](const std::string& label) {
        std::string out = pem;
        for (const char* edge : {"BEGIN ", "END "}) {
            const size_t at = out.find(std::string(edge) + "CERTIFICATE REQUEST");
            out.replace(at + std::strlen(edge), std::strlen("CERTIFICATE REQUEST"), label);
        }
        return out;
    };
    const struct {
        const char* name;
        // DER contains zero bytes, so that row's string is built from iterators. A C string would
        // stop at the first zero.
        std::string input;
        uint32_t code;
    } rows[] = {
        {"DER", std::string(der.begin(), der.end()), QMK_OK},
        {"PEM", pem, QMK_OK},
        {"PEM, NEW CERTIFICATE REQUEST", relabel("NEW CERTIFICATE REQUEST"), QMK_OK},
        {"bare Base64", base64, QMK_OK},
        {"PEM of another label", relabel("CERTIFICATE"), QMK_E_ENCODING},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Ref<UACertRequest> read(New<UACertRequest>());
        ByteBuffer in{static_cast<uint32_t>(row.input.size()),
                      reinterpret_cast<uint8_t*>(const_cast<char*>(row.input.data()))};
        // In the last row the Base64 body is still a good request. The label alone makes Decode
        // refuse it.
        ASSERT_EQ(read->Decode(&in), row.code);
        if (row.code == QMK_OK) {
            EXPECT_EQ(Encoded(read.Get()), der);
        }
    }
}

TEST_F(NationalRequest, AnswersItsInterfaceIdsOnly) {
    const struct {
        int32_t iid;
        // Whether the answer must be the same pointer as the request's main interface. The
        // standard views are separate bases, so for them only the code is checked.
        bool requestInterface;
        uint32_t code;
    } rows[] = {
        {QMK_IID_IQmkInterface, true, QMK_OK},
        {QMK_IID_IUACertRequest, true, QMK_OK},
        {QMK_IID_IUACertRequestEx, true, QMK_OK},
        {QMK_IID_IUACertRequestSignable, true, QMK_OK},
        {QMK_IID_IUACertRequestEC, true, QMK_OK},
        {QMK_IID_IPKCS10CertRequest, false, QMK_OK},
        {QMK_IID_IASN1Type, false, QMK_OK},
        {QMK_IID_IUASignedType, false, QMK_E_NOINTERFACE},
        {QMK_IID_IUAType, false, QMK_E_NOINTERFACE},
        {QMK_IID_IUACertificate, false, QMK_E_NOINTERFACE},
    };
    IUACertRequestEC* self = request_.Get();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.iid);
        // A non-null start value, so that a refused query is seen to clear the output and not just
        // to leave it alone.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(request_->QueryInterface(row.iid, &out), row.code);
        if (row.code != QMK_OK) {
            EXPECT_EQ(out, nullptr);
            continue;
        }
        if (row.requestInterface) {
            EXPECT_EQ(out, static_cast<void*>(self));
        }
        // A successful query adds a reference. Without this release the request would outlive the
        // test.
        static_cast<IQmkInterface*>(out)->Release();
    }
}

// Slots called by number, as a host built from the published table calls
// them: the interface's first, middle and last slots.
TEST_F(NationalRequest, SlotsSitAtTheirPublishedPlaces) {
    // The cast to this very interface matters, because slots are counted in its table and another
    // base of the object has a different one.
    const void* iface = static_cast<IUACertRequestEC*>(request_.Get());
    int32_t count = -1;
    EXPECT_EQ(test::CallSlot<uint32_t>(iface, 24, &count), QMK_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(test::CallSlot<uint32_t>(iface, 8), QMK_OK);
    EXPECT_EQ(test::CallSlot<uint32_t>(iface, 11), QMK_OK);
    IQmkInterface* out = nullptr;
    EXPECT_EQ(test::CallSlot<uint32_t>(iface, 46, &out), QMK_E_INVALIDARG) << "code 0x1102";
    EXPECT_EQ(test::CallSlot<uint32_t>(iface, 76, &out), QMK_E_INVALIDARG) << "code 0x1101";
    int32_t has = -1;
    EXPECT_EQ(test::CallSlot<uint32_t>(iface, 99, &has), QMK_OK);
    EXPECT_EQ(has, 0);
    uint8_t longer[QMK_DSTU_SIGNATURE_BYTES + 1] = {};
    // The same bounds as for SetSignatureValue: 153 is one above the limit, and the buffer really
    // has that many bytes.
    EXPECT_EQ(test::CallSlot<uint32_t>(iface, 101, 153, longer), QMK_E_INVALIDARG);
    int32_t builtIn = -1;
    uint8_t sbox[QMK_GOST_SBOX_BYTES];
    EXPECT_EQ(test::CallSlot<uint32_t>(iface, 95, &builtIn, sbox), QMK_OK);
    EXPECT_EQ(builtIn, 0);
    uint8_t point[QMK_EC_POINT_BYTES];
    ECCurveRecord curve{};
    EXPECT_EQ(test::CallSlot<uint32_t>(iface, 102, point, &curve), QMK_E_ENCODING)
        << "a DSTU 4145 key is not an EC key";
    // Ties method names to slot numbers. Inserting or moving a virtual method shifts those after
    // it and breaks callers that go by number.
    EXPECT_EQ(test::SlotOf(&IUACertRequestEC::VerifyECDSA), 105u);
    EXPECT_EQ(test::SlotOf(&IPKCS10CertRequest::GetAttributes), 30u);
    EXPECT_EQ(test::SlotOf(&IUACertRequest::GetExtensionRequest), 94u);
}

// The IPKCS10CertRequest view reaches the same fields.
TEST_F(NationalRequest, StandardViewReachesTheSameFields) {
    // The attribute is part of the signed info, so it is set before Sign.
    ASSERT_EQ(request_->SetKeyIDAttribute(KeyIdOf(0x11).Get()), QMK_OK);
    ASSERT_EQ(request_->Sign(privateKey_, 1, params_.Get()), QMK_OK);
    void* out = nullptr;
    ASSERT_EQ(request_->QueryInterface(QMK_IID_IPKCS10CertRequest, &out), QMK_OK);
    // The Ref takes over the reference that the query added, so there is no separate Release.
    Ref<IPKCS10CertRequest> view(static_cast<IPKCS10CertRequest*>(out));
    int32_t count = 0;
    EXPECT_EQ(test::CallSlot<uint32_t>(view.Get(), 15, &count), QMK_OK);
    EXPECT_EQ(count, 1);
    uint32_t length = 0;
    // Asks for the size first, with a typed null because the argument types shape the call through
    // the slot. The second call fills the buffer.
    ASSERT_EQ(test::CallSlot<uint32_t>(view.Get(), 23, static_cast<uint8_t*>(nullptr), &length),
              QMK_OK);
    Bytes info(length);
    ASSERT_EQ(test::CallSlot<uint32_t>(view.Get(), 23, info.data(), &length), QMK_OK);
    const Bytes der = Encoded(request_.Get());
    EXPECT_NE(std::search(der.begin(), der.end(), info.begin(), info.end()), der.end())
        << "the request info stands inside the request";
    void* attributes = nullptr;
    // Slot 30 is GetAttributes, as pinned in the test above. It gives the attributes as one
    // collection with a count of its own.
    ASSERT_EQ(test::CallSlot<uint32_t>(view.Get(), 30, &attributes), QMK_OK);
    Ref<IX509Attributes> set(static_cast<IX509Attributes*>(attributes));
    ASSERT_EQ(set->GetCount(&count), QMK_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(NationalRequest, DSTUKeyIsBoundByTheWholeContentUnlikeTheCertificate) {
    // A 75-byte key wrapped in an OCTET STRING: 77 bytes of content.
    uint8_t key[QMK_DSTU_FIELD_BYTES] = {};
    // Runs from 1 to 75, so there are no zero bytes that a reader could take for padding.
    for (size_t i = 0; i < 75; ++i) key[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(request_->SetDSTUPublicKey(key, 75 * 8, params_.Get()), QMK_OK);
    uint8_t read[QMK_DSTU_FIELD_BYTES];
    int32_t bits = 0;
    IUADSTU4145Params* params = nullptr;
    // Setting the key succeeded and only reading it fails, as the length is tested on the content
    // with its two header bytes. No parameters are handed out, so there is nothing to release.
    EXPECT_EQ(request_->GetDSTUPublicKey(read, &bits, &params), QMK_E_ENCODING);
    EXPECT_EQ(params, nullptr);

    Ref<UACertificate> cert(New<UACertificate>());
    ASSERT_EQ(cert->SetDSTUPublicKey(key, 75 * 8, params_.Get()), QMK_OK);
    // The certificate accepts the same key and reports 600 bits, the length without the wrapping.
    ASSERT_EQ(cert->GetDSTUPublicKey(read, &bits, &params), QMK_OK);
    params->Release();
    EXPECT_EQ(bits, 75 * 8);

    // The request's own key reads back with its parameters.
    ASSERT_EQ(request_->SetDSTUPublicKey(key_, curve_.m, params_.Get()), QMK_OK);
    ASSERT_EQ(request_->GetDSTUPublicKey(read, &bits, &params), QMK_OK);
    params->Release();
    // read still holds the certificate's 75 bytes. Comparing the full arrays therefore shows that
    // the getter writes the whole buffer, including the zeros behind a shorter key.
    EXPECT_EQ(Bytes(read, read + sizeof read), Bytes(key_, key_ + sizeof key_));
}

TEST_F(NationalRequest, KeyIdentifierAttributeIsHeldOnceWithOneValue) {
    EXPECT_EQ(request_->RemoveKeyIDAttribute(), QMK_E_ABSENT);
    ASSERT_EQ(request_->SetKeyIDAttribute(KeyIdOf(0x11).Get()), QMK_OK);
    // Setting again replaces the value. Adding a second attribute or a second value would make the
    // counts below 2.
    ASSERT_EQ(request_->SetKeyIDAttribute(KeyIdOf(0x22).Get()), QMK_OK);
    int32_t count = 0;
    ASSERT_EQ(request_->GetAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 1) << "set again, the value is replaced";
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(request_->GetAttribute(0, attribute.Out()), QMK_OK);
    int32_t values = 0;
    ASSERT_EQ(attribute->GetValueCount(&values), QMK_OK);
    EXPECT_EQ(values, 1);
    Ref<IQmkInterface> value;
    ASSERT_EQ(request_->GetKeyIDAttribute(value.Out()), QMK_OK);
    Ref<IUAPublicKeyID> id;
    ASSERT_EQ(id.Query(value.Get(), QMK_IID_IUAPublicKeyID), QMK_OK);
    uint8_t bytes[32];
    ASSERT_EQ(id->GetKeyID(bytes), QMK_OK);
    EXPECT_EQ(bytes[0], 0x22);

    // A second attribute of the same type: all three slots give 259.
    Ref<IUAAttribute> second;
    ASSERT_EQ(CreateAttributeByCode(QMK_ATTR_KEY_ID, second.Out()), QMK_OK);
    ASSERT_EQ(second->AddValue(KeyIdOf(0x33).Get()), QMK_OK);
    // AddAttribute accepts a type that is already there, which is how the duplicate arises. The
    // typed slots then refuse to choose between the two.
    ASSERT_EQ(request_->AddAttribute(second.Get()), QMK_OK);
    EXPECT_EQ(request_->GetKeyIDAttribute(value.Out()), QMK_E_ENCODING);
    EXPECT_EQ(request_->SetKeyIDAttribute(KeyIdOf(0x44).Get()), QMK_E_ENCODING);
    EXPECT_EQ(request_->RemoveKeyIDAttribute(), QMK_E_ENCODING);
    int32_t index = -1;
    // The middle argument is the occurrence, counted from 0: 1 finds the second attribute, at
    // index 1, and 2 finds none.
    ASSERT_EQ(request_->FindAttributeByCode(QMK_ATTR_KEY_ID, 1, &index), QMK_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(request_->FindAttributeByCode(QMK_ATTR_KEY_ID, 2, &index), QMK_E_ABSENT);
    EXPECT_EQ(request_->AddAttribute(KeyIdOf(0x55).Get()), QMK_E_NOINTERFACE)
        << "not an attribute";
    Ref<IUAAttribute> outside;
    // Two attributes are held, so 2 is the first index outside. The index is signed, and -1 is
    // refused as well.
    EXPECT_EQ(request_->GetAttribute(2, outside.Out()), QMK_E_INVALIDARG);
    EXPECT_EQ(request_->GetAttribute(-1, outside.Out()), QMK_E_INVALIDARG);
    EXPECT_EQ(request_->RemoveAttribute(2), QMK_E_INVALIDARG);
    // Clears the list even with the duplicate in it, where RemoveKeyIDAttribute refused.
    ASSERT_EQ(request_->RemoveAllAttributes(), QMK_OK);
    ASSERT_EQ(request_->GetAttributeCount(&count), QMK_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(NationalRequest, IssuerAndSerialAttributeReadsByItsOwnCode) {
    Ref<IUAIssuerAndSerial> ias;
    ASSERT_EQ(ias.Create(asn1::FactoryOf<UAIssuerAndSerial>(), QMK_IID_IUAIssuerAndSerial),
              QMK_OK);
    uint8_t serial[QMK_SERIAL_BYTES] = {};
    // A marker in the last byte of the serial, to recognise the value when it is read back.
    serial[19] = 0x2A;
    ASSERT_EQ(ias->SetIssuerText(u"O=QMK Test;CN=CA"), QMK_OK);
    ASSERT_EQ(ias->SetSerial(serial), QMK_OK);
    Ref<IUAAttribute> attribute;
    // There is no typed setter in this test, so the attribute is made by code, given its value and
    // added by hand. The typed getter must then find it.
    ASSERT_EQ(CreateAttributeByCode(QMK_ATTR_ISSUER_AND_SERIAL, attribute.Out()), QMK_OK);
    ASSERT_EQ(attribute->AddValue(ias.Get()), QMK_OK);
    ASSERT_EQ(request_->AddAttribute(attribute.Get()), QMK_OK);

    Ref<IQmkInterface> value;
    ASSERT_EQ(request_->GetIssuerAndSerialAttribute(value.Out()), QMK_OK);
    Ref<IUAIssuerAndSerial> back;
    ASSERT_EQ(back.Query(value.Get(), QMK_IID_IUAIssuerAndSerial), QMK_OK);
    uint8_t read[QMK_SERIAL_BYTES] = {};
    ASSERT_EQ(back->GetSerial(read), QMK_OK);
    EXPECT_EQ(read[19], 0x2A);

    // Its type OID leads to the key identifier row: that row's class is tried.
    Ref<IUAAttribute> byOid;
    // The lookup goes by type OID, so it finds the attribute although it was created under a
    // different code.
    ASSERT_EQ(request_->GetAttributeByCode(QMK_ATTR_KEY_ID_7, 0, byOid.Out()), QMK_OK);
    void* typed = nullptr;
    // The stored value is an issuer and serial, so reading it as the other row's class fails and
    // the output stays null.
    EXPECT_NE(byOid->GetValueAt(0, &typed), QMK_OK) << "not a UAPublicKeyID";
    EXPECT_EQ(typed, nullptr);
}

}  // namespace
}  // namespace qmk::national

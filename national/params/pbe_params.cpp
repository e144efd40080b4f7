/*
 * Translates between flat caller arguments (salt, count, IV, S-box) and the nested algorithm
 * identifiers of PBES2. A reader fetches both algorithms, checks the cipher's identifier, decodes
 * the cipher parameters and then lets ReadDerivation go through UAPBKDF2Params::Get for the rest.
 * A writer fills the cipher parameters first and passes them to Store, which builds the derivation
 * beside them and sets the pair. The first failing status ends a call, so a reader that fails late
 * may already have filled some of the caller's buffers.
 */
#include "national/params/pbe_params.h"

#include <cstring>

#include "national/params/algorithm_id.h"
#include "national/params/cipher_params.h"
#include "national/params/gost28147_params.h"
#include "structures/oids.h"

namespace qmk::national {

namespace {

// A negative length is as far outside the bounds as a long one.
uint32_t LengthOf(int32_t length) {
    // A plain cast would turn -1 into 4294967295; here -1 and -500 both become kMaxSaltBytes + 1.
    return length < 0 ? structures::kMaxSaltBytes + 1 : static_cast<uint32_t>(length);
}

// The parameters of `algorithm` decoded into a new object of class T, as
// interface I (`iid`).
template <class T, class I>
uint32_t ParametersAs(IX509Algorithm* algorithm, int32_t iid, Ref<I>* out) {
    // The factory fixes the class that is decoded and `iid` the interface returned. Nothing here
    // checks that `iid` belongs to I, so callers must pass the two as a pair.
    return algorithm->GetParametersAs(asn1::FactoryOf<T>(), 0, iid, out->Out());
}

}  // namespace

// ---- UAPBKDF2Params ----

uint32_t UAPBKDF2Params::Get(uint8_t* salt, int32_t* saltLength, int32_t* iterations,
                             int32_t* keyLength) {
    // The counts land in locals first, so the caller's integers stay unchanged when the read or
    // the PRF check fails. The salt goes straight into the caller's buffer.
    uint32_t length = 0;
    int32_t count = 0;
    int32_t bits = 0;
    Ref<IX509Algorithm> prf;
    uint32_t rc = GetParams(salt, &length, &count, &bits, prf.Out());
    if (rc != QMK_OK) return rc;
    if (!IsAlgorithm(prf.Get(), kOidHmacGost34311) && !IsAlgorithm(prf.Get(), kOidHmacSha1Default))
        return QMK_E_ENCODING;
    // Each of these outputs may be null; ReadDerivation uses that to leave out the key length.
    if (saltLength != nullptr) *saltLength = static_cast<int32_t>(length);
    if (iterations != nullptr) *iterations = count;
    if (keyLength != nullptr) *keyLength = bits;
    return QMK_OK;
}

uint32_t UAPBKDF2Params::SetGOST(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                                 int32_t keyLength) {
    Ref<IX509Algorithm> prf;
    // SetParams takes the finished PRF, so a failure to make it leaves the held parameters as they
    // were.
    uint32_t rc = MakeAlgorithm(kOidHmacGost34311, true, &prf);
    return rc != QMK_OK ? rc
                        : SetParams(salt, LengthOf(saltLength), iterations, keyLength, prf.Get());
}

uint32_t UAPBKDF2Params::SetDefaultPrf(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                                       int32_t keyLength) {
    // The null PRF leaves the field out, which PKCS #5 defines as hmac-sha1.
    return SetParams(salt, LengthOf(saltLength), iterations, keyLength, nullptr);
}

// ---- UAPBES2Params ----

uint32_t UAPBES2Params::ReadDerivation(IX509Algorithm* kdf, uint8_t* salt, int32_t* saltLength,
                                       int32_t* iterations) {
    // The identifier decides the layout of the parameters, so it is checked before they are
    // decoded as PBKDF2.
    if (!IsAlgorithm(kdf, kOidPbkdf2)) return QMK_E_ENCODING;
    Ref<IUAPBKDF2Params> params;
    uint32_t rc = ParametersAs<UAPBKDF2Params>(kdf, QMK_IID_IUAPBKDF2Params, &params);
    return rc != QMK_OK ? rc : params->Get(salt, saltLength, iterations, nullptr);
}

uint32_t UAPBES2Params::GetGOSTParams(uint8_t* salt, int32_t* saltLength, int32_t* iterations,
                                      uint8_t* iv, uint8_t* sbox) {
    Ref<IX509Algorithm> kdf, scheme;
    uint32_t rc = GetAlgorithms(kdf.Out(), scheme.Out());
    if (rc != QMK_OK) return rc;
    // Nothing has been written to the caller's buffers yet, so a container with the other cipher
    // is turned away with them untouched.
    if (!IsAlgorithm(scheme.Get(), kOidGost28147Pbes2)) return QMK_E_ENCODING;
    Ref<IUAGOST28147Parameters> cipher;
    rc = ParametersAs<UAGOST28147Parameters>(scheme.Get(), QMK_IID_IUAGOST28147Parameters, &cipher);
    // IV and S-box are written before the derivation is looked at; they can be filled even when
    // ReadDerivation then fails.
    if (rc == QMK_OK) rc = cipher->Get(iv, sbox);
    return rc != QMK_OK ? rc : ReadDerivation(kdf.Get(), salt, saltLength, iterations);
}

uint32_t UAPBES2Params::Get3DESParams(uint8_t* salt, int32_t* saltLength, int32_t* iterations,
                                      uint8_t* iv) {
    Ref<IX509Algorithm> kdf, scheme;
    uint32_t rc = GetAlgorithms(kdf.Out(), scheme.Out());
    if (rc != QMK_OK) return rc;
    // Same order as in GetGOSTParams: the scheme is settled before its parameters are decoded.
    if (!IsAlgorithm(scheme.Get(), kOidDesEde3Cbc)) return QMK_E_ENCODING;
    Ref<IUATDESCBCParams> cipher;
    rc = ParametersAs<UATDESCBCParams>(scheme.Get(), QMK_IID_IUATDESCBCParams, &cipher);
    if (rc == QMK_OK) rc = cipher->GetIV(iv);
    return rc != QMK_OK ? rc : ReadDerivation(kdf.Get(), salt, saltLength, iterations);
}

template <class Derive>
uint32_t UAPBES2Params::Store(Derive derive, const char* scheme, IQmkInterface* parameters) {
    Ref<UAPBKDF2Params> derivation;
    uint32_t rc = structures::MakeObject(&derivation);
    // `derive` gets a reference to the new object and returns a status. The chain of rc tests also
    // keeps the later steps from using a Ref that was never filled.
    if (rc == QMK_OK) rc = derive(*derivation.Get());
    Ref<IX509Algorithm> kdf, cipher;
    if (rc == QMK_OK) rc = MakeAlgorithmWith(kOidPbkdf2, derivation->Value(), &kdf);
    // `parameters` belongs to the caller, whose Ref must stay alive until Store returns.
    if (rc == QMK_OK) rc = MakeAlgorithmWith(scheme, parameters, &cipher);
    return rc != QMK_OK ? rc : SetAlgorithms(kdf.Get(), cipher.Get());
}

uint32_t UAPBES2Params::SetGOSTParams(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                                      const uint8_t* iv, const uint8_t* sbox) {
    Ref<UAGOST28147Parameters> cipher;
    uint32_t rc = structures::MakeObject(&cipher);
    // A bad IV or S-box is reported here, before Store touches the held algorithms.
    if (rc == QMK_OK) rc = cipher->Set(iv, sbox);
    if (rc != QMK_OK) return rc;
    // Capturing by reference works because Store runs the lambda before it returns. The 0 is the
    // key length, a field that the layout in the header does not have.
    return Store(
        [&](UAPBKDF2Params& params) { return params.SetGOST(salt, saltLength, iterations, 0); },
        kOidGost28147Pbes2, cipher->Value());
}

uint32_t UAPBES2Params::Set3DESParams(const uint8_t* salt, int32_t saltLength, int32_t iterations,
                                      const uint8_t* iv) {
    Ref<UATDESCBCParams> cipher;
    uint32_t rc = structures::MakeObject(&cipher);
    if (rc == QMK_OK) rc = cipher->SetIV(iv);
    if (rc != QMK_OK) return rc;
    return Store(
        [&](UAPBKDF2Params& params) {
            // No PRF is named for this combination, unlike the GOST one.
            return params.SetDefaultPrf(salt, saltLength, iterations, 0);
        },
        kOidDesEde3Cbc, cipher->Value());
}

uint32_t UAPBES2Params::GetEncryptionSchemeOID(char* text, int32_t* length) {
    // The length is required even with a text buffer, because it is written in both uses of the
    // call.
    if (length == nullptr) return QMK_E_INVALIDARG;
    Ref<IX509Algorithm> kdf, scheme;
    uint32_t rc = GetAlgorithms(kdf.Out(), scheme.Out());
    char oid[kIdentifierTextSize];
    if (rc == QMK_OK) rc = ReadAlgorithmOID(scheme.Get(), oid);
    if (rc != QMK_OK) return rc;
    // The length excludes the terminator and is set before the buffer is considered, so a call
    // with null text can ask for it. For 1.2.840.113549.3.7 it is 18, while 19 bytes are copied.
    const size_t size = std::strlen(oid);
    *length = static_cast<int32_t>(size);
    if (text == nullptr) return QMK_OK;
    // The limit is the fixed QMK_SCHEME_OID_UNITS; the incoming *length is not read, so `text`
    // must have room for that many characters.
    if (size + 1 > QMK_SCHEME_OID_UNITS) return QMK_E_SIZE;
    std::memcpy(text, oid, size + 1);
    return QMK_OK;
}

}  // namespace qmk::national

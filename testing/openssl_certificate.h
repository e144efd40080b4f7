// Self-signed X.509 certificates made with OpenSSL, for the tests and the
// benchmarks: what a widely used encoder writes, to decode and time.
#ifndef QMK_TESTING_OPENSSL_CERTIFICATE_H
#define QMK_TESTING_OPENSSL_CERTIFICATE_H

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qmk::testing {

// One attribute of the subject name, by OpenSSL's short name.
struct NameField {
    const char* name;
    const char* value;
};

// One extension in OpenSSL's configuration syntax.
struct ExtensionText {
    int nid;
    const char* value;
};

// A self-signed v3 certificate of `key` (which it frees), signed with
// `digest`: serial 0x5F14F0, valid for a year from now, issuer and subject
// `subject` (UTF8Strings), with `extensions`. Empty when `key` is null,
// OpenSSL refuses an extension or the certificate does not encode.
inline std::vector<uint8_t> SelfSignedCertificate(EVP_PKEY* key, const EVP_MD* digest,
                                                  std::initializer_list<NameField> subject,
                                                  std::initializer_list<ExtensionText> extensions) {
    if (key == nullptr) return {};
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 0x5F14F0);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert);
    for (const NameField& field : subject) {
        X509_NAME_add_entry_by_txt(name, field.name, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(field.value), -1, -1,
                                   0);
    }
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    bool refused = false;
    for (const ExtensionText& extension : extensions) {
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        X509_EXTENSION* made = X509V3_EXT_conf_nid(nullptr, &ctx, extension.nid, extension.value);
        if (made == nullptr) {
            refused = true;
            break;
        }
        X509_add_ext(cert, made, -1);
        X509_EXTENSION_free(made);
    }
    std::vector<uint8_t> out;
    if (!refused && X509_sign(cert, key, digest) > 0) {
        unsigned char* der = nullptr;
        const int n = i2d_X509(cert, &der);
        if (n > 0) out.assign(der, der + n);
        OPENSSL_free(der);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

}  // namespace qmk::testing

#endif

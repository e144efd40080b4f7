// Helpers of the CRL tests: a throw-away CA run by `openssl ca -gencrl`
// (RSA or EC issuer, v1 or v2), the DER and `openssl crl -text` of the CRL
// it writes, and readers of that text.
#ifndef QMK_TESTS_STRUCTURES_CRL_TEST_UTIL_H
#define QMK_TESTS_STRUCTURES_CRL_TEST_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qmk/ids.h"
#include "qmk/types.h"
#include "support/test_support.h"
#include "x509_test_util.h"

namespace qmk::test {

enum class CaKey { kRsa, kEc };

// index.txt rows of `openssl ca`: status, expiry, revocation[,reason[,time]],
// serial, file, subject. The reasons cover the reason code alone, the
// reason code with an invalidity date (keyTime) and no extension at all.
inline const char kCrlIndex[] =
    "R\t491231235959Z\t240101120000Z,keyCompromise\t01\tunknown\t/CN=a\n"
    "R\t491231235959Z\t240102120000Z,keyTime,20231231101112Z\t"
    "80A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3\tunknown\t/CN=b\n"
    "R\t491231235959Z\t240103120000Z\t7FFF\tunknown\t/CN=c\n"
    "R\t491231235959Z\t240104120000Z,superseded\t0A\tunknown\t/CN=d\n";
// Entries without extensions only: with no CRL extensions either, openssl
// writes a version 1 list.
inline const char kCrlIndexV1[] = "R\t491231235959Z\t240103120000Z\t7FFF\tunknown\t/CN=c\n";

struct OpensslCrl {
    std::string dir;  // ca.key, ca.crt, crl.der
    std::vector<uint8_t> der;
    std::string text;  // openssl crl -text -noout
};

// A CA with `key` and a CRL of the `index` rows; `v2` adds the CRL number
// 0x1000 and the authority key identifier. False (and a test failure) when
// openssl fails.
inline bool MakeOpensslCrl(const std::string& name, CaKey key, bool v2, const std::string& index,
                           OpensslCrl* out) {
    out->dir = TempDir(name);
    const std::string& d = out->dir;
    std::string config =
        "[ req ]\ndistinguished_name = dn\nx509_extensions = v3_ca\nprompt = no\n"
        "[ dn ]\nC = UA\nO = QMK Test\nCN = CRL Test CA\n"
        "[ v3_ca ]\nsubjectKeyIdentifier = hash\nbasicConstraints = critical,CA:true\n"
        "keyUsage = cRLSign, keyCertSign\n"
        "[ ca ]\ndefault_ca = CA_default\n"
        "[ CA_default ]\ndir = " +
        d +
        "\ndatabase = $dir/index.txt\ncertificate = $dir/ca.crt\n"
        "private_key = $dir/ca.key\ndefault_md = sha256\ndefault_crl_days = 30\n";
    if (v2) config += "crlnumber = $dir/crlnumber\ncrl_extensions = crl_ext\n";
    config += "[ crl_ext ]\nauthorityKeyIdentifier = keyid:always\n";
    std::string number = "1000\n";
    if (!WriteFile(d + "/ca.cnf", std::vector<uint8_t>(config.begin(), config.end())) ||
        !WriteFile(d + "/index.txt", std::vector<uint8_t>(index.begin(), index.end())) ||
        !WriteFile(d + "/crlnumber", std::vector<uint8_t>(number.begin(), number.end()))) {
        ADD_FAILURE() << "cannot write the CA files";
        return false;
    }
    const std::string keygen = key == CaKey::kRsa
                                   ? "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"
                                   : "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
    const std::string steps[] = {
        "openssl genpkey " + keygen + " -out " + d + "/ca.key",
        "openssl req -x509 -new -key " + d + "/ca.key -config " + d + "/ca.cnf -days 30 -out " + d +
            "/ca.crt",
        "openssl ca -batch -gencrl -config " + d + "/ca.cnf -out " + d + "/crl.pem",
        "openssl crl -in " + d + "/crl.pem -outform DER -out " + d + "/crl.der",
    };
    for (const std::string& step : steps) {
        std::string log;
        if (RunCommand(step + " 2>&1", &log) != 0) {
            ADD_FAILURE() << step << " failed: " << log;
            return false;
        }
    }
    if (RunCommand("openssl crl -inform DER -in " + d + "/crl.der -text -noout", &out->text) != 0) {
        ADD_FAILURE() << "openssl crl -text failed";
        return false;
    }
    auto der = ReadFile(d + "/crl.der");
    if (!der) return false;
    out->der = *der;
    return true;
}

// The rest of every line of `text` that contains `label` (after it,
// surrounding blanks removed); with `nextLine`, the line after instead.
inline std::vector<std::string> TextValues(const std::string& text, const std::string& label,
                                           bool nextLine = false) {
    std::vector<std::string> values;
    size_t at = 0;
    while ((at = text.find(label, at)) != std::string::npos) {
        size_t begin = at + label.size();
        if (nextLine) begin = text.find('\n', begin) + 1;
        size_t end = text.find('\n', begin);
        std::string value = text.substr(begin, end - begin);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        values.push_back(value);
        at = begin;
    }
    return values;
}

// "Jan  1 12:00:00 2024 GMT" as openssl prints a time.
inline bool ParseOpensslTime(const std::string& text, SYSTEMTIME* out) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0, hour = 0, minute = 0, second = 0, year = 0;
    if (std::sscanf(text.c_str(), "%3s %d %d:%d:%d %d GMT", month, &day, &hour, &minute, &second,
                    &year) != 6)
        return false;
    *out = SYSTEMTIME{};
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(month, kMonths[i]) == 0) out->wMonth = static_cast<uint16_t>(i + 1);
    }
    out->wYear = static_cast<uint16_t>(year);
    out->wDay = static_cast<uint16_t>(day);
    out->wHour = static_cast<uint16_t>(hour);
    out->wMinute = static_cast<uint16_t>(minute);
    out->wSecond = static_cast<uint16_t>(second);
    return out->wMonth != 0;
}

// Date and time fields of `t` as openssl prints them (no day of week).
inline std::string TimeText(const SYSTEMTIME& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
}

// The DER element of identifier `id` around `content`, minimal length.
inline std::vector<uint8_t> Tlv(uint8_t id, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> out{id};
    const size_t n = content.size();
    if (n < 0x80) {
        out.push_back(static_cast<uint8_t>(n));
    } else {
        int octets = n > 0xFFFFFF ? 4 : n > 0xFFFF ? 3 : n > 0xFF ? 2 : 1;
        out.push_back(static_cast<uint8_t>(0x80 | octets));
        for (int i = octets - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// The elements inside the element at the start of `der`, each whole.
inline std::vector<std::vector<uint8_t>> InnerElements(const std::vector<uint8_t>& der) {
    std::vector<std::vector<uint8_t>> items;
    Element outer, item;
    if (!ParseElement(der, 0, &outer)) return items;
    for (size_t at = outer.header; at < outer.Size() && ParseElement(der, at, &item);
         at += item.Size())
        items.emplace_back(der.begin() + static_cast<long>(at),
                           der.begin() + static_cast<long>(at + item.Size()));
    return items;
}

// `crl` (a CertificateList) with `element` put into its TBSCertList at
// field position `field` (0 = before the version).
inline std::vector<uint8_t> WithTbsField(const std::vector<uint8_t>& crl, size_t field,
                                         const std::vector<uint8_t>& element) {
    std::vector<std::vector<uint8_t>> outer = InnerElements(crl);
    std::vector<std::vector<uint8_t>> tbs = InnerElements(outer.at(0));
    tbs.insert(tbs.begin() + static_cast<long>(std::min(field, tbs.size())), element);
    std::vector<uint8_t> content;
    for (const auto& item : tbs) content.insert(content.end(), item.begin(), item.end());
    outer[0] = Tlv(0x30, content);
    content.clear();
    for (const auto& item : outer) content.insert(content.end(), item.begin(), item.end());
    return Tlv(0x30, content);
}

// `crl` with a revokedCertificates list of the given entries put in before
// its crlExtensions (a CRL of `openssl ca` without entries has none).
inline std::vector<uint8_t> WithRevokedList(const std::vector<uint8_t>& crl,
                                            const std::vector<std::vector<uint8_t>>& entries) {
    std::vector<uint8_t> content;
    for (const auto& entry : entries) content.insert(content.end(), entry.begin(), entry.end());
    return WithTbsField(crl, 5, Tlv(0x30, content));
}

}  // namespace qmk::test

#endif

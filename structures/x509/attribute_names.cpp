#include "structures/x509/attribute_names.h"

#include <cstring>
#include <string_view>

#include "qmk/x509.h"

namespace qmk::structures {

namespace {

constexpr int32_t kUtf8 = QMK_ATV_KIND_UTF8;
constexpr int32_t kPrintable = QMK_ATV_KIND_PRINTABLE;

constexpr AttributeName kAttributeNames[] = {
    {u"CN", "2.5.4.3", kUtf8},
    {u"commonName", "2.5.4.3", kUtf8},
    {u"SN", "2.5.4.4", kUtf8},
    {u"surname", "2.5.4.4", kUtf8},
    {u"Serial", "2.5.4.5", kUtf8},
    {u"serialNumber", "2.5.4.5", kUtf8},
    {u"C", "2.5.4.6", kPrintable},
    {u"countryName", "2.5.4.6", kPrintable},
    {u"L", "2.5.4.7", kUtf8},
    {u"localityName", "2.5.4.7", kUtf8},
    {u"ST", "2.5.4.8", kUtf8},
    {u"stateOrProvinceName", "2.5.4.8", kUtf8},
    {u"StreetAddress", "2.5.4.9", kUtf8},
    {u"streetAddress", "2.5.4.9", kUtf8},
    {u"O", "2.5.4.10", kUtf8},
    {u"organizationName", "2.5.4.10", kUtf8},
    {u"OU", "2.5.4.11", kUtf8},
    {u"organizationUnitName", "2.5.4.11", kUtf8},
    {u"Title", "2.5.4.12", kUtf8},
    {u"title", "2.5.4.12", kUtf8},
    {u"PostalCode", "2.5.4.17", kUtf8},
    {u"postalCode", "2.5.4.17", kUtf8},
    {u"TelephoneNumber", "2.5.4.20", kPrintable},
    {u"telephoneNumber", "2.5.4.20", kPrintable},
    {u"GivenName", "2.5.4.42", kUtf8},
    {u"givenName", "2.5.4.42", kUtf8},
    {u"OI", "2.5.4.97", kUtf8},
    {u"organizationIdentifier", "2.5.4.97", kUtf8},
};

constexpr ShortName kShortNames[] = {
    {"2.5.4.5", u"Serial"},     {"2.5.4.6", u"C"},      {"2.5.4.8", u"ST"}, {"2.5.4.7", u"L"},
    {"2.5.4.10", u"O"},         {"2.5.4.11", u"OU"},    {"2.5.4.3", u"CN"}, {"2.5.4.4", u"SN"},
    {"2.5.4.42", u"GivenName"}, {"2.5.4.12", u"Title"},
};

// Kyiv and Sevastopol.
constexpr std::u16string_view kSpecialLocalities[] = {
    u"\u041A\u0438\u0457\u0432",
    u"\u0421\u0435\u0432\u0430\u0441\u0442\u043E\u043F\u043E\u043B\u044C",
};

}  // namespace

std::span<const AttributeName> AttributeNames() {
    return kAttributeNames;
}

const AttributeName* FindAttributeByName(const char16_t* name, size_t length) {
    const std::u16string_view wanted(name, length);
    for (const AttributeName& row : kAttributeNames) {
        if (wanted == row.name) return &row;
    }
    return nullptr;
}

const AttributeName* FindAttributeByOid(const char* oid) {
    if (oid == nullptr) return nullptr;
    for (const AttributeName& row : kAttributeNames) {
        if (std::strcmp(row.oid, oid) == 0) return &row;
    }
    return nullptr;
}

std::span<const ShortName> ShortNames() {
    return kShortNames;
}

const char16_t* FindShortName(const char* oid) {
    for (const ShortName& row : kShortNames) {
        if (std::strcmp(row.oid, oid) == 0) return row.name;
    }
    return nullptr;
}

bool IsSpecialLocality(const char16_t* value, size_t length) {
    const std::u16string_view text(value, length);
    for (std::u16string_view special : kSpecialLocalities) {
        if (text == special) return true;
    }
    return false;
}

}  // namespace qmk::structures

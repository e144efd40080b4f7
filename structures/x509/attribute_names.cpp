/*
 * Holds the fixed tables that tie attribute names to object identifiers, and the lookups over
 * them. Each lookup scans its table from the top and returns the first match, so row order is part
 * of the behaviour. Results point into constant static data: callers may keep them and must not
 * free them.
 */
#include "structures/x509/attribute_names.h"

#include <cstring>
#include <string_view>

#include "qmk/x509.h"

namespace qmk::structures {

namespace {

constexpr int32_t kUtf8 = QMK_ATV_KIND_UTF8;
constexpr int32_t kPrintable = QMK_ATV_KIND_PRINTABLE;

// Each identifier has two adjacent rows with the same kind. FindAttributeByOid stops at the upper
// one, so kOidCommonName gives CN, not commonName; swapping a pair changes the text that is
// produced.
constexpr AttributeName kAttributeNames[] = {
    {u"CN", kOidCommonName, kUtf8},
    {u"commonName", kOidCommonName, kUtf8},
    {u"SN", kOidSurname, kUtf8},
    {u"surname", kOidSurname, kUtf8},
    {u"Serial", kOidSerialNumber, kUtf8},
    {u"serialNumber", kOidSerialNumber, kUtf8},
    {u"C", kOidCountryName, kPrintable},
    {u"countryName", kOidCountryName, kPrintable},
    {u"L", kOidLocality, kUtf8},
    {u"localityName", kOidLocality, kUtf8},
    {u"ST", kOidStateOrProvince, kUtf8},
    {u"stateOrProvinceName", kOidStateOrProvince, kUtf8},
    {u"StreetAddress", kOidStreetAddress, kUtf8},
    {u"streetAddress", kOidStreetAddress, kUtf8},
    {u"O", kOidOrganization, kUtf8},
    {u"organizationName", kOidOrganization, kUtf8},
    {u"OU", kOidOrganizationalUnit, kUtf8},
    {u"organizationUnitName", kOidOrganizationalUnit, kUtf8},
    {u"Title", kOidTitle, kUtf8},
    {u"title", kOidTitle, kUtf8},
    {u"PostalCode", kOidPostalCode, kUtf8},
    {u"postalCode", kOidPostalCode, kUtf8},
    {u"TelephoneNumber", kOidTelephoneNumber, kPrintable},
    {u"telephoneNumber", kOidTelephoneNumber, kPrintable},
    {u"GivenName", kOidGivenName, kUtf8},
    {u"givenName", kOidGivenName, kUtf8},
    {u"OI", kOidOrganizationIdentifier, kUtf8},
    {u"organizationIdentifier", kOidOrganizationIdentifier, kUtf8},
};

// Covers only some of the identifiers above: street address, postal code, telephone number and
// organization identifier have no row, so FindShortName returns null for them.
constexpr ShortName kShortNames[] = {
    {kOidSerialNumber, u"Serial"}, {kOidCountryName, u"C"},  {kOidStateOrProvince, u"ST"},
    {kOidLocality, u"L"},          {kOidOrganization, u"O"}, {kOidOrganizationalUnit, u"OU"},
    {kOidCommonName, u"CN"},       {kOidSurname, u"SN"},     {kOidGivenName, u"GivenName"},
    {kOidTitle, u"Title"},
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
    // The view takes exactly `length` units, so `name` needs no terminator. Matching is by case:
    // "CN" finds a row, "cn" does not, which is why StreetAddress and streetAddress are separate
    // rows.
    const std::u16string_view wanted(name, length);
    for (const AttributeName& row : kAttributeNames) {
        if (wanted == row.name) return &row;
    }
    return nullptr;
}

const AttributeName* FindAttributeByOid(const char* oid) {
    // strcmp must not be given a null pointer, so null counts as not found.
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
    // The whole value must match unit for unit; the first entry has 4 units, so a longer text that
    // merely starts with it is not special.
    const std::u16string_view text(value, length);
    for (std::u16string_view special : kSpecialLocalities) {
        if (text == special) return true;
    }
    return false;
}

}  // namespace qmk::structures

/*
 * Converts between a general name held as one tagged ASN.1 value and a type number with UTF-16
 * text. Reading takes the selected alternative, switches on its tag word and copies its text out;
 * writing builds a complete new value for the type number and then hands it to the choice. The
 * constructor, the reader and the writer share the tag words, so they have to agree on them.
 */
#include "structures/x509/general_name.h"

#include <cstring>
#include <vector>

#include "asn1/octet_string.h"
#include "asn1/string.h"
#include "frame/ref.h"
#include "structures/oids.h"
#include "structures/pattern/accessors.h"
#include "structures/x509/atv.h"
#include "structures/x509/name.h"
#include "structures/x509/other_name.h"

namespace qmk::structures {

namespace {

// The low byte is the context class bit 0x80 plus the tag number. The EXPLICIT directory name also
// has 0x100 set: 0x100 + 0x80 + 4 = 0x184.
constexpr int32_t kOtherNameTag = 0x80;   // [0] IMPLICIT
constexpr int32_t kRfc822Tag = 0x81;      // [1] IMPLICIT
constexpr int32_t kDnsTag = 0x82;         // [2] IMPLICIT
constexpr int32_t kDirectoryTag = 0x184;  // [4] EXPLICIT
constexpr int32_t kUriTag = 0x86;         // [6] IMPLICIT
constexpr int32_t kIpAddressTag = 0x87;   // [7] IMPLICIT

// The other-name types that carry a plain UTF8String, by type number.
struct OtherNameType {
    int32_t type;
    const char* oid;
};
// GetName searches these rows by OID, but SetName picks one by position, so moving a row would
// write another type's OID.
constexpr OtherNameType kOtherNameTypes[] = {
    {QMK_GENERAL_NAME_OTHER_UA1, kOidOtherNameUA1},
    {QMK_GENERAL_NAME_OTHER_UA2, kOidOtherNameUA2},
    {QMK_GENERAL_NAME_UPN, kOidUserPrincipalName},
};

// Writes `length` units and a NUL into a caller buffer that offers no size:
// it holds kMaxValueUnits, so a longer text gives 260 and nothing.
uint32_t WriteText(qmk_wchar_t* buf, const char16_t* chars, size_t length) {
    // The NUL counts too, so the longest text that fits has kMaxValueUnits - 1 units.
    if (length + 1 > static_cast<size_t>(kMaxValueUnits)) return QMK_E_SIZE;
    // memcpy needs valid pointers even for a zero count, so an empty text skips it.
    if (length != 0) std::memcpy(buf, chars, length * sizeof(char16_t));
    buf[length] = 0;
    return QMK_OK;
}

uint32_t WriteString(qmk_wchar_t* buf, IASN1Type* value) {
    // Serves the IA5String names and the UTF8String of an other name alike; a null value also
    // fails the cast.
    auto* string = dynamic_cast<asn1::ASN1String*>(value);
    if (string == nullptr) return QMK_E_ENCODING;
    return WriteText(buf, string->Chars(), string->Length());
}

uint32_t WriteDirectoryName(qmk_wchar_t* buf, IASN1Type* value) {
    auto* name = dynamic_cast<X509Name*>(value);
    if (name == nullptr) return QMK_E_ENCODING;
    uint32_t size = 0;
    // This first call only measures. The size it gives already includes the NUL, so the limit
    // below needs no extra unit.
    uint32_t rc = name->GetText(nullptr, &size);
    if (rc != QMK_OK) return rc;
    if (size > static_cast<uint32_t>(kMaxValueUnits)) return QMK_E_SIZE;
    // GetText takes no capacity, so the buffer has to be as large as the size just measured.
    std::vector<qmk_wchar_t> text(size == 0 ? 1 : size);
    rc = name->GetText(text.data(), &size);
    if (rc != QMK_OK) return rc;
    return WriteText(buf, text.data(), std::char_traits<char16_t>::length(text.data()));
}

// The type number of an other name; 259 for a type-id without one.
uint32_t OtherNameTypeOf(X509OtherName& other, int32_t* type) {
    char oid[kIdentifierTextSize];
    int32_t size = kIdentifierTextSize;
    uint32_t rc = other.GetTypeId(oid, &size);
    if (rc != QMK_OK) return rc;
    for (const OtherNameType& known : kOtherNameTypes) {
        if (std::strcmp(oid, known.oid) == 0) {
            *type = known.type;
            return QMK_OK;
        }
    }
    // *type is left as it was when no row matches.
    return QMK_E_ENCODING;
}

uint32_t WriteOtherName(qmk_wchar_t* buf, X509OtherName& other) {
    Ref<IASN1Type> value;
    // The Ref keeps the decoded string alive until WriteString has copied its text.
    uint32_t rc = other.GetValueAs(asn1::FactoryOf<asn1::ASN1UTF8String>(), 0, QMK_IID_IASN1Type,
                                   value.Out());
    return rc != QMK_OK ? rc : WriteString(buf, value.Get());
}

// A new IA5String of `tagWord` holding `text`.
uint32_t MakeIa5(int32_t tagWord, const qmk_wchar_t* text, Ref<IASN1Type>* out) {
    Ref<asn1::ASN1IA5String> value;
    uint32_t rc = MakeObject(&value);
    if (rc == QMK_OK) rc = value->SetTag(tagWord);
    if (rc == QMK_OK) rc = value->SetValue(text);
    if (rc != QMK_OK) return rc;
    // Detach moves the reference on to *out. After an earlier failure *out is untouched and the
    // Ref releases the new string.
    out->Reset(asn1::TypeOf(value.Detach()));
    return QMK_OK;
}

// A new other name of `oid` whose value is a UTF8String holding `text`.
uint32_t MakeOtherName(const char* oid, const qmk_wchar_t* text, Ref<IASN1Type>* out) {
    Ref<asn1::ASN1UTF8String> string;
    uint32_t rc = MakeObject(&string);
    if (rc == QMK_OK) rc = string->SetValue(text);
    Ref<X509OtherName> other;
    if (rc == QMK_OK) rc = MakeObject(&other);
    if (rc == QMK_OK) rc = other->SetTypeId(oid);
    if (rc == QMK_OK) rc = other->SetValue(static_cast<IASN1String*>(string.Get()));
    // Only the outer name takes the [0] tag; the string inside keeps the UTF8String tag that
    // WriteOtherName expects.
    if (rc == QMK_OK) rc = other->SetTag(kOtherNameTag);
    if (rc != QMK_OK) return rc;
    out->Reset(other.Detach()->Value());
    return QMK_OK;
}

// A new [4] EXPLICIT name from the semicolon text or a copy of a name object.
uint32_t MakeDirectoryName(const qmk_wchar_t* text, IQmkInterface* object, Ref<IASN1Type>* out) {
    Ref<X509Name> name;
    uint32_t rc = MakeObject(&name);
    // A non-null object wins and text is then ignored. The tag is set afterwards, so Assign fills
    // a name that still has its default tag.
    if (rc == QMK_OK) rc = object != nullptr ? name->Assign(object) : name->SetText(text);
    if (rc == QMK_OK) rc = name->SetTag(kDirectoryTag);
    if (rc != QMK_OK) return rc;
    out->Reset(name.Detach()->Value());
    return QMK_OK;
}

}  // namespace

X509GeneralName::X509GeneralName() {
    // Three alternatives share the IA5String class, so the tag word alone tells an e-mail, DNS or
    // URI name apart.
    const struct {
        QmkCreateFunction create;
        int32_t tagWord;
    } alternatives[] = {
        {asn1::FactoryOf<X509OtherName>(), kOtherNameTag},
        {asn1::FactoryOf<asn1::ASN1IA5String>(), kRfc822Tag},
        {asn1::FactoryOf<asn1::ASN1IA5String>(), kDnsTag},
        {asn1::FactoryOf<X509Name>(), kDirectoryTag},
        {asn1::FactoryOf<asn1::ASN1IA5String>(), kUriTag},
        {asn1::FactoryOf<asn1::ASN1OctetString>(), kIpAddressTag},
    };
    for (const auto& alternative : alternatives) {
        uint32_t rc = AddAlternative(alternative.create, alternative.tagWord);
        // A constructor has no result code to return, so a failed registration is thrown.
        if (rc != QMK_OK) throw QmkException(static_cast<int32_t>(rc));
    }
}

// A null buf asks for the type alone. *type is set before any text is written, so it is already
// filled in when the text turns out too long.
uint32_t X509GeneralName::GetName(int32_t* type, qmk_wchar_t* buf) {
    if (type == nullptr) return QMK_E_INVALIDARG;
    IASN1Type* value = Selected();
    if (value == nullptr) return QMK_E_NOVALUE;
    int32_t tagWord = 0;
    uint32_t rc = value->GetTag(&tagWord);
    if (rc != QMK_OK) return rc;
    switch (tagWord) {
        case kRfc822Tag:
        case kDnsTag:
        case kUriTag:
            *type = tagWord == kRfc822Tag ? QMK_GENERAL_NAME_RFC822
                    : tagWord == kDnsTag  ? QMK_GENERAL_NAME_DNS
                                          : QMK_GENERAL_NAME_URI;
            return buf == nullptr ? QMK_OK : WriteString(buf, value);
        case kDirectoryTag:
            *type = QMK_GENERAL_NAME_DIRECTORY;
            return buf == nullptr ? QMK_OK : WriteDirectoryName(buf, value);
        case kOtherNameTag: {
            auto* other = dynamic_cast<X509OtherName*>(value);
            if (other == nullptr) return QMK_E_ENCODING;
            rc = OtherNameTypeOf(*other, type);
            if (rc != QMK_OK) return rc;
            return buf == nullptr ? QMK_OK : WriteOtherName(buf, *other);
        }
        // An IP address name ends here: the choice can hold one, but it has no type number in this
        // method.
        default:
            return QMK_E_ENCODING;
    }
}

uint32_t X509GeneralName::SetName(int32_t type, const qmk_wchar_t* text) {
    if (text == nullptr) return QMK_E_INVALIDARG;
    Ref<IASN1Type> value;
    uint32_t rc = QMK_OK;
    switch (type) {
        case QMK_GENERAL_NAME_RFC822:
            rc = MakeIa5(kRfc822Tag, text, &value);
            break;
        case QMK_GENERAL_NAME_DNS:
            rc = MakeIa5(kDnsTag, text, &value);
            break;
        case QMK_GENERAL_NAME_URI:
            rc = MakeIa5(kUriTag, text, &value);
            break;
        case QMK_GENERAL_NAME_OTHER_UA1:
        case QMK_GENERAL_NAME_OTHER_UA2:
        case QMK_GENERAL_NAME_UPN:
            // The index needs consecutive type numbers: QMK_GENERAL_NAME_OTHER_UA1 gives row 0,
            // QMK_GENERAL_NAME_OTHER_UA2 row 1 and QMK_GENERAL_NAME_UPN row 2.
            rc =
                MakeOtherName(kOtherNameTypes[type - QMK_GENERAL_NAME_OTHER_UA1].oid, text, &value);
            break;
        case QMK_GENERAL_NAME_DIRECTORY:
            rc = MakeDirectoryName(text, nullptr, &value);
            break;
        // The caller must pair this number with an object pointer, as the cast cannot tell it from
        // text.
        case QMK_GENERAL_NAME_DIRECTORY_OBJECT:
            // The second argument is a name object here.
            rc = MakeDirectoryName(
                nullptr, reinterpret_cast<IQmkInterface*>(const_cast<qmk_wchar_t*>(text)), &value);
            break;
        default:
            return QMK_E_INVALIDARG;
    }
    // The choice is changed only once the new value is complete, so a text that cannot be
    // converted leaves the held name alone.
    return rc != QMK_OK ? rc : accessors::SetHeldChoice(*this, value.Get());
}

}  // namespace qmk::structures

/*
 * Keeps a list of statements looked up by object identifier, with typed values inside some of
 * them. The public methods of the list mostly bind one identifier and pass it to Has, Add,
 * RemoveOf, InfoOf or Replace, which all search with Find. Its QMK_E_ABSENT means "no" to Has, "go
 * ahead" to Add and Replace, and is handed to the caller by RemoveOf and InfoOf. A typed value is
 * filled as a UAMonetaryValue or UAQualifiedType, set as the info of a new statement, and that
 * statement is inserted in the list.
 */
#include "national/certs/qc_statements.h"

#include <cstring>

#include "national/certs/ext_support.h"
#include "structures/oids.h"
#include "structures/pattern/accessors.h"

namespace qmk::national {

namespace {

namespace accessors = structures::accessors;

// Each count equals the number of Member calls in the constructor that uses it; keep them in step.
constexpr int32_t kStatementMembers = 2;
constexpr int32_t kMonetaryMembers = 3;
constexpr int32_t kQualifiedTypeMembers = 1;
// Characters of an alphabetic ISO 4217 currency code.
constexpr int32_t kCurrencyChars = 3;

}  // namespace

// ---- UAQCStatement ----------------------------------------------------------

UAQCStatement::UAQCStatement() : Structure(kStatementMembers) {
    Member(*this, id_);
    // The info starts out absent, so storing a value is not enough: SetInfo also has to mark it
    // present.
    Member(*this, info_, {.presence = structures::Presence::kOptionalAbsent});
}

uint32_t UAQCStatement::GetInfoAs(QmkCreateFunction create, int32_t iid, void** out) {
    if (out == nullptr) return QMK_E_INVALIDARG;
    *out = nullptr;
    // *out is already null here, so a path that never reaches GetValueAs leaves the caller with
    // null.
    return accessors::GetIfPresent(*this, info_,
                                   [&] { return info_.GetValueAs(create, 0, iid, out); });
}

uint32_t UAQCStatement::SetInfo(IQmkInterface* value) {
    if (value == nullptr) return QMK_E_INVALIDARG;
    // The value goes in before presence is marked, so a refused value does not turn an absent info
    // into a present one.
    uint32_t rc = accessors::SetFrom(info_, value);
    return rc != QMK_OK ? rc : accessors::SetPresentIf(*this, info_, true);
}

uint32_t UAQCStatement::RemoveInfo() {
    return accessors::Remove(*this, info_);
}

// ---- UAMonetaryValue --------------------------------------------------------

UAMonetaryValue::UAMonetaryValue() : Structure(kMonetaryMembers) {
    Member(*this, currency_);
    Member(*this, amount_);
    Member(*this, exponent_);
}

// The outputs are written one by one, so after a failure some may already be set; they count only
// on QMK_OK.
uint32_t UAMonetaryValue::Get(qmk_wchar_t* currency, int32_t* amount, int32_t* exponent) {
    if (currency == nullptr || amount == nullptr || exponent == nullptr) return QMK_E_INVALIDARG;
    // The caller's currency holds three characters and the NUL.
    if (currency_.Length() != kCurrencyChars) return QMK_E_ENCODING;
    int32_t count = 0;
    uint32_t rc = currency_.GetValue(currency, &count);
    if (rc != QMK_OK) return rc;
    rc = amount_.GetInt(amount);
    if (rc != QMK_OK) return rc;
    // An INTEGER may be negative, so a decoded value can be; it is refused as bad encoding.
    if (*amount < 0) return QMK_E_ENCODING;
    rc = exponent_.GetInt(exponent);
    if (rc != QMK_OK) return rc;
    return *exponent < 0 ? QMK_E_ENCODING : QMK_OK;
}

uint32_t UAMonetaryValue::Set(const qmk_wchar_t* currency, int32_t amount, int32_t exponent) {
    if (currency == nullptr) return QMK_E_INVALIDARG;
    // Counts the units before the NUL: "EUR" passes, "EU" and "EURO" do not. Nothing has been
    // stored at this point.
    if (std::char_traits<qmk_wchar_t>::length(currency) != kCurrencyChars) {
        return QMK_E_INVALIDARG;
    }
    // A later failure leaves the earlier members changed. Replace is unaffected, because it fills
    // a fresh value and discards it on failure.
    uint32_t rc = currency_.SetValue(currency);
    if (rc == QMK_OK) rc = amount_.SetInt(amount);
    return rc != QMK_OK ? rc : exponent_.SetInt(exponent);
}

// ---- UAQualifiedType --------------------------------------------------------

UAQualifiedType::UAQualifiedType() : Structure(kQualifiedTypeMembers) {
    Member(*this, id_);
}

uint32_t UAQualifiedType::Get(char* oid) {
    if (oid == nullptr) return QMK_E_INVALIDARG;
    // The caller's buffer comes without a size, so the identifier is read into a local one of
    // known size and copied only after a good read.
    char text[kIdentifierTextSize];
    int32_t size = kIdentifierTextSize;
    uint32_t rc = id_.GetValue(text, &size);
    return rc != QMK_OK ? rc : CopyBoundedText(text, oid);
}

// ---- UAQCStatements ---------------------------------------------------------

UAQCStatements::UAQCStatements() {
    // New elements are UAQCStatement objects, the type StatementAt casts to.
    SetNewElementType(asn1::FactoryOf<UAQCStatement>(), 0);
    SetMinCountOf(1);
}

uint32_t UAQCStatements::QueryInterface(int32_t iid, void** out) {
    // A null `out` skips this branch and is left to the base class.
    if (out != nullptr && iid == QMK_IID_IUAQCStatementsEu) {
        return GiveInterface<IUAQCStatementsEu>(this, out);
    }
    return Structure::QueryInterface(iid, out);
}

// Gives null when the element is not a UAQCStatement; Find turns that into an error.
UAQCStatement* UAQCStatements::StatementAt(int32_t index) const {
    return dynamic_cast<UAQCStatement*>(ElementAt(index));
}

// Searches from the front, so the first of several equal statements wins. `*index` is written only
// on a match, which Replace relies on. One statement that cannot be read ends the search with its
// code, even if a match would follow.
uint32_t UAQCStatements::Find(const char* oid, int32_t* index) const {
    for (int32_t i = 0; i < ElementCount(); ++i) {
        UAQCStatement* statement = StatementAt(i);
        if (statement == nullptr) return QMK_E_INVALIDARG;
        char text[kIdentifierTextSize];
        int32_t size = kIdentifierTextSize;
        uint32_t rc = statement->GetStatementID(text, &size);
        if (rc != QMK_OK) return rc;
        // Compares the text exactly, so `oid` must be written just as GetStatementID returns it.
        if (std::strcmp(text, oid) == 0) {
            *index = i;
            return QMK_OK;
        }
    }
    return QMK_E_ABSENT;
}

uint32_t UAQCStatements::Has(const char* oid, int32_t* present) const {
    if (present == nullptr) return QMK_E_INVALIDARG;
    int32_t index = 0;
    uint32_t rc = Find(oid, &index);
    // Absence is an answer, not an error; on any other code `*present` stays as it was.
    if (rc != QMK_OK && rc != QMK_E_ABSENT) return rc;
    *present = rc == QMK_OK ? 1 : 0;
    return QMK_OK;
}

uint32_t UAQCStatements::Add(const char* oid) {
    int32_t index = 0;
    uint32_t rc = Find(oid, &index);
    // QMK_OK from Find means the statement is already there, so adding twice succeeds without a
    // duplicate; other codes are real errors.
    if (rc != QMK_E_ABSENT) return rc;
    Ref<UAQCStatement> statement;
    rc = MakeObject(&statement);
    if (rc == QMK_OK) rc = statement->SetStatementID(oid);
    // The current count as index appends at the end.
    return rc != QMK_OK ? rc : Insert(statement->Value(), ElementCount());
}

// Takes out only the first match; if a list holds the identifier twice, Has still reports it
// afterwards.
uint32_t UAQCStatements::RemoveOf(const char* oid) {
    int32_t index = 0;
    uint32_t rc = Find(oid, &index);
    return rc != QMK_OK ? rc : Remove(index);
}

// The result of StatementAt needs no null check, since Find has just made the same cast at this
// index.
template <class Value, class I>
uint32_t UAQCStatements::InfoOf(const char* oid, Ref<I>* out) const {
    int32_t index = 0;
    uint32_t rc = Find(oid, &index);
    return rc != QMK_OK
               ? rc
               : StatementAt(index)->GetInfoAs(asn1::FactoryOf<Value>(), Value::kIid, out->Out());
}

// Value and statement are complete before the list is touched, so a failing `fill` or a refused
// identifier changes nothing in it.
template <class Value, class Fill>
uint32_t UAQCStatements::Replace(const char* oid, Fill fill) {
    Ref<Value> value;
    uint32_t rc = MakeObject(&value);
    if (rc == QMK_OK) rc = fill(*value.Get());
    Ref<UAQCStatement> statement;
    if (rc == QMK_OK) rc = MakeObject(&statement);
    if (rc == QMK_OK) rc = statement->SetStatementID(oid);
    if (rc == QMK_OK) rc = statement->SetInfo(value->Value());
    // Stays -1 when Find has no match, which later tells a plain append from a replacement.
    int32_t old = -1;
    if (rc == QMK_OK) rc = Find(oid, &old);
    if (rc != QMK_OK && rc != QMK_E_ABSENT) return rc;
    // The new statement goes in first, so that no failure loses the old one.
    rc = Insert(statement->Value(), ElementCount());
    if (rc != QMK_OK || old < 0) return rc;
    // The append did not shift `old`: with three statements and old = 1, the new one goes in at 3,
    // then 1 is removed, leaving it last at index 2.
    return Remove(old);
}

uint32_t UAQCStatements::GetCount(int32_t* count) {
    if (count == nullptr) return QMK_E_INVALIDARG;
    *count = ElementCount();
    return QMK_OK;
}

uint32_t UAQCStatements::HasQualified(int32_t* present) {
    return Has(kOidQcNationalQualified, present);
}
uint32_t UAQCStatements::AddQualified() {
    // The presence of this statement is the whole message, so it carries no info.
    return Add(kOidQcNationalQualified);
}
uint32_t UAQCStatements::RemoveQualified() {
    return RemoveOf(kOidQcNationalQualified);
}

uint32_t UAQCStatements::HasLimitValue(int32_t* present) {
    return Has(kOidQcLimitValue, present);
}
uint32_t UAQCStatements::GetLimitValue(qmk_wchar_t* currency, int32_t* amount, int32_t* exponent) {
    Ref<IUAMonetaryValue> value;
    // Without such a statement the code is QMK_E_ABSENT and the outputs are untouched.
    uint32_t rc = InfoOf<UAMonetaryValue>(kOidQcLimitValue, &value);
    return rc != QMK_OK ? rc : value->Get(currency, amount, exponent);
}
uint32_t UAQCStatements::SetLimitValue(const qmk_wchar_t* currency, int32_t amount,
                                       int32_t exponent) {
    // A currency that is not three characters long fails in here, so an existing limit stays in
    // place.
    return Replace<UAMonetaryValue>(kOidQcLimitValue, [&](UAMonetaryValue& value) {
        return value.Set(currency, amount, exponent);
    });
}
uint32_t UAQCStatements::RemoveLimitValue() {
    return RemoveOf(kOidQcLimitValue);
}

uint32_t UAQCStatements::HasCompliance(int32_t* present) {
    return Has(kOidQcCompliance, present);
}
uint32_t UAQCStatements::AddCompliance() {
    return Add(kOidQcCompliance);
}
uint32_t UAQCStatements::RemoveCompliance() {
    return RemoveOf(kOidQcCompliance);
}

uint32_t UAQCStatements::HasSSCD(int32_t* present) {
    return Has(kOidQcSSCD, present);
}
uint32_t UAQCStatements::AddSSCD() {
    return Add(kOidQcSSCD);
}
uint32_t UAQCStatements::RemoveSSCD() {
    return RemoveOf(kOidQcSSCD);
}

uint32_t UAQCStatements::HasType(int32_t* present) {
    return Has(kOidQcType, present);
}
uint32_t UAQCStatements::GetType(char* oid) {
    Ref<IUAQualifiedType> value;
    // The info is read into a separate value object, from which the identifier is then copied out.
    uint32_t rc = InfoOf<UAQualifiedType>(kOidQcType, &value);
    return rc != QMK_OK ? rc : value->Get(oid);
}
uint32_t UAQCStatements::SetType(const char* oid) {
    // Holds a single type: setting another replaces the first statement found instead of adding a
    // second.
    return Replace<UAQualifiedType>(kOidQcType,
                                    [oid](UAQualifiedType& value) { return value.Set(oid); });
}
uint32_t UAQCStatements::RemoveType() {
    return RemoveOf(kOidQcType);
}

uint32_t UAQCStatements::HasSemantics(int32_t* present) {
    return Has(kOidQcSyntaxV2, present);
}
uint32_t UAQCStatements::GetSemantics(char* oid) {
    Ref<IUAQualifiedType> value;
    // This info is read with the same class as the type statement, a SEQUENCE holding just one
    // identifier.
    uint32_t rc = InfoOf<UAQualifiedType>(kOidQcSyntaxV2, &value);
    return rc != QMK_OK ? rc : value->Get(oid);
}
uint32_t UAQCStatements::SetSemantics(const char* oid) {
    // An identifier that SetValue refuses ends Replace before the list is searched.
    return Replace<UAQualifiedType>(kOidQcSyntaxV2,
                                    [oid](UAQualifiedType& value) { return value.Set(oid); });
}
uint32_t UAQCStatements::RemoveSemantics() {
    return RemoveOf(kOidQcSyntaxV2);
}

}  // namespace qmk::national

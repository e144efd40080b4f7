// The ASN.1 value interfaces against their published slot tables.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/asn1_char_strings.h"
#include "qmk/asn1_constructed.h"
#include "qmk/asn1_octets_times.h"
#include "qmk/asn1_scalars.h"
#include "qmk/asn1_type.h"

namespace qmk::test {
namespace {

// Pins the position of the ASN.1 value interfaces' methods, because a caller that works by slot
// number depends on the order in which the virtual methods are declared. Each test builds a local
// array of rows, pairing an interface and method with its expected number, and hands it to
// ExpectSlots. The tests share no state and can run in any order. AddRef, Release and
// QueryInterface take 0, 1 and 2 in every table here. A method declared between existing ones
// moves all that follow it, so a new method belongs after the last slot.
TEST(SlotTable, IASN1Type) {
    // The reference-counting pair comes before QueryInterface, unlike COM's IUnknown, where
    // QueryInterface is slot 0. Code that assumed the COM order would call AddRef when it meant to
    // query.
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Type, AddRef, 0),         QMK_SLOT(IASN1Type, Release, 1),
        QMK_SLOT(IASN1Type, QueryInterface, 2), QMK_SLOT(IASN1Type, GetFactory, 3),
        QMK_SLOT(IASN1Type, Clone, 4),          QMK_SLOT(IASN1Type, Encode, 5),
        QMK_SLOT(IASN1Type, Decode, 6),         QMK_SLOT(IASN1Type, GetTag, 7),
        QMK_SLOT(IASN1Type, SetTag, 8),         QMK_SLOT(IASN1Type, ResetTag, 9),
    };
    ExpectSlots(rows);
}

// Slots 0 to 9 repeat the numbers of IASN1Type, so a caller that knows the shorter table finds the
// same names here. Declaring Encode64 right after Encode at 5 would move Decode from 6 to 7 and
// break that.
TEST(SlotTable, IASN1TypeEx) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1TypeEx, AddRef, 0),         QMK_SLOT(IASN1TypeEx, Release, 1),
        QMK_SLOT(IASN1TypeEx, QueryInterface, 2), QMK_SLOT(IASN1TypeEx, GetFactory, 3),
        QMK_SLOT(IASN1TypeEx, Clone, 4),          QMK_SLOT(IASN1TypeEx, Encode, 5),
        QMK_SLOT(IASN1TypeEx, Decode, 6),         QMK_SLOT(IASN1TypeEx, GetTag, 7),
        QMK_SLOT(IASN1TypeEx, SetTag, 8),         QMK_SLOT(IASN1TypeEx, ResetTag, 9),
        QMK_SLOT(IASN1TypeEx, Encode64, 10),      QMK_SLOT(IASN1TypeEx, Decode64, 11),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IASN1Boolean) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Boolean, AddRef, 0),         QMK_SLOT(IASN1Boolean, Release, 1),
        QMK_SLOT(IASN1Boolean, QueryInterface, 2), QMK_SLOT(IASN1Boolean, GetValue, 3),
        QMK_SLOT(IASN1Boolean, SetValue, 4),
    };
    ExpectSlots(rows);
}

// Number for number the same layout as IASN1Boolean. A call by slot cannot tell the two apart, so
// the caller must know which interface its pointer is for.
TEST(SlotTable, IASN1Enumerated) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Enumerated, AddRef, 0),         QMK_SLOT(IASN1Enumerated, Release, 1),
        QMK_SLOT(IASN1Enumerated, QueryInterface, 2), QMK_SLOT(IASN1Enumerated, GetValue, 3),
        QMK_SLOT(IASN1Enumerated, SetValue, 4),
    };
    ExpectSlots(rows);
}

// Three getter and setter pairs, with getters on odd numbers and setters on even ones. A fourth
// pair would go at 9 and 10.
TEST(SlotTable, IASN1Integer) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Integer, AddRef, 0),         QMK_SLOT(IASN1Integer, Release, 1),
        QMK_SLOT(IASN1Integer, QueryInterface, 2), QMK_SLOT(IASN1Integer, GetValue, 3),
        QMK_SLOT(IASN1Integer, SetValue, 4),       QMK_SLOT(IASN1Integer, GetInt, 5),
        QMK_SLOT(IASN1Integer, SetInt, 6),         QMK_SLOT(IASN1Integer, GetUnsigned, 7),
        QMK_SLOT(IASN1Integer, SetUnsigned, 8),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IASN1Null) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Null, AddRef, 0),
        QMK_SLOT(IASN1Null, Release, 1),
        QMK_SLOT(IASN1Null, QueryInterface, 2),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IASN1ObjectIdentifier) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1ObjectIdentifier, AddRef, 0),
        QMK_SLOT(IASN1ObjectIdentifier, Release, 1),
        QMK_SLOT(IASN1ObjectIdentifier, QueryInterface, 2),
        QMK_SLOT(IASN1ObjectIdentifier, GetValue, 3),
        QMK_SLOT(IASN1ObjectIdentifier, SetValue, 4),
    };
    ExpectSlots(rows);
}

// The size limits are two runs of Get, Set and Clear, so a maximum method is its minimum
// counterpart plus 3: SetMinSize is 12 and SetMaxSize is 15.
TEST(SlotTable, IASN1OctetString) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1OctetString, AddRef, 0),
        QMK_SLOT(IASN1OctetString, Release, 1),
        QMK_SLOT(IASN1OctetString, QueryInterface, 2),
        QMK_SLOT(IASN1OctetString, GetValue, 3),
        QMK_SLOT(IASN1OctetString, GetValueAs, 4),
        QMK_SLOT(IASN1OctetString, DecodeInto, 5),
        QMK_SLOT(IASN1OctetString, SetValue, 6),
        QMK_SLOT(IASN1OctetString, SetFrom, 7),
        QMK_SLOT(IASN1OctetString, SetExternalLength, 8),
        QMK_SLOT(IASN1OctetString, GetExternalLength, 9),
        QMK_SLOT(IASN1OctetString, IsExternal, 10),
        QMK_SLOT(IASN1OctetString, GetMinSize, 11),
        QMK_SLOT(IASN1OctetString, SetMinSize, 12),
        QMK_SLOT(IASN1OctetString, ClearMinSize, 13),
        QMK_SLOT(IASN1OctetString, GetMaxSize, 14),
        QMK_SLOT(IASN1OctetString, SetMaxSize, 15),
        QMK_SLOT(IASN1OctetString, ClearMaxSize, 16),
    };
    ExpectSlots(rows);
}

TEST(SlotTable, IASN1BitString) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1BitString, AddRef, 0),         QMK_SLOT(IASN1BitString, Release, 1),
        QMK_SLOT(IASN1BitString, QueryInterface, 2), QMK_SLOT(IASN1BitString, GetValue, 3),
        QMK_SLOT(IASN1BitString, GetValueAs, 4),     QMK_SLOT(IASN1BitString, DecodeInto, 5),
        QMK_SLOT(IASN1BitString, SetValue, 6),       QMK_SLOT(IASN1BitString, SetFrom, 7),
    };
    ExpectSlots(rows);
}

// The numbers jump from GetBits at 5 to SetBits at 8, so two slots lie between them that this
// table does not name. SetValue is 4 here but 6 in IASN1BitString, so numbers cannot be carried
// from one interface to the other.
TEST(SlotTable, IASN1BitStringX) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1BitStringX, AddRef, 0),         QMK_SLOT(IASN1BitStringX, Release, 1),
        QMK_SLOT(IASN1BitStringX, QueryInterface, 2), QMK_SLOT(IASN1BitStringX, GetValue, 3),
        QMK_SLOT(IASN1BitStringX, SetValue, 4),       QMK_SLOT(IASN1BitStringX, GetBits, 5),
        QMK_SLOT(IASN1BitStringX, SetBits, 8),
    };
    ExpectSlots(rows);
}

// GetKind takes slot 3 and pushes the value accessors to 4 and 5. Calling slot 3 for the value, as
// on IASN1Integer, would reach GetKind.
TEST(SlotTable, IASN1String) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1String, AddRef, 0),         QMK_SLOT(IASN1String, Release, 1),
        QMK_SLOT(IASN1String, QueryInterface, 2), QMK_SLOT(IASN1String, GetKind, 3),
        QMK_SLOT(IASN1String, GetValue, 4),       QMK_SLOT(IASN1String, SetValue, 5),
    };
    ExpectSlots(rows);
}

// Kind first, then getter and setter, the same shape as IASN1String.
TEST(SlotTable, IASN1Time) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Time, AddRef, 0),         QMK_SLOT(IASN1Time, Release, 1),
        QMK_SLOT(IASN1Time, QueryInterface, 2), QMK_SLOT(IASN1Time, GetKind, 3),
        QMK_SLOT(IASN1Time, GetTime, 4),        QMK_SLOT(IASN1Time, SetTime, 5),
    };
    ExpectSlots(rows);
}

// Optional and present have separate accessor pairs, at 9 and 10 and at 11 and 12. In ASN.1 an
// OPTIONAL component may be present in one value and absent from the next.
TEST(SlotTable, IASN1Collection) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Collection, AddRef, 0),
        QMK_SLOT(IASN1Collection, Release, 1),
        QMK_SLOT(IASN1Collection, QueryInterface, 2),
        QMK_SLOT(IASN1Collection, GetCount, 3),
        QMK_SLOT(IASN1Collection, GetMember, 4),
        QMK_SLOT(IASN1Collection, AddMember, 5),
        QMK_SLOT(IASN1Collection, InsertMember, 6),
        QMK_SLOT(IASN1Collection, RemoveMember, 7),
        QMK_SLOT(IASN1Collection, RemoveAllMembers, 8),
        QMK_SLOT(IASN1Collection, GetMemberOptional, 9),
        QMK_SLOT(IASN1Collection, SetMemberOptional, 10),
        QMK_SLOT(IASN1Collection, GetMemberPresent, 11),
        QMK_SLOT(IASN1Collection, SetMemberPresent, 12),
    };
    ExpectSlots(rows);
}

// All thirteen numbers match IASN1Collection, yet the rows name IASN1Sequence, so a shift that
// touches this interface alone still shows up.
TEST(SlotTable, IASN1Sequence) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Sequence, AddRef, 0),
        QMK_SLOT(IASN1Sequence, Release, 1),
        QMK_SLOT(IASN1Sequence, QueryInterface, 2),
        QMK_SLOT(IASN1Sequence, GetCount, 3),
        QMK_SLOT(IASN1Sequence, GetMember, 4),
        QMK_SLOT(IASN1Sequence, AddMember, 5),
        QMK_SLOT(IASN1Sequence, InsertMember, 6),
        QMK_SLOT(IASN1Sequence, RemoveMember, 7),
        QMK_SLOT(IASN1Sequence, RemoveAllMembers, 8),
        QMK_SLOT(IASN1Sequence, GetMemberOptional, 9),
        QMK_SLOT(IASN1Sequence, SetMemberOptional, 10),
        QMK_SLOT(IASN1Sequence, GetMemberPresent, 11),
        QMK_SLOT(IASN1Sequence, SetMemberPresent, 12),
    };
    ExpectSlots(rows);
}

// Identical to the two tables above; a change to the common numbering has to reach all three.
TEST(SlotTable, IASN1Set) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Set, AddRef, 0),
        QMK_SLOT(IASN1Set, Release, 1),
        QMK_SLOT(IASN1Set, QueryInterface, 2),
        QMK_SLOT(IASN1Set, GetCount, 3),
        QMK_SLOT(IASN1Set, GetMember, 4),
        QMK_SLOT(IASN1Set, AddMember, 5),
        QMK_SLOT(IASN1Set, InsertMember, 6),
        QMK_SLOT(IASN1Set, RemoveMember, 7),
        QMK_SLOT(IASN1Set, RemoveAllMembers, 8),
        QMK_SLOT(IASN1Set, GetMemberOptional, 9),
        QMK_SLOT(IASN1Set, SetMemberOptional, 10),
        QMK_SLOT(IASN1Set, GetMemberPresent, 11),
        QMK_SLOT(IASN1Set, SetMemberPresent, 12),
    };
    ExpectSlots(rows);
}

// The element type accessors at 3 and 4 put each element method two higher than its member
// counterpart in IASN1Collection: GetCount goes from 3 to 5, and RemoveAllMembers at 8 becomes
// RemoveAll at 10.
TEST(SlotTable, IASN1CollectionOf) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1CollectionOf, AddRef, 0),
        QMK_SLOT(IASN1CollectionOf, Release, 1),
        QMK_SLOT(IASN1CollectionOf, QueryInterface, 2),
        QMK_SLOT(IASN1CollectionOf, GetElementType, 3),
        QMK_SLOT(IASN1CollectionOf, SetElementType, 4),
        QMK_SLOT(IASN1CollectionOf, GetCount, 5),
        QMK_SLOT(IASN1CollectionOf, GetElement, 6),
        QMK_SLOT(IASN1CollectionOf, AddElement, 7),
        QMK_SLOT(IASN1CollectionOf, InsertElement, 8),
        QMK_SLOT(IASN1CollectionOf, RemoveElement, 9),
        QMK_SLOT(IASN1CollectionOf, RemoveAll, 10),
    };
    ExpectSlots(rows);
}

// Agrees with IASN1CollectionOf up to slot 10. The count limits then fill 11 to 16, the positions
// that the size limits hold in IASN1OctetString.
TEST(SlotTable, IASN1SequenceOf) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1SequenceOf, AddRef, 0),         QMK_SLOT(IASN1SequenceOf, Release, 1),
        QMK_SLOT(IASN1SequenceOf, QueryInterface, 2), QMK_SLOT(IASN1SequenceOf, GetElementType, 3),
        QMK_SLOT(IASN1SequenceOf, SetElementType, 4), QMK_SLOT(IASN1SequenceOf, GetCount, 5),
        QMK_SLOT(IASN1SequenceOf, GetElement, 6),     QMK_SLOT(IASN1SequenceOf, AddElement, 7),
        QMK_SLOT(IASN1SequenceOf, InsertElement, 8),  QMK_SLOT(IASN1SequenceOf, RemoveElement, 9),
        QMK_SLOT(IASN1SequenceOf, RemoveAll, 10),     QMK_SLOT(IASN1SequenceOf, GetMinCount, 11),
        QMK_SLOT(IASN1SequenceOf, SetMinCount, 12),   QMK_SLOT(IASN1SequenceOf, ClearMinCount, 13),
        QMK_SLOT(IASN1SequenceOf, GetMaxCount, 14),   QMK_SLOT(IASN1SequenceOf, SetMaxCount, 15),
        QMK_SLOT(IASN1SequenceOf, ClearMaxCount, 16),
    };
    ExpectSlots(rows);
}

// Slot 11 is Sort here but GetMinCount in IASN1SequenceOf, although the two tables agree up to 10.
// DER orders the elements of a SET OF by their encodings, while the order of a SEQUENCE OF carries
// meaning.
TEST(SlotTable, IASN1SetOf) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1SetOf, AddRef, 0),         QMK_SLOT(IASN1SetOf, Release, 1),
        QMK_SLOT(IASN1SetOf, QueryInterface, 2), QMK_SLOT(IASN1SetOf, GetElementType, 3),
        QMK_SLOT(IASN1SetOf, SetElementType, 4), QMK_SLOT(IASN1SetOf, GetCount, 5),
        QMK_SLOT(IASN1SetOf, GetElement, 6),     QMK_SLOT(IASN1SetOf, AddElement, 7),
        QMK_SLOT(IASN1SetOf, InsertElement, 8),  QMK_SLOT(IASN1SetOf, RemoveElement, 9),
        QMK_SLOT(IASN1SetOf, RemoveAll, 10),     QMK_SLOT(IASN1SetOf, Sort, 11),
    };
    ExpectSlots(rows);
}

// An ASN.1 CHOICE holds one alternative at a time, so the selection at 3 is needed to make sense
// of the value at 6.
TEST(SlotTable, IASN1Choice) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Choice, AddRef, 0),         QMK_SLOT(IASN1Choice, Release, 1),
        QMK_SLOT(IASN1Choice, QueryInterface, 2), QMK_SLOT(IASN1Choice, GetSelection, 3),
        QMK_SLOT(IASN1Choice, AddAlternative, 4), QMK_SLOT(IASN1Choice, ClearAlternatives, 5),
        QMK_SLOT(IASN1Choice, GetValue, 6),       QMK_SLOT(IASN1Choice, SetValue, 7),
    };
    ExpectSlots(rows);
}

// Several names also occur in IASN1OctetString, but at other numbers: GetValueAs is 3 instead of
// 4, and the external-length methods start at 9 instead of 8, with SetFrom64 on 8.
TEST(SlotTable, IASN1Any) {
    const SlotRow rows[] = {
        QMK_SLOT(IASN1Any, AddRef, 0),
        QMK_SLOT(IASN1Any, Release, 1),
        QMK_SLOT(IASN1Any, QueryInterface, 2),
        QMK_SLOT(IASN1Any, GetValueAs, 3),
        QMK_SLOT(IASN1Any, DecodeInto, 4),
        QMK_SLOT(IASN1Any, GetEncoded, 5),
        QMK_SLOT(IASN1Any, SetFrom, 6),
        QMK_SLOT(IASN1Any, SetEncoded, 7),
        QMK_SLOT(IASN1Any, SetFrom64, 8),
        QMK_SLOT(IASN1Any, SetExternalLength, 9),
        QMK_SLOT(IASN1Any, GetExternalLength, 10),
        QMK_SLOT(IASN1Any, IsExternal, 11),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test

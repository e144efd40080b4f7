// The CMS structure interfaces against their published slot tables.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/cms.h"

namespace qmk::test {
namespace {

// Compares the CMS interfaces with the numbers a caller by slot relies on. Every table runs
// without a gap from 0, so its last number is one less than its row count, and each test stands
// alone. Two shapes recur: a type query followed by a getter and setter pair for each alternative,
// and a list with count, get, add, remove and remove all in that order. Some methods stand at the
// end, apart from the group they belong to by topic; moving them next to it would renumber
// everything in between.
TEST(SlotTable, ICMSContentInfo) {
    // GetContentAs and DecodeContentInto, at 5 and 6, are two lower than in ICMSSignedData, where
    // HasContent and GetContent come before them.
    const SlotRow rows[] = {
        QMK_SLOT(ICMSContentInfo, AddRef, 0),
        QMK_SLOT(ICMSContentInfo, Release, 1),
        QMK_SLOT(ICMSContentInfo, QueryInterface, 2),
        QMK_SLOT(ICMSContentInfo, GetContentType, 3),
        QMK_SLOT(ICMSContentInfo, SetContentType, 4),
        QMK_SLOT(ICMSContentInfo, GetContentAs, 5),
        QMK_SLOT(ICMSContentInfo, DecodeContentInto, 6),
        QMK_SLOT(ICMSContentInfo, SetContentFromType, 7),
        QMK_SLOT(ICMSContentInfo, SetContentFromTypeEx, 8),
        QMK_SLOT(ICMSContentInfo, SetContentStreamLength, 9),
    };
    ExpectSlots(rows);
}

// The issuer is reachable as text at 3 and 4 and as a name at 7 and 8, with the serial number
// between. Bringing the two issuer pairs together would push the serial number accessors from 5
// and 6 to 7 and 8.
TEST(SlotTable, ICMSIssuerAndSerial) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSIssuerAndSerial, AddRef, 0),
        QMK_SLOT(ICMSIssuerAndSerial, Release, 1),
        QMK_SLOT(ICMSIssuerAndSerial, QueryInterface, 2),
        QMK_SLOT(ICMSIssuerAndSerial, GetIssuerText, 3),
        QMK_SLOT(ICMSIssuerAndSerial, SetIssuerText, 4),
        QMK_SLOT(ICMSIssuerAndSerial, GetSerialNumber, 5),
        QMK_SLOT(ICMSIssuerAndSerial, SetSerialNumber, 6),
        QMK_SLOT(ICMSIssuerAndSerial, GetIssuerName, 7),
        QMK_SLOT(ICMSIssuerAndSerial, SetIssuerName, 8),
    };
    ExpectSlots(rows);
}

// CMS identifies a key transport recipient either by issuer and serial number or by subject key
// identifier. That gives the two pairs at 4 and 6, with GetType at 3 to tell which alternative
// applies.
TEST(SlotTable, ICMSTransRecipID) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSTransRecipID, AddRef, 0),
        QMK_SLOT(ICMSTransRecipID, Release, 1),
        QMK_SLOT(ICMSTransRecipID, QueryInterface, 2),
        QMK_SLOT(ICMSTransRecipID, GetType, 3),
        QMK_SLOT(ICMSTransRecipID, GetIssuerAndSerial, 4),
        QMK_SLOT(ICMSTransRecipID, SetIssuerAndSerial, 5),
        QMK_SLOT(ICMSTransRecipID, GetSubjectKeyID, 6),
        QMK_SLOT(ICMSTransRecipID, SetSubjectKeyID, 7),
    };
    ExpectSlots(rows);
}

// Lines up with ICMSTransRecipID through slot 5. From there 6 and 7 deal with KeyIdentifier
// instead of SubjectKeyID, and a further setter follows at 8, so code shared between the two by
// number must stop at 5.
TEST(SlotTable, ICMSRecipID) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSRecipID, AddRef, 0),
        QMK_SLOT(ICMSRecipID, Release, 1),
        QMK_SLOT(ICMSRecipID, QueryInterface, 2),
        QMK_SLOT(ICMSRecipID, GetType, 3),
        QMK_SLOT(ICMSRecipID, GetIssuerAndSerial, 4),
        QMK_SLOT(ICMSRecipID, SetIssuerAndSerial, 5),
        QMK_SLOT(ICMSRecipID, GetKeyIdentifier, 6),
        QMK_SLOT(ICMSRecipID, SetKeyIdentifier, 7),
        QMK_SLOT(ICMSRecipID, SetKeyIdentifierPrimitive, 8),
    };
    ExpectSlots(rows);
}

// SetConstructedForm at 5 is a setter with no getter row beside it, so the alternation of getter
// and setter ends at 4.
TEST(SlotTable, ICMSRecipKeyID) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSRecipKeyID, AddRef, 0),
        QMK_SLOT(ICMSRecipKeyID, Release, 1),
        QMK_SLOT(ICMSRecipKeyID, QueryInterface, 2),
        QMK_SLOT(ICMSRecipKeyID, GetSubjectKeyIdentifier, 3),
        QMK_SLOT(ICMSRecipKeyID, SetSubjectKeyIdentifier, 4),
        QMK_SLOT(ICMSRecipKeyID, SetConstructedForm, 5),
    };
    ExpectSlots(rows);
}

// Slots 0 to 7 carry the same names as ICMSTransRecipID. CMS allows a key agreement originator a
// third form, its public key itself, which takes 8 and 9.
TEST(SlotTable, ICMSOrigIDOrKey) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSOrigIDOrKey, AddRef, 0),
        QMK_SLOT(ICMSOrigIDOrKey, Release, 1),
        QMK_SLOT(ICMSOrigIDOrKey, QueryInterface, 2),
        QMK_SLOT(ICMSOrigIDOrKey, GetType, 3),
        QMK_SLOT(ICMSOrigIDOrKey, GetIssuerAndSerial, 4),
        QMK_SLOT(ICMSOrigIDOrKey, SetIssuerAndSerial, 5),
        QMK_SLOT(ICMSOrigIDOrKey, GetSubjectKeyID, 6),
        QMK_SLOT(ICMSOrigIDOrKey, SetSubjectKeyID, 7),
        QMK_SLOT(ICMSOrigIDOrKey, GetOriginatorKey, 8),
        QMK_SLOT(ICMSOrigIDOrKey, SetOriginatorKey, 9),
    };
    ExpectSlots(rows);
}

// Algorithm before key, the order these two fields have in the CMS structure.
TEST(SlotTable, ICMSOrigPublicKey) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSOrigPublicKey, AddRef, 0),
        QMK_SLOT(ICMSOrigPublicKey, Release, 1),
        QMK_SLOT(ICMSOrigPublicKey, QueryInterface, 2),
        QMK_SLOT(ICMSOrigPublicKey, GetAlgorithm, 3),
        QMK_SLOT(ICMSOrigPublicKey, SetAlgorithm, 4),
        QMK_SLOT(ICMSOrigPublicKey, GetPublicKey, 5),
        QMK_SLOT(ICMSOrigPublicKey, SetPublicKey, 6),
    };
    ExpectSlots(rows);
}

// Signed attributes take 7 to 14 and unsigned ones 16 to 23 with the same eight operations, so
// adding 9 turns one into the other: AddSignedAttribute is 12 and AddUnsignedAttribute is 21.
// EncodeSignedAttributes at 15 has no unsigned twin; in CMS the signature covers the encoding of
// the signed attributes when they are present, and not the unsigned ones. The sort methods sit at
// 28 and 30, away from their groups. Moving SortSignedAttributes up to 15 would shift
// EncodeSignedAttributes and every slot from there to 27.
TEST(SlotTable, ICMSSignerInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSSignerInfo, AddRef, 0),
        QMK_SLOT(ICMSSignerInfo, Release, 1),
        QMK_SLOT(ICMSSignerInfo, QueryInterface, 2),
        QMK_SLOT(ICMSSignerInfo, GetSignerID, 3),
        QMK_SLOT(ICMSSignerInfo, SetSignerID, 4),
        QMK_SLOT(ICMSSignerInfo, GetDigestAlgorithm, 5),
        QMK_SLOT(ICMSSignerInfo, SetDigestAlgorithm, 6),
        QMK_SLOT(ICMSSignerInfo, GetSignedAttributeCount, 7),
        QMK_SLOT(ICMSSignerInfo, GetSignedAttribute, 8),
        QMK_SLOT(ICMSSignerInfo, GetSignedAttributeByType, 9),
        QMK_SLOT(ICMSSignerInfo, CountSignedAttributesOfType, 10),
        QMK_SLOT(ICMSSignerInfo, FindSignedAttribute, 11),
        QMK_SLOT(ICMSSignerInfo, AddSignedAttribute, 12),
        QMK_SLOT(ICMSSignerInfo, RemoveSignedAttribute, 13),
        QMK_SLOT(ICMSSignerInfo, RemoveAllSignedAttributes, 14),
        QMK_SLOT(ICMSSignerInfo, EncodeSignedAttributes, 15),
        QMK_SLOT(ICMSSignerInfo, GetUnsignedAttributeCount, 16),
        QMK_SLOT(ICMSSignerInfo, GetUnsignedAttribute, 17),
        QMK_SLOT(ICMSSignerInfo, GetUnsignedAttributeByType, 18),
        QMK_SLOT(ICMSSignerInfo, CountUnsignedAttributesOfType, 19),
        QMK_SLOT(ICMSSignerInfo, FindUnsignedAttribute, 20),
        QMK_SLOT(ICMSSignerInfo, AddUnsignedAttribute, 21),
        QMK_SLOT(ICMSSignerInfo, RemoveUnsignedAttribute, 22),
        QMK_SLOT(ICMSSignerInfo, RemoveAllUnsignedAttributes, 23),
        QMK_SLOT(ICMSSignerInfo, GetSignatureAlgorithm, 24),
        QMK_SLOT(ICMSSignerInfo, SetSignatureAlgorithm, 25),
        QMK_SLOT(ICMSSignerInfo, GetSignature, 26),
        QMK_SLOT(ICMSSignerInfo, SetSignature, 27),
        QMK_SLOT(ICMSSignerInfo, SortSignedAttributes, 28),
        QMK_SLOT(ICMSSignerInfo, GetSignatureValue, 29),
        QMK_SLOT(ICMSSignerInfo, SortUnsignedAttributes, 30),
    };
    ExpectSlots(rows);
}

// Certificates, digest algorithms and signers are lists of five slots each, so the start of a list
// gives its other numbers: certificates start at 12, which puts AddCertificate at 12 + 2 = 14, and
// signers start at 22, which puts AddSignerInfo at 24. SetContentStreamLength stands at 27, after
// the lists. Placed with the other content methods at 12 it would push all three lists up by one.
TEST(SlotTable, ICMSSignedData) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSSignedData, AddRef, 0),
        QMK_SLOT(ICMSSignedData, Release, 1),
        QMK_SLOT(ICMSSignedData, QueryInterface, 2),
        QMK_SLOT(ICMSSignedData, GetContentType, 3),
        QMK_SLOT(ICMSSignedData, SetContentType, 4),
        QMK_SLOT(ICMSSignedData, HasContent, 5),
        QMK_SLOT(ICMSSignedData, GetContent, 6),
        QMK_SLOT(ICMSSignedData, GetContentAs, 7),
        QMK_SLOT(ICMSSignedData, DecodeContentInto, 8),
        QMK_SLOT(ICMSSignedData, SetContent, 9),
        QMK_SLOT(ICMSSignedData, SetContentFromType, 10),
        QMK_SLOT(ICMSSignedData, RemoveContent, 11),
        QMK_SLOT(ICMSSignedData, GetCertificateCount, 12),
        QMK_SLOT(ICMSSignedData, GetCertificate, 13),
        QMK_SLOT(ICMSSignedData, AddCertificate, 14),
        QMK_SLOT(ICMSSignedData, RemoveCertificate, 15),
        QMK_SLOT(ICMSSignedData, RemoveAllCertificates, 16),
        QMK_SLOT(ICMSSignedData, GetDigestAlgorithmCount, 17),
        QMK_SLOT(ICMSSignedData, GetDigestAlgorithm, 18),
        QMK_SLOT(ICMSSignedData, AddDigestAlgorithm, 19),
        QMK_SLOT(ICMSSignedData, RemoveDigestAlgorithm, 20),
        QMK_SLOT(ICMSSignedData, RemoveAllDigestAlgorithms, 21),
        QMK_SLOT(ICMSSignedData, GetSignerInfoCount, 22),
        QMK_SLOT(ICMSSignedData, GetSignerInfo, 23),
        QMK_SLOT(ICMSSignedData, AddSignerInfo, 24),
        QMK_SLOT(ICMSSignedData, RemoveSignerInfo, 25),
        QMK_SLOT(ICMSSignedData, RemoveAllSignerInfos, 26),
        QMK_SLOT(ICMSSignedData, SetContentStreamLength, 27),
    };
    ExpectSlots(rows);
}

// GetVersion has no setter row. In CMS this version follows from the recipient identifier: 0 for
// issuer and serial number, 2 for a subject key identifier. With that single slot at 3, getters
// fall on even numbers and setters on odd ones.
TEST(SlotTable, ICMSKeyTransRecipInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSKeyTransRecipInfo, AddRef, 0),
        QMK_SLOT(ICMSKeyTransRecipInfo, Release, 1),
        QMK_SLOT(ICMSKeyTransRecipInfo, QueryInterface, 2),
        QMK_SLOT(ICMSKeyTransRecipInfo, GetVersion, 3),
        QMK_SLOT(ICMSKeyTransRecipInfo, GetRecipientID, 4),
        QMK_SLOT(ICMSKeyTransRecipInfo, SetRecipientID, 5),
        QMK_SLOT(ICMSKeyTransRecipInfo, GetKeyEncryptionAlgorithm, 6),
        QMK_SLOT(ICMSKeyTransRecipInfo, SetKeyEncryptionAlgorithm, 7),
        QMK_SLOT(ICMSKeyTransRecipInfo, GetEncryptedKey, 8),
        QMK_SLOT(ICMSKeyTransRecipInfo, SetEncryptedKey, 9),
    };
    ExpectSlots(rows);
}

// The ukm field is optional in CMS, so its accessor pair at 6 and 7 is framed by HasUKM at 5 and
// RemoveUKM at 8. The encrypted keys form a list at 11 to 15, since one key agreement entry can
// serve several recipients, whereas ICMSKeyTransRecipInfo has a plain getter and setter for one
// key.
TEST(SlotTable, ICMSKeyAgreeRecipInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSKeyAgreeRecipInfo, AddRef, 0),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, Release, 1),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, QueryInterface, 2),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, GetOriginator, 3),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, SetOriginator, 4),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, HasUKM, 5),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, GetUKM, 6),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, SetUKM, 7),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, RemoveUKM, 8),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, GetKeyEncryptionAlgorithm, 9),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, SetKeyEncryptionAlgorithm, 10),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, GetRecipientEncryptedKeyCount, 11),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, GetRecipientEncryptedKey, 12),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, AddRecipientEncryptedKey, 13),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, RemoveRecipientEncryptedKey, 14),
        QMK_SLOT(ICMSKeyAgreeRecipInfo, RemoveAllRecipientEncryptedKeys, 15),
    };
    ExpectSlots(rows);
}

// In CMS each key of a key agreement entry is stored beside the identifier of its recipient, hence
// these two pairs.
TEST(SlotTable, ICMSRecipEncKey) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSRecipEncKey, AddRef, 0),
        QMK_SLOT(ICMSRecipEncKey, Release, 1),
        QMK_SLOT(ICMSRecipEncKey, QueryInterface, 2),
        QMK_SLOT(ICMSRecipEncKey, GetRecipientID, 3),
        QMK_SLOT(ICMSRecipEncKey, SetRecipientID, 4),
        QMK_SLOT(ICMSRecipEncKey, GetEncryptedKey, 5),
        QMK_SLOT(ICMSRecipEncKey, SetEncryptedKey, 6),
    };
    ExpectSlots(rows);
}

// Key transport comes first here, at 4 and 5, and key agreement at 6 and 7. ICMSEnvelopedData has
// the two kinds the other way round, at 31 and 14, so the order of one says nothing about the
// other.
TEST(SlotTable, ICMSRecipientInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSRecipientInfo, AddRef, 0),
        QMK_SLOT(ICMSRecipientInfo, Release, 1),
        QMK_SLOT(ICMSRecipientInfo, QueryInterface, 2),
        QMK_SLOT(ICMSRecipientInfo, GetType, 3),
        QMK_SLOT(ICMSRecipientInfo, GetKeyTransRecipInfo, 4),
        QMK_SLOT(ICMSRecipientInfo, SetKeyTransRecipInfo, 5),
        QMK_SLOT(ICMSRecipientInfo, GetKeyAgreeRecipInfo, 6),
        QMK_SLOT(ICMSRecipientInfo, SetKeyAgreeRecipInfo, 7),
    };
    ExpectSlots(rows);
}

// Two lists of five, so a CRL method is its certificate counterpart plus 5: AddCertificate is 5
// and AddCRL is 10. ICMSEnvelopedData has the same ten operations at the same numbers, with
// Originator in their names.
TEST(SlotTable, ICMSOrigInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSOrigInfo, AddRef, 0),
        QMK_SLOT(ICMSOrigInfo, Release, 1),
        QMK_SLOT(ICMSOrigInfo, QueryInterface, 2),
        QMK_SLOT(ICMSOrigInfo, GetCertificateCount, 3),
        QMK_SLOT(ICMSOrigInfo, GetCertificate, 4),
        QMK_SLOT(ICMSOrigInfo, AddCertificate, 5),
        QMK_SLOT(ICMSOrigInfo, RemoveCertificate, 6),
        QMK_SLOT(ICMSOrigInfo, RemoveAllCertificates, 7),
        QMK_SLOT(ICMSOrigInfo, GetCRLCount, 8),
        QMK_SLOT(ICMSOrigInfo, GetCRL, 9),
        QMK_SLOT(ICMSOrigInfo, AddCRL, 10),
        QMK_SLOT(ICMSOrigInfo, RemoveCRL, 11),
        QMK_SLOT(ICMSOrigInfo, RemoveAllCRLs, 12),
    };
    ExpectSlots(rows);
}

// The recipient methods are in two places. The list starts at 13 with the key agreement getter and
// adder at 14 and 15, while the key transport pair and GetRecipientInfoType come at 31 to 33,
// behind the content methods. Grouping them by topic would move every slot from 16 to 30, so that
// a caller using 16 for RemoveRecipientInfo would reach another method.
TEST(SlotTable, ICMSEnvelopedData) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSEnvelopedData, AddRef, 0),
        QMK_SLOT(ICMSEnvelopedData, Release, 1),
        QMK_SLOT(ICMSEnvelopedData, QueryInterface, 2),
        QMK_SLOT(ICMSEnvelopedData, GetOriginatorCertificateCount, 3),
        QMK_SLOT(ICMSEnvelopedData, GetOriginatorCertificate, 4),
        QMK_SLOT(ICMSEnvelopedData, AddOriginatorCertificate, 5),
        QMK_SLOT(ICMSEnvelopedData, RemoveOriginatorCertificate, 6),
        QMK_SLOT(ICMSEnvelopedData, RemoveAllOriginatorCertificates, 7),
        QMK_SLOT(ICMSEnvelopedData, GetOriginatorCRLCount, 8),
        QMK_SLOT(ICMSEnvelopedData, GetOriginatorCRL, 9),
        QMK_SLOT(ICMSEnvelopedData, AddOriginatorCRL, 10),
        QMK_SLOT(ICMSEnvelopedData, RemoveOriginatorCRL, 11),
        QMK_SLOT(ICMSEnvelopedData, RemoveAllOriginatorCRLs, 12),
        QMK_SLOT(ICMSEnvelopedData, GetRecipientInfoCount, 13),
        QMK_SLOT(ICMSEnvelopedData, GetKeyAgreeRecipientInfo, 14),
        QMK_SLOT(ICMSEnvelopedData, AddKeyAgreeRecipientInfo, 15),
        QMK_SLOT(ICMSEnvelopedData, RemoveRecipientInfo, 16),
        QMK_SLOT(ICMSEnvelopedData, RemoveAllRecipientInfos, 17),
        QMK_SLOT(ICMSEnvelopedData, GetContentType, 18),
        QMK_SLOT(ICMSEnvelopedData, SetContentType, 19),
        QMK_SLOT(ICMSEnvelopedData, GetContentEncryptionAlgorithm, 20),
        QMK_SLOT(ICMSEnvelopedData, SetContentEncryptionAlgorithm, 21),
        QMK_SLOT(ICMSEnvelopedData, HasEncryptedContent, 22),
        QMK_SLOT(ICMSEnvelopedData, GetEncryptedContent, 23),
        QMK_SLOT(ICMSEnvelopedData, GetEncryptedContentAs, 24),
        QMK_SLOT(ICMSEnvelopedData, DecodeEncryptedContentInto, 25),
        QMK_SLOT(ICMSEnvelopedData, SetEncryptedContent, 26),
        QMK_SLOT(ICMSEnvelopedData, SetEncryptedContentFromType, 27),
        QMK_SLOT(ICMSEnvelopedData, AppendEncryptedContent, 28),
        QMK_SLOT(ICMSEnvelopedData, RemoveEncryptedContent, 29),
        QMK_SLOT(ICMSEnvelopedData, SetEncryptedContentStreamLength, 30),
        QMK_SLOT(ICMSEnvelopedData, GetKeyTransRecipientInfo, 31),
        QMK_SLOT(ICMSEnvelopedData, AddKeyTransRecipientInfo, 32),
        QMK_SLOT(ICMSEnvelopedData, GetRecipientInfoType, 33),
    };
    ExpectSlots(rows);
}

// Slots 3 to 14 mirror 18 to 29 of ICMSEnvelopedData at a distance of 15: AppendEncryptedContent
// is 28 there and 13 here. The CMS encrypted-data type has no originator or recipients, so the
// content type follows the base slots directly.
TEST(SlotTable, ICMSEncryptedData) {
    const SlotRow rows[] = {
        QMK_SLOT(ICMSEncryptedData, AddRef, 0),
        QMK_SLOT(ICMSEncryptedData, Release, 1),
        QMK_SLOT(ICMSEncryptedData, QueryInterface, 2),
        QMK_SLOT(ICMSEncryptedData, GetContentType, 3),
        QMK_SLOT(ICMSEncryptedData, SetContentType, 4),
        QMK_SLOT(ICMSEncryptedData, GetContentEncryptionAlgorithm, 5),
        QMK_SLOT(ICMSEncryptedData, SetContentEncryptionAlgorithm, 6),
        QMK_SLOT(ICMSEncryptedData, HasEncryptedContent, 7),
        QMK_SLOT(ICMSEncryptedData, GetEncryptedContent, 8),
        QMK_SLOT(ICMSEncryptedData, GetEncryptedContentAs, 9),
        QMK_SLOT(ICMSEncryptedData, DecodeEncryptedContentInto, 10),
        QMK_SLOT(ICMSEncryptedData, SetEncryptedContent, 11),
        QMK_SLOT(ICMSEncryptedData, SetEncryptedContentFromType, 12),
        QMK_SLOT(ICMSEncryptedData, AppendEncryptedContent, 13),
        QMK_SLOT(ICMSEncryptedData, RemoveEncryptedContent, 14),
    };
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test

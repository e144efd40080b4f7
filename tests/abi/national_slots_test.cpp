// The national key, parameter, certificate, CRL and extension interfaces
// against their published slot tables. Unsupported and reserved slots are
// pinned by the named slots around them.
#include <gtest/gtest.h>

#include "abi/slot_rows.h"
#include "qmk/national_certs.h"
#include "qmk/national_crl.h"
#include "qmk/national_ext.h"
#include "qmk/national_ext_registry.h"
#include "qmk/national_keys.h"
#include "qmk/national_params.h"
#include "qmk/national_recipients.h"

namespace qmk::test {
namespace {

// The first three rows fix the reference-counting base: AddRef 0, Release 1, QueryInterface 2.
// This differs from the COM order, where QueryInterface comes first, so a host that assumed COM
// numbering would reach AddRef when it asked for an interface. The methods of the interface itself
// therefore start at 3 here and in the tables below.
TEST(SlotTable, IUACSPCtxHolder) {
    // The array takes its length from the initializer, so a new row needs no count changed
    // elsewhere. Each row carries its number explicitly; the position of a row within the array
    // does not define the slot.
    const SlotRow rows[] = {
        QMK_SLOT(IUACSPCtxHolder, AddRef, 0),         QMK_SLOT(IUACSPCtxHolder, Release, 1),
        QMK_SLOT(IUACSPCtxHolder, QueryInterface, 2), QMK_SLOT(IUACSPCtxHolder, SetContext, 3),
        QMK_SLOT(IUACSPCtxHolder, GetContextMask, 4), QMK_SLOT(IUACSPCtxHolder, GetContext, 5),
        QMK_SLOT(IUACSPCtxHolder, ClearContext, 6),
    };
    // The context methods end at 6, with the mask query at 4 between SetContext and GetContext.
    // Moving the mask query to the end would put GetContext on 4 and ClearContext on 5, and three
    // rows would fail.
    ExpectSlots(rows);
}

// Two yes-or-no queries come first, then both getters, then both setters. A setter is thus two
// slots after its getter: GetCurve 5 with SetCurve 7, GetNamedCurve 6 with SetNamedCurve 8.
// Regrouping them into adjacent pairs would swap slots 6 and 7, so a host reading a named curve
// would call SetCurve.
TEST(SlotTable, IUADSTU4145Params) {
    const SlotRow rows[] = {
        QMK_SLOT(IUADSTU4145Params, AddRef, 0),
        QMK_SLOT(IUADSTU4145Params, Release, 1),
        QMK_SLOT(IUADSTU4145Params, QueryInterface, 2),
        QMK_SLOT(IUADSTU4145Params, IsNamedCurve, 3),
        QMK_SLOT(IUADSTU4145Params, IsPolynomialBasis, 4),
        QMK_SLOT(IUADSTU4145Params, GetCurve, 5),
        QMK_SLOT(IUADSTU4145Params, GetNamedCurve, 6),
        QMK_SLOT(IUADSTU4145Params, SetCurve, 7),
        QMK_SLOT(IUADSTU4145Params, SetNamedCurve, 8),
        QMK_SLOT(IUADSTU4145Params, HasDKE, 9),
    };
    ExpectSlots(rows);
}

// HasPolynomial occupies slot 3 and so pushes the accessors to 4 and 5, one later than in the
// plain two-method interfaces, where the getter is 3 and the setter 4.
TEST(SlotTable, IUAECBinary) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAECBinary, AddRef, 0),         QMK_SLOT(IUAECBinary, Release, 1),
        QMK_SLOT(IUAECBinary, QueryInterface, 2), QMK_SLOT(IUAECBinary, HasPolynomial, 3),
        QMK_SLOT(IUAECBinary, GetCurve, 4),       QMK_SLOT(IUAECBinary, SetCurve, 5),
    };
    ExpectSlots(rows);
}

// Get at 3 and Set at 4 are the whole interface after the base. Reversing these two declarations
// would leave five slots as before, yet turn a host's read into a write, which is why both numbers
// are stated.
TEST(SlotTable, IUAPentanomial) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAPentanomial, AddRef, 0),
        QMK_SLOT(IUAPentanomial, Release, 1),
        QMK_SLOT(IUAPentanomial, QueryInterface, 2),
        QMK_SLOT(IUAPentanomial, Get, 3),
        QMK_SLOT(IUAPentanomial, Set, 4),
    };
    ExpectSlots(rows);
}

// A two-method interface: the getter follows QueryInterface directly and the setter closes the
// table at 4. Any further method has to take 5 or later for these two numbers to hold.
TEST(SlotTable, IUAECDHParams) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAECDHParams, AddRef, 0),         QMK_SLOT(IUAECDHParams, Release, 1),
        QMK_SLOT(IUAECDHParams, QueryInterface, 2), QMK_SLOT(IUAECDHParams, GetParams, 3),
        QMK_SLOT(IUAECDHParams, SetParams, 4),
    };
    ExpectSlots(rows);
}

// Slots 3 and 4 have the same roles here as in IUAECDHParams. The interfaces stay distinct even
// so: a call by number cannot tell which of the two it was given, so the host must request the
// right interface id first.
TEST(SlotTable, IUASharedInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(IUASharedInfo, AddRef, 0),         QMK_SLOT(IUASharedInfo, Release, 1),
        QMK_SLOT(IUASharedInfo, QueryInterface, 2), QMK_SLOT(IUASharedInfo, GetSharedInfo, 3),
        QMK_SLOT(IUASharedInfo, SetSharedInfo, 4),
    };
    ExpectSlots(rows);
}

// The accessors are named plainly Get and Set, as in IUAPentanomial. The name alone does not
// identify a method across these tables; interface and slot together do, which is why each row
// repeats the interface.
TEST(SlotTable, IUAGOST28147Parameters) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAGOST28147Parameters, AddRef, 0),
        QMK_SLOT(IUAGOST28147Parameters, Release, 1),
        QMK_SLOT(IUAGOST28147Parameters, QueryInterface, 2),
        QMK_SLOT(IUAGOST28147Parameters, Get, 3),
        QMK_SLOT(IUAGOST28147Parameters, Set, 4),
    };
    ExpectSlots(rows);
}

// Only the IV pair follows the base, at 3 and 4. The triple-DES and AES CBC interfaces below place
// their GetIV and SetIV at the same numbers, so one host routine written for slots 3 and 4 finds
// the same two roles in all three.
TEST(SlotTable, IUAGOST28147DEParams) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAGOST28147DEParams, AddRef, 0),
        QMK_SLOT(IUAGOST28147DEParams, Release, 1),
        QMK_SLOT(IUAGOST28147DEParams, QueryInterface, 2),
        QMK_SLOT(IUAGOST28147DEParams, GetIV, 3),
        QMK_SLOT(IUAGOST28147DEParams, SetIV, 4),
    };
    ExpectSlots(rows);
}

// Five slots, with the getter at 3 and the setter at 4. If a query were declared ahead of Get, as
// HasPolynomial is in IUAECBinary, both rows would be off by one.
TEST(SlotTable, IUAGOST28147KDPParams) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAGOST28147KDPParams, AddRef, 0),
        QMK_SLOT(IUAGOST28147KDPParams, Release, 1),
        QMK_SLOT(IUAGOST28147KDPParams, QueryInterface, 2),
        QMK_SLOT(IUAGOST28147KDPParams, Get, 3),
        QMK_SLOT(IUAGOST28147KDPParams, Set, 4),
    };
    ExpectSlots(rows);
}

// The S-box has its own interface with its own numbering, starting again at 3. Its Get and Set do
// not continue the numbers of the other GOST 28147 interfaces, so a method added to one of those
// leaves this table untouched.
TEST(SlotTable, IUAGOST28147SBox) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAGOST28147SBox, AddRef, 0),
        QMK_SLOT(IUAGOST28147SBox, Release, 1),
        QMK_SLOT(IUAGOST28147SBox, QueryInterface, 2),
        QMK_SLOT(IUAGOST28147SBox, Get, 3),
        QMK_SLOT(IUAGOST28147SBox, Set, 4),
    };
    ExpectSlots(rows);
}

// GetIV is 3 and SetIV is 4, the same layout as for AES. The slot numbers say nothing about the IV
// length, which differs between the ciphers: 8 bytes for a triple-DES block, 16 for an AES block.
TEST(SlotTable, IUATDESCBCParams) {
    const SlotRow rows[] = {
        QMK_SLOT(IUATDESCBCParams, AddRef, 0),         QMK_SLOT(IUATDESCBCParams, Release, 1),
        QMK_SLOT(IUATDESCBCParams, QueryInterface, 2), QMK_SLOT(IUATDESCBCParams, GetIV, 3),
        QMK_SLOT(IUATDESCBCParams, SetIV, 4),
    };
    ExpectSlots(rows);
}

// Kept as a separate table although its numbers match the triple-DES one, because each interface
// has its own declaration and can drift on its own. A change made to only one of them fails only
// its own test.
TEST(SlotTable, IUAAESCBCParams) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAAESCBCParams, AddRef, 0),         QMK_SLOT(IUAAESCBCParams, Release, 1),
        QMK_SLOT(IUAAESCBCParams, QueryInterface, 2), QMK_SLOT(IUAAESCBCParams, GetIV, 3),
        QMK_SLOT(IUAAESCBCParams, SetIV, 4),
    };
    ExpectSlots(rows);
}

// Sixteen slots, 0 to 15, all named. The Private form of an operation comes right after the plain
// form: AddRecipient 9 and AddRecipientPrivate 10, DecryptKey 11 and DecryptKeyPrivate 12.
// IsPrivateScheme is not grouped with them but stands last, at 15, so placing it beside the
// operations it relates to would renumber the removals at 13 and 14.
TEST(SlotTable, IUAKeyAgreeRecipInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAKeyAgreeRecipInfo, AddRef, 0),
        QMK_SLOT(IUAKeyAgreeRecipInfo, Release, 1),
        QMK_SLOT(IUAKeyAgreeRecipInfo, QueryInterface, 2),
        QMK_SLOT(IUAKeyAgreeRecipInfo, GetOriginator, 3),
        QMK_SLOT(IUAKeyAgreeRecipInfo, SetOriginator, 4),
        QMK_SLOT(IUAKeyAgreeRecipInfo, GenerateUKM, 5),
        QMK_SLOT(IUAKeyAgreeRecipInfo, RemoveUKM, 6),
        QMK_SLOT(IUAKeyAgreeRecipInfo, GetRecipientEncryptedKeyCount, 7),
        QMK_SLOT(IUAKeyAgreeRecipInfo, GetRecipientEncryptedKeyRID, 8),
        QMK_SLOT(IUAKeyAgreeRecipInfo, AddRecipient, 9),
        QMK_SLOT(IUAKeyAgreeRecipInfo, AddRecipientPrivate, 10),
        QMK_SLOT(IUAKeyAgreeRecipInfo, DecryptKey, 11),
        QMK_SLOT(IUAKeyAgreeRecipInfo, DecryptKeyPrivate, 12),
        QMK_SLOT(IUAKeyAgreeRecipInfo, RemoveRecipientEncryptedKey, 13),
        QMK_SLOT(IUAKeyAgreeRecipInfo, RemoveAllRecipientEncryptedKeys, 14),
        QMK_SLOT(IUAKeyAgreeRecipInfo, IsPrivateScheme, 15),
    };
    // The encrypted-key methods address a list: the count is at 7 and the recipient id lookup at
    // 8, while the removals come only after the add and decrypt methods, at 13 for one entry and
    // 14 for all of them. A lookup added next to slot 8 would shift seven rows, 9 to 15.
    ExpectSlots(rows);
}

// DecryptKey is slot 6 here but slot 11 in IUAKeyAgreeRecipInfo. A host that handles both
// recipient kinds must choose the number by interface: slot 6 on the key agreement object is
// RemoveUKM, so a mixed-up call would drop data in place of decrypting.
TEST(SlotTable, IUAKeyTransRecipInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAKeyTransRecipInfo, AddRef, 0),
        QMK_SLOT(IUAKeyTransRecipInfo, Release, 1),
        QMK_SLOT(IUAKeyTransRecipInfo, QueryInterface, 2),
        QMK_SLOT(IUAKeyTransRecipInfo, GetRecipientID, 3),
        QMK_SLOT(IUAKeyTransRecipInfo, SetRecipientID, 4),
        QMK_SLOT(IUAKeyTransRecipInfo, EncryptKey, 5),
        QMK_SLOT(IUAKeyTransRecipInfo, DecryptKey, 6),
    };
    ExpectSlots(rows);
}

// GetKey 3 and SetKey 4, the numbers IUAPublicKey also uses. Because private and public key share
// them, passing the wrong one of the two objects by slot still lands on a key accessor; only the
// interface id separates them.
TEST(SlotTable, IUAPrivateKey) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAPrivateKey, AddRef, 0),         QMK_SLOT(IUAPrivateKey, Release, 1),
        QMK_SLOT(IUAPrivateKey, QueryInterface, 2), QMK_SLOT(IUAPrivateKey, GetKey, 3),
        QMK_SLOT(IUAPrivateKey, SetKey, 4),
    };
    ExpectSlots(rows);
}

// Mirrors the private key table, so the pair has to move together if the layout is ever extended.
// Appending at 5 keeps both existing numbers valid for hosts that already call them.
TEST(SlotTable, IUAPublicKey) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAPublicKey, AddRef, 0),         QMK_SLOT(IUAPublicKey, Release, 1),
        QMK_SLOT(IUAPublicKey, QueryInterface, 2), QMK_SLOT(IUAPublicKey, GetKey, 3),
        QMK_SLOT(IUAPublicKey, SetKey, 4),
    };
    ExpectSlots(rows);
}

// Three getter and setter pairs in the order DSTU, RSA, ECDSA. With k as 0, 1 or 2 the getter is
// at 3 + 2k and the setter one later, so ECDSA, with k = 2, gives 7 and 8. A fourth kind fits at 9
// and 10 without moving the others.
TEST(SlotTable, IUASignature) {
    const SlotRow rows[] = {
        QMK_SLOT(IUASignature, AddRef, 0),         QMK_SLOT(IUASignature, Release, 1),
        QMK_SLOT(IUASignature, QueryInterface, 2), QMK_SLOT(IUASignature, GetDSTU, 3),
        QMK_SLOT(IUASignature, SetDSTU, 4),        QMK_SLOT(IUASignature, GetRSA, 5),
        QMK_SLOT(IUASignature, SetRSA, 6),         QMK_SLOT(IUASignature, GetECDSA, 7),
        QMK_SLOT(IUASignature, SetECDSA, 8),
    };
    ExpectSlots(rows);
}

// GetParams and SetParams take 3 and 4. The extended interface below keeps slot 3 under the same
// name but calls slot 4 SetSpecified, so this table and that one need separate rows for the
// setter.
TEST(SlotTable, IUAECParameters) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAECParameters, AddRef, 0),         QMK_SLOT(IUAECParameters, Release, 1),
        QMK_SLOT(IUAECParameters, QueryInterface, 2), QMK_SLOT(IUAECParameters, GetParams, 3),
        QMK_SLOT(IUAECParameters, SetParams, 4),
    };
    ExpectSlots(rows);
}

// Offers two ways to state a curve: SetSpecified at 4 takes full parameters, SetCurveOID at 7 an
// identifier. IsNamedCurve at 5 sits between them, ahead of GetCurveOID at 6, so a host can ask
// which form is held before it reads the identifier.
TEST(SlotTable, IUAECParametersEx) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAECParametersEx, AddRef, 0),
        QMK_SLOT(IUAECParametersEx, Release, 1),
        QMK_SLOT(IUAECParametersEx, QueryInterface, 2),
        QMK_SLOT(IUAECParametersEx, GetParams, 3),
        QMK_SLOT(IUAECParametersEx, SetSpecified, 4),
        QMK_SLOT(IUAECParametersEx, IsNamedCurve, 5),
        QMK_SLOT(IUAECParametersEx, GetCurveOID, 6),
        QMK_SLOT(IUAECParametersEx, SetCurveOID, 7),
    };
    ExpectSlots(rows);
}

// The private key has a plain pair at 3 and 4, while the parameters and the public key each have a
// Has, Get and Set group, at 5 to 7 and 8 to 10. Within a group the query comes first, so Get is
// Has + 1 and Set is Has + 2: for the public key 8, 9 and 10. A Remove method added to the
// parameter group would push the public key group on by one.
TEST(SlotTable, IUAECPrivateKey) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAECPrivateKey, AddRef, 0),         QMK_SLOT(IUAECPrivateKey, Release, 1),
        QMK_SLOT(IUAECPrivateKey, QueryInterface, 2), QMK_SLOT(IUAECPrivateKey, GetPrivateKey, 3),
        QMK_SLOT(IUAECPrivateKey, SetPrivateKey, 4),  QMK_SLOT(IUAECPrivateKey, HasParameters, 5),
        QMK_SLOT(IUAECPrivateKey, GetParameters, 6),  QMK_SLOT(IUAECPrivateKey, SetParameters, 7),
        QMK_SLOT(IUAECPrivateKey, HasPublicKey, 8),   QMK_SLOT(IUAECPrivateKey, GetPublicKey, 9),
        QMK_SLOT(IUAECPrivateKey, SetPublicKey, 10),
    };
    ExpectSlots(rows);
}

// GetValue 3 and SetValue 4. In IUAExtension the method called GetValue is at 8, so the number
// cannot be carried over from an interface that merely uses the same method name.
TEST(SlotTable, IUAECSignature) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAECSignature, AddRef, 0),         QMK_SLOT(IUAECSignature, Release, 1),
        QMK_SLOT(IUAECSignature, QueryInterface, 2), QMK_SLOT(IUAECSignature, GetValue, 3),
        QMK_SLOT(IUAECSignature, SetValue, 4),
    };
    ExpectSlots(rows);
}

// The same key pair at 3 and 4 as the generic public key interface. The RSA private key tables
// that follow also put their getter at 3 and their setter at 4.
TEST(SlotTable, IUARSAPubKey) {
    const SlotRow rows[] = {
        QMK_SLOT(IUARSAPubKey, AddRef, 0),         QMK_SLOT(IUARSAPubKey, Release, 1),
        QMK_SLOT(IUARSAPubKey, QueryInterface, 2), QMK_SLOT(IUARSAPubKey, GetKey, 3),
        QMK_SLOT(IUARSAPubKey, SetKey, 4),
    };
    ExpectSlots(rows);
}

// Starts with the two slots of IUARSAPrivKey, then adds GetKeyInfo at 5 and three version methods.
// In that group the removal comes first: RemoveVersion 6, GetVersion 7, SetVersion 8. The
// extension groups further down put it last, so reordering this group to match them would change
// all three numbers.
TEST(SlotTable, IUARSAPrivKeyStandard) {
    const SlotRow rows[] = {
        QMK_SLOT(IUARSAPrivKeyStandard, AddRef, 0),
        QMK_SLOT(IUARSAPrivKeyStandard, Release, 1),
        QMK_SLOT(IUARSAPrivKeyStandard, QueryInterface, 2),
        QMK_SLOT(IUARSAPrivKeyStandard, GetKey, 3),
        QMK_SLOT(IUARSAPrivKeyStandard, SetKey, 4),
        QMK_SLOT(IUARSAPrivKeyStandard, GetKeyInfo, 5),
        QMK_SLOT(IUARSAPrivKeyStandard, RemoveVersion, 6),
        QMK_SLOT(IUARSAPrivKeyStandard, GetVersion, 7),
        QMK_SLOT(IUARSAPrivKeyStandard, SetVersion, 8),
    };
    ExpectSlots(rows);
}

// Here the accessors are called Get and Set, not GetKey and SetKey as in the neighbouring RSA
// interfaces, yet they hold the same slots 3 and 4. For a host calling by number the difference in
// name has no effect; for the rows it matters, as they name the method.
TEST(SlotTable, IUARSAPrivKeyCustom) {
    const SlotRow rows[] = {
        QMK_SLOT(IUARSAPrivKeyCustom, AddRef, 0),
        QMK_SLOT(IUARSAPrivKeyCustom, Release, 1),
        QMK_SLOT(IUARSAPrivKeyCustom, QueryInterface, 2),
        QMK_SLOT(IUARSAPrivKeyCustom, Get, 3),
        QMK_SLOT(IUARSAPrivKeyCustom, Set, 4),
    };
    ExpectSlots(rows);
}

// The shortest of the RSA private key layouts that use the GetKey and SetKey names. The standard
// interface above agrees with it up to slot 4 and goes on to 8, so slots 5 and higher exist only
// there.
TEST(SlotTable, IUARSAPrivKey) {
    const SlotRow rows[] = {
        QMK_SLOT(IUARSAPrivKey, AddRef, 0),         QMK_SLOT(IUARSAPrivKey, Release, 1),
        QMK_SLOT(IUARSAPrivKey, QueryInterface, 2), QMK_SLOT(IUARSAPrivKey, GetKey, 3),
        QMK_SLOT(IUARSAPrivKey, SetKey, 4),
    };
    ExpectSlots(rows);
}

// Encode 3 and Decode 4 open the signed type, certificate and CRL tables too. Changing their order
// here alone would break the agreement between this interface and those larger ones.
TEST(SlotTable, IUAType) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAType, AddRef, 0),         QMK_SLOT(IUAType, Release, 1),
        QMK_SLOT(IUAType, QueryInterface, 2), QMK_SLOT(IUAType, Encode, 3),
        QMK_SLOT(IUAType, Decode, 4),
    };
    ExpectSlots(rows);
}

// Extends the Encode and Decode layout with Sign at 5 and Verify at 6. The certificate and CRL
// tables begin with the same seven rows, so a host can encode, decode, sign or verify through the
// same numbers on each of them. The signing methods for RSA and ECDSA are not part of this common
// start.
TEST(SlotTable, IUASignedType) {
    const SlotRow rows[] = {
        QMK_SLOT(IUASignedType, AddRef, 0),         QMK_SLOT(IUASignedType, Release, 1),
        QMK_SLOT(IUASignedType, QueryInterface, 2), QMK_SLOT(IUASignedType, Encode, 3),
        QMK_SLOT(IUASignedType, Decode, 4),         QMK_SLOT(IUASignedType, Sign, 5),
        QMK_SLOT(IUASignedType, Verify, 6),
    };
    ExpectSlots(rows);
}

// Two layouts meet in one interface. The critical flag has its getter and setter side by side at 6
// and 7, but the value methods list both getters first, GetValue 8 and GetValueBytes 9, then both
// setters at 10 and 11. For the value a setter is therefore its getter + 2, so assuming getter + 1
// would turn a write of the value into a read of its bytes.
TEST(SlotTable, IUAExtension) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAExtension, AddRef, 0),         QMK_SLOT(IUAExtension, Release, 1),
        QMK_SLOT(IUAExtension, QueryInterface, 2), QMK_SLOT(IUAExtension, IsKnown, 3),
        QMK_SLOT(IUAExtension, GetCode, 4),        QMK_SLOT(IUAExtension, GetOID, 5),
        QMK_SLOT(IUAExtension, GetCritical, 6),    QMK_SLOT(IUAExtension, SetCritical, 7),
        QMK_SLOT(IUAExtension, GetValue, 8),       QMK_SLOT(IUAExtension, GetValueBytes, 9),
        QMK_SLOT(IUAExtension, SetValue, 10),      QMK_SLOT(IUAExtension, SetValueBytes, 11),
    };
    ExpectSlots(rows);
}

// The twelve slots from GetCount at 3 to RemoveAllExtensions at 14 form a block that returns in
// the certificate, CRL and revoked-entry tables at another offset. Add 28 for a certificate, 23
// for a CRL and 4 for a revoked entry: AddExtension is 9 here, then 37, 32 and 13. Adding a method
// inside this block would have to be weighed against all of those tables.
TEST(SlotTable, IUAExtensionRequest) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAExtensionRequest, AddRef, 0),
        QMK_SLOT(IUAExtensionRequest, Release, 1),
        QMK_SLOT(IUAExtensionRequest, QueryInterface, 2),
        QMK_SLOT(IUAExtensionRequest, GetCount, 3),
        QMK_SLOT(IUAExtensionRequest, GetExtension, 4),
        QMK_SLOT(IUAExtensionRequest, GetExtensionByCode, 5),
        QMK_SLOT(IUAExtensionRequest, GetExtensionByOID, 6),
        QMK_SLOT(IUAExtensionRequest, FindExtensionByCode, 7),
        QMK_SLOT(IUAExtensionRequest, FindExtensionByOID, 8),
        QMK_SLOT(IUAExtensionRequest, AddExtension, 9),
        QMK_SLOT(IUAExtensionRequest, InsertExtension, 10),
        QMK_SLOT(IUAExtensionRequest, RemoveExtension, 11),
        QMK_SLOT(IUAExtensionRequest, RemoveExtensionByCode, 12),
        QMK_SLOT(IUAExtensionRequest, RemoveExtensionByOID, 13),
        QMK_SLOT(IUAExtensionRequest, RemoveAllExtensions, 14),
    };
    // Slot 14 is the last one here, while the extended request uses 15 for
    // GetAuthorityInfoAccessExt. A method appended to this interface would need that same number,
    // so the two tables could no longer agree on a common start.
    ExpectSlots(rows);
}

// Slots 0 to 14 repeat IUAExtensionRequest row by row, so code written for the shorter interface
// can use the same numbers here. From 15 on there are sixteen groups of Get, Set and Remove, one
// for each kind of extension, which gives 48 slots and ends at 62.
TEST(SlotTable, IUAExtensionRequestEx) {
    // In the typed part the getter of group k, counted from 0, is at 15 + 3k, followed by Set and
    // Remove. Key usage is group 9, so 15 + 27 = 42 for Get, 43 for Set and 44 for Remove. A group
    // placed between two others would move each later group by three; after 62 it moves none.
    const SlotRow rows[] = {
        QMK_SLOT(IUAExtensionRequestEx, AddRef, 0),
        QMK_SLOT(IUAExtensionRequestEx, Release, 1),
        QMK_SLOT(IUAExtensionRequestEx, QueryInterface, 2),
        QMK_SLOT(IUAExtensionRequestEx, GetCount, 3),
        QMK_SLOT(IUAExtensionRequestEx, GetExtension, 4),
        QMK_SLOT(IUAExtensionRequestEx, GetExtensionByCode, 5),
        QMK_SLOT(IUAExtensionRequestEx, GetExtensionByOID, 6),
        QMK_SLOT(IUAExtensionRequestEx, FindExtensionByCode, 7),
        QMK_SLOT(IUAExtensionRequestEx, FindExtensionByOID, 8),
        QMK_SLOT(IUAExtensionRequestEx, AddExtension, 9),
        QMK_SLOT(IUAExtensionRequestEx, InsertExtension, 10),
        QMK_SLOT(IUAExtensionRequestEx, RemoveExtension, 11),
        QMK_SLOT(IUAExtensionRequestEx, RemoveExtensionByCode, 12),
        QMK_SLOT(IUAExtensionRequestEx, RemoveExtensionByOID, 13),
        QMK_SLOT(IUAExtensionRequestEx, RemoveAllExtensions, 14),
        QMK_SLOT(IUAExtensionRequestEx, GetAuthorityInfoAccessExt, 15),
        QMK_SLOT(IUAExtensionRequestEx, SetAuthorityInfoAccessExt, 16),
        QMK_SLOT(IUAExtensionRequestEx, RemoveAuthorityInfoAccessExt, 17),
        QMK_SLOT(IUAExtensionRequestEx, GetBasicConstraintsExt, 18),
        QMK_SLOT(IUAExtensionRequestEx, SetBasicConstraintsExt, 19),
        QMK_SLOT(IUAExtensionRequestEx, RemoveBasicConstraintsExt, 20),
        QMK_SLOT(IUAExtensionRequestEx, GetCertPoliciesExt, 21),
        QMK_SLOT(IUAExtensionRequestEx, SetCertPoliciesExt, 22),
        QMK_SLOT(IUAExtensionRequestEx, RemoveCertPoliciesExt, 23),
        QMK_SLOT(IUAExtensionRequestEx, GetCRLDistrPointsExt, 24),
        QMK_SLOT(IUAExtensionRequestEx, SetCRLDistrPointsExt, 25),
        QMK_SLOT(IUAExtensionRequestEx, RemoveCRLDistrPointsExt, 26),
        QMK_SLOT(IUAExtensionRequestEx, GetFreshestCRLExt, 27),
        QMK_SLOT(IUAExtensionRequestEx, SetFreshestCRLExt, 28),
        QMK_SLOT(IUAExtensionRequestEx, RemoveFreshestCRLExt, 29),
        QMK_SLOT(IUAExtensionRequestEx, GetDSTUPublicKeyExt, 30),
        QMK_SLOT(IUAExtensionRequestEx, SetDSTUPublicKeyExt, 31),
        QMK_SLOT(IUAExtensionRequestEx, RemoveDSTUPublicKeyExt, 32),
        QMK_SLOT(IUAExtensionRequestEx, GetPublicKeyIDExt, 33),
        QMK_SLOT(IUAExtensionRequestEx, SetPublicKeyIDExt, 34),
        QMK_SLOT(IUAExtensionRequestEx, RemovePublicKeyIDExt, 35),
        QMK_SLOT(IUAExtensionRequestEx, GetExtKeyUsageExt, 36),
        QMK_SLOT(IUAExtensionRequestEx, SetExtKeyUsageExt, 37),
        QMK_SLOT(IUAExtensionRequestEx, RemoveExtKeyUsageExt, 38),
        QMK_SLOT(IUAExtensionRequestEx, GetInvalidityDateExt, 39),
        QMK_SLOT(IUAExtensionRequestEx, SetInvalidityDateExt, 40),
        QMK_SLOT(IUAExtensionRequestEx, RemoveInvalidityDateExt, 41),
        QMK_SLOT(IUAExtensionRequestEx, GetKeyUsageExt, 42),
        QMK_SLOT(IUAExtensionRequestEx, SetKeyUsageExt, 43),
        QMK_SLOT(IUAExtensionRequestEx, RemoveKeyUsageExt, 44),
        QMK_SLOT(IUAExtensionRequestEx, GetKeyUsagePeriodExt, 45),
        QMK_SLOT(IUAExtensionRequestEx, SetKeyUsagePeriodExt, 46),
        QMK_SLOT(IUAExtensionRequestEx, RemoveKeyUsagePeriodExt, 47),
        QMK_SLOT(IUAExtensionRequestEx, GetQCStatementsExt, 48),
        QMK_SLOT(IUAExtensionRequestEx, SetQCStatementsExt, 49),
        QMK_SLOT(IUAExtensionRequestEx, RemoveQCStatementsExt, 50),
        QMK_SLOT(IUAExtensionRequestEx, GetSubjectAltNameExt, 51),
        QMK_SLOT(IUAExtensionRequestEx, SetSubjectAltNameExt, 52),
        QMK_SLOT(IUAExtensionRequestEx, RemoveSubjectAltNameExt, 53),
        QMK_SLOT(IUAExtensionRequestEx, GetSubjDirAttrsExt, 54),
        QMK_SLOT(IUAExtensionRequestEx, SetSubjDirAttrsExt, 55),
        QMK_SLOT(IUAExtensionRequestEx, RemoveSubjDirAttrsExt, 56),
        QMK_SLOT(IUAExtensionRequestEx, GetSubjectInfoAccessExt, 57),
        QMK_SLOT(IUAExtensionRequestEx, SetSubjectInfoAccessExt, 58),
        QMK_SLOT(IUAExtensionRequestEx, RemoveSubjectInfoAccessExt, 59),
        QMK_SLOT(IUAExtensionRequestEx, GetSubjectKeyIDExt, 60),
        QMK_SLOT(IUAExtensionRequestEx, SetSubjectKeyIDExt, 61),
        QMK_SLOT(IUAExtensionRequestEx, RemoveSubjectKeyIDExt, 62),
    };
    // The group order is not that of the certificate. Subject directory attributes and subject
    // information access come after the alternative name here, at 54 and 57, but before key usage
    // there, at 77 and 80. No single offset converts a slot of this table to the certificate's:
    // the basic constraints getters differ by 35, those for key usage by 41.
    ExpectSlots(rows);
}

// Covers slots 0 to 97 with 94 rows. Slots 10, 13, 18 and 21 have none; each lies between the Text
// and the Name form of an issuer or subject accessor. Their neighbours hold them in place: if slot
// 10 disappeared, GetIssuerName would fall from 11 to 10 and its row would fail, along with the
// rows after it.
TEST(SlotTable, IUACertificate) {
    // After the seven slots shared with IUASignedType come the certificate fields, with getter and
    // setter placed in three ways. Serial number and validity have them adjacent, at 7 and 8 and
    // at 15 and 16. The issuer and subject setters are three slots after their getters, 9 to 12
    // and 17 to 20. The DSTU key and the key info are two apart, 25 to 27 and 26 to 28.
    const SlotRow rows[] = {
        QMK_SLOT(IUACertificate, AddRef, 0),
        QMK_SLOT(IUACertificate, Release, 1),
        QMK_SLOT(IUACertificate, QueryInterface, 2),
        QMK_SLOT(IUACertificate, Encode, 3),
        QMK_SLOT(IUACertificate, Decode, 4),
        QMK_SLOT(IUACertificate, Sign, 5),
        QMK_SLOT(IUACertificate, Verify, 6),
        QMK_SLOT(IUACertificate, GetSerialNumber, 7),
        QMK_SLOT(IUACertificate, SetSerialNumber, 8),
        QMK_SLOT(IUACertificate, GetIssuerText, 9),
        QMK_SLOT(IUACertificate, GetIssuerName, 11),
        QMK_SLOT(IUACertificate, SetIssuerText, 12),
        QMK_SLOT(IUACertificate, SetIssuerName, 14),
        QMK_SLOT(IUACertificate, GetValidity, 15),
        QMK_SLOT(IUACertificate, SetValidity, 16),
        QMK_SLOT(IUACertificate, GetSubjectText, 17),
        QMK_SLOT(IUACertificate, GetSubjectName, 19),
        QMK_SLOT(IUACertificate, SetSubjectText, 20),
        QMK_SLOT(IUACertificate, SetSubjectName, 22),
        QMK_SLOT(IUACertificate, GetPublicKeyAlgorithmKind, 23),
        QMK_SLOT(IUACertificate, GetSignatureAlgorithmKind, 24),
        QMK_SLOT(IUACertificate, GetDSTUPublicKey, 25),
        QMK_SLOT(IUACertificate, GetPublicKeyInfo, 26),
        QMK_SLOT(IUACertificate, SetDSTUPublicKey, 27),
        QMK_SLOT(IUACertificate, SetPublicKeyInfo, 28),
        QMK_SLOT(IUACertificate, GetRSAPublicKey, 29),
        QMK_SLOT(IUACertificate, SetRSAPublicKey, 30),
        QMK_SLOT(IUACertificate, GetExtensionCount, 31),
        QMK_SLOT(IUACertificate, GetExtension, 32),
        QMK_SLOT(IUACertificate, GetExtensionByCode, 33),
        QMK_SLOT(IUACertificate, GetExtensionByOID, 34),
        QMK_SLOT(IUACertificate, FindExtensionByCode, 35),
        QMK_SLOT(IUACertificate, FindExtensionByOID, 36),
        QMK_SLOT(IUACertificate, AddExtension, 37),
        QMK_SLOT(IUACertificate, InsertExtension, 38),
        QMK_SLOT(IUACertificate, RemoveExtension, 39),
        QMK_SLOT(IUACertificate, RemoveExtensionByCode, 40),
        QMK_SLOT(IUACertificate, RemoveExtensionByOID, 41),
        QMK_SLOT(IUACertificate, RemoveAllExtensions, 42),
        QMK_SLOT(IUACertificate, GetExtensions, 43),
        QMK_SLOT(IUACertificate, SetExtensions, 44),
        QMK_SLOT(IUACertificate, SignRSA, 45),
        QMK_SLOT(IUACertificate, VerifyRSA, 46),
        QMK_SLOT(IUACertificate, GetAuthorityInfoAccessExt, 47),
        QMK_SLOT(IUACertificate, SetAuthorityInfoAccessExt, 48),
        QMK_SLOT(IUACertificate, RemoveAuthorityInfoAccessExt, 49),
        QMK_SLOT(IUACertificate, GetAuthorityKeyIDExt, 50),
        QMK_SLOT(IUACertificate, SetAuthorityKeyIDExt, 51),
        QMK_SLOT(IUACertificate, RemoveAuthorityKeyIDExt, 52),
        QMK_SLOT(IUACertificate, GetBasicConstraintsExt, 53),
        QMK_SLOT(IUACertificate, SetBasicConstraintsExt, 54),
        QMK_SLOT(IUACertificate, RemoveBasicConstraintsExt, 55),
        QMK_SLOT(IUACertificate, GetCertPoliciesExt, 56),
        QMK_SLOT(IUACertificate, SetCertPoliciesExt, 57),
        QMK_SLOT(IUACertificate, RemoveCertPoliciesExt, 58),
        QMK_SLOT(IUACertificate, GetCRLDistrPointsExt, 59),
        QMK_SLOT(IUACertificate, SetCRLDistrPointsExt, 60),
        QMK_SLOT(IUACertificate, RemoveCRLDistrPointsExt, 61),
        QMK_SLOT(IUACertificate, GetFreshestCRLExt, 62),
        QMK_SLOT(IUACertificate, SetFreshestCRLExt, 63),
        QMK_SLOT(IUACertificate, RemoveFreshestCRLExt, 64),
        QMK_SLOT(IUACertificate, GetDSTUPublicKeyExt, 65),
        QMK_SLOT(IUACertificate, SetDSTUPublicKeyExt, 66),
        QMK_SLOT(IUACertificate, RemoveDSTUPublicKeyExt, 67),
        QMK_SLOT(IUACertificate, GetPublicKeyIDExt, 68),
        QMK_SLOT(IUACertificate, SetPublicKeyIDExt, 69),
        QMK_SLOT(IUACertificate, RemovePublicKeyIDExt, 70),
        QMK_SLOT(IUACertificate, GetExtKeyUsageExt, 71),
        QMK_SLOT(IUACertificate, SetExtKeyUsageExt, 72),
        QMK_SLOT(IUACertificate, RemoveExtKeyUsageExt, 73),
        QMK_SLOT(IUACertificate, GetIssuerAltNameExt, 74),
        QMK_SLOT(IUACertificate, SetIssuerAltNameExt, 75),
        QMK_SLOT(IUACertificate, RemoveIssuerAltNameExt, 76),
        QMK_SLOT(IUACertificate, GetSubjDirAttrsExt, 77),
        QMK_SLOT(IUACertificate, SetSubjDirAttrsExt, 78),
        QMK_SLOT(IUACertificate, RemoveSubjDirAttrsExt, 79),
        QMK_SLOT(IUACertificate, GetSubjectInfoAccessExt, 80),
        QMK_SLOT(IUACertificate, SetSubjectInfoAccessExt, 81),
        QMK_SLOT(IUACertificate, RemoveSubjectInfoAccessExt, 82),
        QMK_SLOT(IUACertificate, GetKeyUsageExt, 83),
        QMK_SLOT(IUACertificate, SetKeyUsageExt, 84),
        QMK_SLOT(IUACertificate, RemoveKeyUsageExt, 85),
        QMK_SLOT(IUACertificate, GetKeyUsagePeriodExt, 86),
        QMK_SLOT(IUACertificate, SetKeyUsagePeriodExt, 87),
        QMK_SLOT(IUACertificate, RemoveKeyUsagePeriodExt, 88),
        QMK_SLOT(IUACertificate, GetQCStatementsExt, 89),
        QMK_SLOT(IUACertificate, SetQCStatementsExt, 90),
        QMK_SLOT(IUACertificate, RemoveQCStatementsExt, 91),
        QMK_SLOT(IUACertificate, GetSubjectAltNameExt, 92),
        QMK_SLOT(IUACertificate, SetSubjectAltNameExt, 93),
        QMK_SLOT(IUACertificate, RemoveSubjectAltNameExt, 94),
        QMK_SLOT(IUACertificate, GetSubjectKeyIDExt, 95),
        QMK_SLOT(IUACertificate, SetSubjectKeyIDExt, 96),
        QMK_SLOT(IUACertificate, RemoveSubjectKeyIDExt, 97),
    };
    // The typed extension groups start at 47 and run Get, Set, Remove, with the getter at 47 + 3k.
    // There are seventeen, so the last, k = 16, begins at 95 and ends at 97. Compared with the
    // request, authority key id and issuer alternative name are added and the invalidity date is
    // absent, which is one reason the two sets of numbers differ.
    ExpectSlots(rows);
}

// Repeats slots 0 to 97 of IUACertificate under the same names, including the four slots without a
// row, then adds eight from 98 to 105. An edit to the shared part has to be made in this table, in
// the base table and in the EC table together, or one of the three tests will disagree with the
// others.
TEST(SlotTable, IUACertificateEx) {
    // The linked certificate groups use the order Set, Clear, Get, unlike the extension groups
    // before them with Get, Set, Remove. For the first link that is 98, 99 and 100; for the second
    // 101, 102 and 103. Calling the first slot of a group to read, as is right for an extension,
    // would here set a link.
    const SlotRow rows[] = {
        QMK_SLOT(IUACertificateEx, AddRef, 0),
        QMK_SLOT(IUACertificateEx, Release, 1),
        QMK_SLOT(IUACertificateEx, QueryInterface, 2),
        QMK_SLOT(IUACertificateEx, Encode, 3),
        QMK_SLOT(IUACertificateEx, Decode, 4),
        QMK_SLOT(IUACertificateEx, Sign, 5),
        QMK_SLOT(IUACertificateEx, Verify, 6),
        QMK_SLOT(IUACertificateEx, GetSerialNumber, 7),
        QMK_SLOT(IUACertificateEx, SetSerialNumber, 8),
        QMK_SLOT(IUACertificateEx, GetIssuerText, 9),
        QMK_SLOT(IUACertificateEx, GetIssuerName, 11),
        QMK_SLOT(IUACertificateEx, SetIssuerText, 12),
        QMK_SLOT(IUACertificateEx, SetIssuerName, 14),
        QMK_SLOT(IUACertificateEx, GetValidity, 15),
        QMK_SLOT(IUACertificateEx, SetValidity, 16),
        QMK_SLOT(IUACertificateEx, GetSubjectText, 17),
        QMK_SLOT(IUACertificateEx, GetSubjectName, 19),
        QMK_SLOT(IUACertificateEx, SetSubjectText, 20),
        QMK_SLOT(IUACertificateEx, SetSubjectName, 22),
        QMK_SLOT(IUACertificateEx, GetPublicKeyAlgorithmKind, 23),
        QMK_SLOT(IUACertificateEx, GetSignatureAlgorithmKind, 24),
        QMK_SLOT(IUACertificateEx, GetDSTUPublicKey, 25),
        QMK_SLOT(IUACertificateEx, GetPublicKeyInfo, 26),
        QMK_SLOT(IUACertificateEx, SetDSTUPublicKey, 27),
        QMK_SLOT(IUACertificateEx, SetPublicKeyInfo, 28),
        QMK_SLOT(IUACertificateEx, GetRSAPublicKey, 29),
        QMK_SLOT(IUACertificateEx, SetRSAPublicKey, 30),
        QMK_SLOT(IUACertificateEx, GetExtensionCount, 31),
        QMK_SLOT(IUACertificateEx, GetExtension, 32),
        QMK_SLOT(IUACertificateEx, GetExtensionByCode, 33),
        QMK_SLOT(IUACertificateEx, GetExtensionByOID, 34),
        QMK_SLOT(IUACertificateEx, FindExtensionByCode, 35),
        QMK_SLOT(IUACertificateEx, FindExtensionByOID, 36),
        QMK_SLOT(IUACertificateEx, AddExtension, 37),
        QMK_SLOT(IUACertificateEx, InsertExtension, 38),
        QMK_SLOT(IUACertificateEx, RemoveExtension, 39),
        QMK_SLOT(IUACertificateEx, RemoveExtensionByCode, 40),
        QMK_SLOT(IUACertificateEx, RemoveExtensionByOID, 41),
        QMK_SLOT(IUACertificateEx, RemoveAllExtensions, 42),
        QMK_SLOT(IUACertificateEx, GetExtensions, 43),
        QMK_SLOT(IUACertificateEx, SetExtensions, 44),
        QMK_SLOT(IUACertificateEx, SignRSA, 45),
        QMK_SLOT(IUACertificateEx, VerifyRSA, 46),
        QMK_SLOT(IUACertificateEx, GetAuthorityInfoAccessExt, 47),
        QMK_SLOT(IUACertificateEx, SetAuthorityInfoAccessExt, 48),
        QMK_SLOT(IUACertificateEx, RemoveAuthorityInfoAccessExt, 49),
        QMK_SLOT(IUACertificateEx, GetAuthorityKeyIDExt, 50),
        QMK_SLOT(IUACertificateEx, SetAuthorityKeyIDExt, 51),
        QMK_SLOT(IUACertificateEx, RemoveAuthorityKeyIDExt, 52),
        QMK_SLOT(IUACertificateEx, GetBasicConstraintsExt, 53),
        QMK_SLOT(IUACertificateEx, SetBasicConstraintsExt, 54),
        QMK_SLOT(IUACertificateEx, RemoveBasicConstraintsExt, 55),
        QMK_SLOT(IUACertificateEx, GetCertPoliciesExt, 56),
        QMK_SLOT(IUACertificateEx, SetCertPoliciesExt, 57),
        QMK_SLOT(IUACertificateEx, RemoveCertPoliciesExt, 58),
        QMK_SLOT(IUACertificateEx, GetCRLDistrPointsExt, 59),
        QMK_SLOT(IUACertificateEx, SetCRLDistrPointsExt, 60),
        QMK_SLOT(IUACertificateEx, RemoveCRLDistrPointsExt, 61),
        QMK_SLOT(IUACertificateEx, GetFreshestCRLExt, 62),
        QMK_SLOT(IUACertificateEx, SetFreshestCRLExt, 63),
        QMK_SLOT(IUACertificateEx, RemoveFreshestCRLExt, 64),
        QMK_SLOT(IUACertificateEx, GetDSTUPublicKeyExt, 65),
        QMK_SLOT(IUACertificateEx, SetDSTUPublicKeyExt, 66),
        QMK_SLOT(IUACertificateEx, RemoveDSTUPublicKeyExt, 67),
        QMK_SLOT(IUACertificateEx, GetPublicKeyIDExt, 68),
        QMK_SLOT(IUACertificateEx, SetPublicKeyIDExt, 69),
        QMK_SLOT(IUACertificateEx, RemovePublicKeyIDExt, 70),
        QMK_SLOT(IUACertificateEx, GetExtKeyUsageExt, 71),
        QMK_SLOT(IUACertificateEx, SetExtKeyUsageExt, 72),
        QMK_SLOT(IUACertificateEx, RemoveExtKeyUsageExt, 73),
        QMK_SLOT(IUACertificateEx, GetIssuerAltNameExt, 74),
        QMK_SLOT(IUACertificateEx, SetIssuerAltNameExt, 75),
        QMK_SLOT(IUACertificateEx, RemoveIssuerAltNameExt, 76),
        QMK_SLOT(IUACertificateEx, GetSubjDirAttrsExt, 77),
        QMK_SLOT(IUACertificateEx, SetSubjDirAttrsExt, 78),
        QMK_SLOT(IUACertificateEx, RemoveSubjDirAttrsExt, 79),
        QMK_SLOT(IUACertificateEx, GetSubjectInfoAccessExt, 80),
        QMK_SLOT(IUACertificateEx, SetSubjectInfoAccessExt, 81),
        QMK_SLOT(IUACertificateEx, RemoveSubjectInfoAccessExt, 82),
        QMK_SLOT(IUACertificateEx, GetKeyUsageExt, 83),
        QMK_SLOT(IUACertificateEx, SetKeyUsageExt, 84),
        QMK_SLOT(IUACertificateEx, RemoveKeyUsageExt, 85),
        QMK_SLOT(IUACertificateEx, GetKeyUsagePeriodExt, 86),
        QMK_SLOT(IUACertificateEx, SetKeyUsagePeriodExt, 87),
        QMK_SLOT(IUACertificateEx, RemoveKeyUsagePeriodExt, 88),
        QMK_SLOT(IUACertificateEx, GetQCStatementsExt, 89),
        QMK_SLOT(IUACertificateEx, SetQCStatementsExt, 90),
        QMK_SLOT(IUACertificateEx, RemoveQCStatementsExt, 91),
        QMK_SLOT(IUACertificateEx, GetSubjectAltNameExt, 92),
        QMK_SLOT(IUACertificateEx, SetSubjectAltNameExt, 93),
        QMK_SLOT(IUACertificateEx, RemoveSubjectAltNameExt, 94),
        QMK_SLOT(IUACertificateEx, GetSubjectKeyIDExt, 95),
        QMK_SLOT(IUACertificateEx, SetSubjectKeyIDExt, 96),
        QMK_SLOT(IUACertificateEx, RemoveSubjectKeyIDExt, 97),
        QMK_SLOT(IUACertificateEx, SetLinkedCert1, 98),
        QMK_SLOT(IUACertificateEx, ClearLinkedCert1, 99),
        QMK_SLOT(IUACertificateEx, GetLinkedCert1, 100),
        QMK_SLOT(IUACertificateEx, SetLinkedCert2, 101),
        QMK_SLOT(IUACertificateEx, ClearLinkedCert2, 102),
        QMK_SLOT(IUACertificateEx, GetLinkedCert2, 103),
        QMK_SLOT(IUACertificateEx, GetBase64, 104),
        QMK_SLOT(IUACertificateEx, GetPEM, 105),
    };
    // GetBase64 at 104 and GetPEM at 105 close this interface. The next number, 106, belongs to
    // GetECPublicKey in the EC interface, so the text export methods cannot be extended in place
    // while the EC table keeps its numbers.
    ExpectSlots(rows);
}

// The longest certificate layout: it takes over 0 to 105 from IUACertificateEx unchanged and adds
// seven slots, ending at 112. With four slots left without a row, 113 slots give 109 rows.
TEST(SlotTable, IUACertificateEC) {
    // The EC methods follow the older ones for their purpose but stand far from them. The RSA key
    // accessors are at 29 and 30 and the EC ones at 106 and 107; SignRSA and VerifyRSA are at 45
    // and 46, SignECDSA and VerifyECDSA at 108 and 109. Moving the EC methods beside their RSA
    // counterparts would renumber everything between.
    const SlotRow rows[] = {
        QMK_SLOT(IUACertificateEC, AddRef, 0),
        QMK_SLOT(IUACertificateEC, Release, 1),
        QMK_SLOT(IUACertificateEC, QueryInterface, 2),
        QMK_SLOT(IUACertificateEC, Encode, 3),
        QMK_SLOT(IUACertificateEC, Decode, 4),
        QMK_SLOT(IUACertificateEC, Sign, 5),
        QMK_SLOT(IUACertificateEC, Verify, 6),
        QMK_SLOT(IUACertificateEC, GetSerialNumber, 7),
        QMK_SLOT(IUACertificateEC, SetSerialNumber, 8),
        QMK_SLOT(IUACertificateEC, GetIssuerText, 9),
        QMK_SLOT(IUACertificateEC, GetIssuerName, 11),
        QMK_SLOT(IUACertificateEC, SetIssuerText, 12),
        QMK_SLOT(IUACertificateEC, SetIssuerName, 14),
        QMK_SLOT(IUACertificateEC, GetValidity, 15),
        QMK_SLOT(IUACertificateEC, SetValidity, 16),
        QMK_SLOT(IUACertificateEC, GetSubjectText, 17),
        QMK_SLOT(IUACertificateEC, GetSubjectName, 19),
        QMK_SLOT(IUACertificateEC, SetSubjectText, 20),
        QMK_SLOT(IUACertificateEC, SetSubjectName, 22),
        QMK_SLOT(IUACertificateEC, GetPublicKeyAlgorithmKind, 23),
        QMK_SLOT(IUACertificateEC, GetSignatureAlgorithmKind, 24),
        QMK_SLOT(IUACertificateEC, GetDSTUPublicKey, 25),
        QMK_SLOT(IUACertificateEC, GetPublicKeyInfo, 26),
        QMK_SLOT(IUACertificateEC, SetDSTUPublicKey, 27),
        QMK_SLOT(IUACertificateEC, SetPublicKeyInfo, 28),
        QMK_SLOT(IUACertificateEC, GetRSAPublicKey, 29),
        QMK_SLOT(IUACertificateEC, SetRSAPublicKey, 30),
        QMK_SLOT(IUACertificateEC, GetExtensionCount, 31),
        QMK_SLOT(IUACertificateEC, GetExtension, 32),
        QMK_SLOT(IUACertificateEC, GetExtensionByCode, 33),
        QMK_SLOT(IUACertificateEC, GetExtensionByOID, 34),
        QMK_SLOT(IUACertificateEC, FindExtensionByCode, 35),
        QMK_SLOT(IUACertificateEC, FindExtensionByOID, 36),
        QMK_SLOT(IUACertificateEC, AddExtension, 37),
        QMK_SLOT(IUACertificateEC, InsertExtension, 38),
        QMK_SLOT(IUACertificateEC, RemoveExtension, 39),
        QMK_SLOT(IUACertificateEC, RemoveExtensionByCode, 40),
        QMK_SLOT(IUACertificateEC, RemoveExtensionByOID, 41),
        QMK_SLOT(IUACertificateEC, RemoveAllExtensions, 42),
        QMK_SLOT(IUACertificateEC, GetExtensions, 43),
        QMK_SLOT(IUACertificateEC, SetExtensions, 44),
        QMK_SLOT(IUACertificateEC, SignRSA, 45),
        QMK_SLOT(IUACertificateEC, VerifyRSA, 46),
        QMK_SLOT(IUACertificateEC, GetAuthorityInfoAccessExt, 47),
        QMK_SLOT(IUACertificateEC, SetAuthorityInfoAccessExt, 48),
        QMK_SLOT(IUACertificateEC, RemoveAuthorityInfoAccessExt, 49),
        QMK_SLOT(IUACertificateEC, GetAuthorityKeyIDExt, 50),
        QMK_SLOT(IUACertificateEC, SetAuthorityKeyIDExt, 51),
        QMK_SLOT(IUACertificateEC, RemoveAuthorityKeyIDExt, 52),
        QMK_SLOT(IUACertificateEC, GetBasicConstraintsExt, 53),
        QMK_SLOT(IUACertificateEC, SetBasicConstraintsExt, 54),
        QMK_SLOT(IUACertificateEC, RemoveBasicConstraintsExt, 55),
        QMK_SLOT(IUACertificateEC, GetCertPoliciesExt, 56),
        QMK_SLOT(IUACertificateEC, SetCertPoliciesExt, 57),
        QMK_SLOT(IUACertificateEC, RemoveCertPoliciesExt, 58),
        QMK_SLOT(IUACertificateEC, GetCRLDistrPointsExt, 59),
        QMK_SLOT(IUACertificateEC, SetCRLDistrPointsExt, 60),
        QMK_SLOT(IUACertificateEC, RemoveCRLDistrPointsExt, 61),
        QMK_SLOT(IUACertificateEC, GetFreshestCRLExt, 62),
        QMK_SLOT(IUACertificateEC, SetFreshestCRLExt, 63),
        QMK_SLOT(IUACertificateEC, RemoveFreshestCRLExt, 64),
        QMK_SLOT(IUACertificateEC, GetDSTUPublicKeyExt, 65),
        QMK_SLOT(IUACertificateEC, SetDSTUPublicKeyExt, 66),
        QMK_SLOT(IUACertificateEC, RemoveDSTUPublicKeyExt, 67),
        QMK_SLOT(IUACertificateEC, GetPublicKeyIDExt, 68),
        QMK_SLOT(IUACertificateEC, SetPublicKeyIDExt, 69),
        QMK_SLOT(IUACertificateEC, RemovePublicKeyIDExt, 70),
        QMK_SLOT(IUACertificateEC, GetExtKeyUsageExt, 71),
        QMK_SLOT(IUACertificateEC, SetExtKeyUsageExt, 72),
        QMK_SLOT(IUACertificateEC, RemoveExtKeyUsageExt, 73),
        QMK_SLOT(IUACertificateEC, GetIssuerAltNameExt, 74),
        QMK_SLOT(IUACertificateEC, SetIssuerAltNameExt, 75),
        QMK_SLOT(IUACertificateEC, RemoveIssuerAltNameExt, 76),
        QMK_SLOT(IUACertificateEC, GetSubjDirAttrsExt, 77),
        QMK_SLOT(IUACertificateEC, SetSubjDirAttrsExt, 78),
        QMK_SLOT(IUACertificateEC, RemoveSubjDirAttrsExt, 79),
        QMK_SLOT(IUACertificateEC, GetSubjectInfoAccessExt, 80),
        QMK_SLOT(IUACertificateEC, SetSubjectInfoAccessExt, 81),
        QMK_SLOT(IUACertificateEC, RemoveSubjectInfoAccessExt, 82),
        QMK_SLOT(IUACertificateEC, GetKeyUsageExt, 83),
        QMK_SLOT(IUACertificateEC, SetKeyUsageExt, 84),
        QMK_SLOT(IUACertificateEC, RemoveKeyUsageExt, 85),
        QMK_SLOT(IUACertificateEC, GetKeyUsagePeriodExt, 86),
        QMK_SLOT(IUACertificateEC, SetKeyUsagePeriodExt, 87),
        QMK_SLOT(IUACertificateEC, RemoveKeyUsagePeriodExt, 88),
        QMK_SLOT(IUACertificateEC, GetQCStatementsExt, 89),
        QMK_SLOT(IUACertificateEC, SetQCStatementsExt, 90),
        QMK_SLOT(IUACertificateEC, RemoveQCStatementsExt, 91),
        QMK_SLOT(IUACertificateEC, GetSubjectAltNameExt, 92),
        QMK_SLOT(IUACertificateEC, SetSubjectAltNameExt, 93),
        QMK_SLOT(IUACertificateEC, RemoveSubjectAltNameExt, 94),
        QMK_SLOT(IUACertificateEC, GetSubjectKeyIDExt, 95),
        QMK_SLOT(IUACertificateEC, SetSubjectKeyIDExt, 96),
        QMK_SLOT(IUACertificateEC, RemoveSubjectKeyIDExt, 97),
        QMK_SLOT(IUACertificateEC, SetLinkedCert1, 98),
        QMK_SLOT(IUACertificateEC, ClearLinkedCert1, 99),
        QMK_SLOT(IUACertificateEC, GetLinkedCert1, 100),
        QMK_SLOT(IUACertificateEC, SetLinkedCert2, 101),
        QMK_SLOT(IUACertificateEC, ClearLinkedCert2, 102),
        QMK_SLOT(IUACertificateEC, GetLinkedCert2, 103),
        QMK_SLOT(IUACertificateEC, GetBase64, 104),
        QMK_SLOT(IUACertificateEC, GetPEM, 105),
        QMK_SLOT(IUACertificateEC, GetECPublicKey, 106),
        QMK_SLOT(IUACertificateEC, SetECPublicKey, 107),
        QMK_SLOT(IUACertificateEC, SignECDSA, 108),
        QMK_SLOT(IUACertificateEC, VerifyECDSA, 109),
        QMK_SLOT(IUACertificateEC, SetLinkedCert3, 110),
        QMK_SLOT(IUACertificateEC, ClearLinkedCert3, 111),
        QMK_SLOT(IUACertificateEC, GetLinkedCert3, 112),
    };
    // The third link does not continue the first two. They start at 98 and 101, so a step of three
    // would suggest 104, but that slot is GetBase64; SetLinkedCert3 is at 110, behind the ECDSA
    // methods. A host must therefore not compute the slot from the link number. The order Set,
    // Clear, Get is kept within the group.
    ExpectSlots(rows);
}

// Starts like the certificate with the signed type methods, but a CRL has no serial number pair,
// so the issuer accessors come two slots earlier: GetIssuerText is 7 here and 9 there. Slots 8 and
// 11 have no row and are held by the Text and Name forms on either side of them.
TEST(SlotTable, IUACRL) {
    // The two dates are laid out differently. The issue date has only a getter and a setter, at 13
    // and 14, while the next update has Has, Get, Set and Remove at 15 to 18, so its absence can
    // be asked about and brought about through slots of its own. The list of revoked entries
    // follows at 19 to 25.
    const SlotRow rows[] = {
        QMK_SLOT(IUACRL, AddRef, 0),
        QMK_SLOT(IUACRL, Release, 1),
        QMK_SLOT(IUACRL, QueryInterface, 2),
        QMK_SLOT(IUACRL, Encode, 3),
        QMK_SLOT(IUACRL, Decode, 4),
        QMK_SLOT(IUACRL, Sign, 5),
        QMK_SLOT(IUACRL, Verify, 6),
        QMK_SLOT(IUACRL, GetIssuerText, 7),
        QMK_SLOT(IUACRL, GetIssuerName, 9),
        QMK_SLOT(IUACRL, SetIssuerText, 10),
        QMK_SLOT(IUACRL, SetIssuerName, 12),
        QMK_SLOT(IUACRL, GetThisUpdate, 13),
        QMK_SLOT(IUACRL, SetThisUpdate, 14),
        QMK_SLOT(IUACRL, HasNextUpdate, 15),
        QMK_SLOT(IUACRL, GetNextUpdate, 16),
        QMK_SLOT(IUACRL, SetNextUpdate, 17),
        QMK_SLOT(IUACRL, RemoveNextUpdate, 18),
        QMK_SLOT(IUACRL, GetRevokedCount, 19),
        QMK_SLOT(IUACRL, GetRevoked, 20),
        QMK_SLOT(IUACRL, GetRevokedBySerial, 21),
        QMK_SLOT(IUACRL, FindRevoked, 22),
        QMK_SLOT(IUACRL, AddRevoked, 23),
        QMK_SLOT(IUACRL, RemoveRevoked, 24),
        QMK_SLOT(IUACRL, RemoveAllRevoked, 25),
        QMK_SLOT(IUACRL, GetExtensionCount, 26),
        QMK_SLOT(IUACRL, GetExtension, 27),
        QMK_SLOT(IUACRL, GetExtensionByCode, 28),
        QMK_SLOT(IUACRL, GetExtensionByOID, 29),
        QMK_SLOT(IUACRL, FindExtensionByCode, 30),
        QMK_SLOT(IUACRL, FindExtensionByOID, 31),
        QMK_SLOT(IUACRL, AddExtension, 32),
        QMK_SLOT(IUACRL, InsertExtension, 33),
        QMK_SLOT(IUACRL, RemoveExtension, 34),
        QMK_SLOT(IUACRL, RemoveExtensionByCode, 35),
        QMK_SLOT(IUACRL, RemoveExtensionByOID, 36),
        QMK_SLOT(IUACRL, RemoveAllExtensions, 37),
    };
    // The extension block fills 26 to 37 and is the end of this interface; 37 is
    // RemoveAllExtensions, which is 14 + 23 by the offset from the request table. The extended CRL
    // goes on at 38, so a method appended here would collide with GetSignatureAlgorithmKind there.
    ExpectSlots(rows);
}

// Slots 0 to 37 match IUACRL, and eighteen more follow up to 55. The algorithm query and the RSA
// methods are at 38 to 40, whereas on a certificate they are at 24, 45 and 46. Knowledge of the
// certificate numbers does not transfer beyond the first seven slots.
TEST(SlotTable, IUACRLEx) {
    // Three extensions have groups of four, in the order Has, Get, Set, Remove, starting at 41, 45
    // and 49. Setting the CRL number is thus 45 + 2 = 47. The freshest CRL group has no Has row
    // and is only three long, 53 to 55, so the step of four ends with the delta CRL indicator at
    // 52.
    const SlotRow rows[] = {
        QMK_SLOT(IUACRLEx, AddRef, 0),
        QMK_SLOT(IUACRLEx, Release, 1),
        QMK_SLOT(IUACRLEx, QueryInterface, 2),
        QMK_SLOT(IUACRLEx, Encode, 3),
        QMK_SLOT(IUACRLEx, Decode, 4),
        QMK_SLOT(IUACRLEx, Sign, 5),
        QMK_SLOT(IUACRLEx, Verify, 6),
        QMK_SLOT(IUACRLEx, GetIssuerText, 7),
        QMK_SLOT(IUACRLEx, GetIssuerName, 9),
        QMK_SLOT(IUACRLEx, SetIssuerText, 10),
        QMK_SLOT(IUACRLEx, SetIssuerName, 12),
        QMK_SLOT(IUACRLEx, GetThisUpdate, 13),
        QMK_SLOT(IUACRLEx, SetThisUpdate, 14),
        QMK_SLOT(IUACRLEx, HasNextUpdate, 15),
        QMK_SLOT(IUACRLEx, GetNextUpdate, 16),
        QMK_SLOT(IUACRLEx, SetNextUpdate, 17),
        QMK_SLOT(IUACRLEx, RemoveNextUpdate, 18),
        QMK_SLOT(IUACRLEx, GetRevokedCount, 19),
        QMK_SLOT(IUACRLEx, GetRevoked, 20),
        QMK_SLOT(IUACRLEx, GetRevokedBySerial, 21),
        QMK_SLOT(IUACRLEx, FindRevoked, 22),
        QMK_SLOT(IUACRLEx, AddRevoked, 23),
        QMK_SLOT(IUACRLEx, RemoveRevoked, 24),
        QMK_SLOT(IUACRLEx, RemoveAllRevoked, 25),
        QMK_SLOT(IUACRLEx, GetExtensionCount, 26),
        QMK_SLOT(IUACRLEx, GetExtension, 27),
        QMK_SLOT(IUACRLEx, GetExtensionByCode, 28),
        QMK_SLOT(IUACRLEx, GetExtensionByOID, 29),
        QMK_SLOT(IUACRLEx, FindExtensionByCode, 30),
        QMK_SLOT(IUACRLEx, FindExtensionByOID, 31),
        QMK_SLOT(IUACRLEx, AddExtension, 32),
        QMK_SLOT(IUACRLEx, InsertExtension, 33),
        QMK_SLOT(IUACRLEx, RemoveExtension, 34),
        QMK_SLOT(IUACRLEx, RemoveExtensionByCode, 35),
        QMK_SLOT(IUACRLEx, RemoveExtensionByOID, 36),
        QMK_SLOT(IUACRLEx, RemoveAllExtensions, 37),
        QMK_SLOT(IUACRLEx, GetSignatureAlgorithmKind, 38),
        QMK_SLOT(IUACRLEx, SignRSA, 39),
        QMK_SLOT(IUACRLEx, VerifyRSA, 40),
        QMK_SLOT(IUACRLEx, HasAuthorityKeyID, 41),
        QMK_SLOT(IUACRLEx, GetAuthorityKeyID, 42),
        QMK_SLOT(IUACRLEx, SetAuthorityKeyID, 43),
        QMK_SLOT(IUACRLEx, RemoveAuthorityKeyID, 44),
        QMK_SLOT(IUACRLEx, HasCRLNumber, 45),
        QMK_SLOT(IUACRLEx, GetCRLNumber, 46),
        QMK_SLOT(IUACRLEx, SetCRLNumber, 47),
        QMK_SLOT(IUACRLEx, RemoveCRLNumber, 48),
        QMK_SLOT(IUACRLEx, HasDeltaCRLIndicator, 49),
        QMK_SLOT(IUACRLEx, GetDeltaCRLIndicator, 50),
        QMK_SLOT(IUACRLEx, SetDeltaCRLIndicator, 51),
        QMK_SLOT(IUACRLEx, RemoveDeltaCRLIndicator, 52),
        QMK_SLOT(IUACRLEx, GetFreshestCRL, 53),
        QMK_SLOT(IUACRLEx, SetFreshestCRL, 54),
        QMK_SLOT(IUACRLEx, RemoveFreshestCRL, 55),
    };
    // Slot 55 is the last one, and the EC interface takes 56 for SignECDSA. A HasFreshestCRL
    // method added to complete the last group would shift that group and also the two ECDSA slots,
    // if the EC table is to keep matching this one.
    ExpectSlots(rows);
}

// Adds just two slots, SignECDSA 56 and VerifyECDSA 57, to the 56 of IUACRLEx. The rows before
// them are repeated in full, so a shift that reached only this interface would be seen here even
// while the tables for the shorter two still pass.
TEST(SlotTable, IUACRLEC) {
    // Three verification slots exist side by side and are picked by key kind: 6 for Verify, 40 for
    // VerifyRSA and 57 for VerifyECDSA. Each signing method is directly before its verification,
    // at 5, 39 and 56, so the neighbouring number is the opposite operation.
    const SlotRow rows[] = {
        QMK_SLOT(IUACRLEC, AddRef, 0),
        QMK_SLOT(IUACRLEC, Release, 1),
        QMK_SLOT(IUACRLEC, QueryInterface, 2),
        QMK_SLOT(IUACRLEC, Encode, 3),
        QMK_SLOT(IUACRLEC, Decode, 4),
        QMK_SLOT(IUACRLEC, Sign, 5),
        QMK_SLOT(IUACRLEC, Verify, 6),
        QMK_SLOT(IUACRLEC, GetIssuerText, 7),
        QMK_SLOT(IUACRLEC, GetIssuerName, 9),
        QMK_SLOT(IUACRLEC, SetIssuerText, 10),
        QMK_SLOT(IUACRLEC, SetIssuerName, 12),
        QMK_SLOT(IUACRLEC, GetThisUpdate, 13),
        QMK_SLOT(IUACRLEC, SetThisUpdate, 14),
        QMK_SLOT(IUACRLEC, HasNextUpdate, 15),
        QMK_SLOT(IUACRLEC, GetNextUpdate, 16),
        QMK_SLOT(IUACRLEC, SetNextUpdate, 17),
        QMK_SLOT(IUACRLEC, RemoveNextUpdate, 18),
        QMK_SLOT(IUACRLEC, GetRevokedCount, 19),
        QMK_SLOT(IUACRLEC, GetRevoked, 20),
        QMK_SLOT(IUACRLEC, GetRevokedBySerial, 21),
        QMK_SLOT(IUACRLEC, FindRevoked, 22),
        QMK_SLOT(IUACRLEC, AddRevoked, 23),
        QMK_SLOT(IUACRLEC, RemoveRevoked, 24),
        QMK_SLOT(IUACRLEC, RemoveAllRevoked, 25),
        QMK_SLOT(IUACRLEC, GetExtensionCount, 26),
        QMK_SLOT(IUACRLEC, GetExtension, 27),
        QMK_SLOT(IUACRLEC, GetExtensionByCode, 28),
        QMK_SLOT(IUACRLEC, GetExtensionByOID, 29),
        QMK_SLOT(IUACRLEC, FindExtensionByCode, 30),
        QMK_SLOT(IUACRLEC, FindExtensionByOID, 31),
        QMK_SLOT(IUACRLEC, AddExtension, 32),
        QMK_SLOT(IUACRLEC, InsertExtension, 33),
        QMK_SLOT(IUACRLEC, RemoveExtension, 34),
        QMK_SLOT(IUACRLEC, RemoveExtensionByCode, 35),
        QMK_SLOT(IUACRLEC, RemoveExtensionByOID, 36),
        QMK_SLOT(IUACRLEC, RemoveAllExtensions, 37),
        QMK_SLOT(IUACRLEC, GetSignatureAlgorithmKind, 38),
        QMK_SLOT(IUACRLEC, SignRSA, 39),
        QMK_SLOT(IUACRLEC, VerifyRSA, 40),
        QMK_SLOT(IUACRLEC, HasAuthorityKeyID, 41),
        QMK_SLOT(IUACRLEC, GetAuthorityKeyID, 42),
        QMK_SLOT(IUACRLEC, SetAuthorityKeyID, 43),
        QMK_SLOT(IUACRLEC, RemoveAuthorityKeyID, 44),
        QMK_SLOT(IUACRLEC, HasCRLNumber, 45),
        QMK_SLOT(IUACRLEC, GetCRLNumber, 46),
        QMK_SLOT(IUACRLEC, SetCRLNumber, 47),
        QMK_SLOT(IUACRLEC, RemoveCRLNumber, 48),
        QMK_SLOT(IUACRLEC, HasDeltaCRLIndicator, 49),
        QMK_SLOT(IUACRLEC, GetDeltaCRLIndicator, 50),
        QMK_SLOT(IUACRLEC, SetDeltaCRLIndicator, 51),
        QMK_SLOT(IUACRLEC, RemoveDeltaCRLIndicator, 52),
        QMK_SLOT(IUACRLEC, GetFreshestCRL, 53),
        QMK_SLOT(IUACRLEC, SetFreshestCRL, 54),
        QMK_SLOT(IUACRLEC, RemoveFreshestCRL, 55),
        QMK_SLOT(IUACRLEC, SignECDSA, 56),
        QMK_SLOT(IUACRLEC, VerifyECDSA, 57),
    };
    // Of the 58 slots 56 have a row; 8 and 11 are the two without one, as in both shorter CRL
    // tables.
    ExpectSlots(rows);
}

// One entry of a CRL: serial number and revocation date take 3 to 6 as two adjacent pairs, and the
// twelve extension slots fill the rest from 7 to 18. This interface does not start with Encode and
// Decode, so slots 3 and 4, which encode and decode a CRL, read and write the serial number here.
TEST(SlotTable, IUARevoked) {
    const SlotRow rows[] = {
        QMK_SLOT(IUARevoked, AddRef, 0),
        QMK_SLOT(IUARevoked, Release, 1),
        QMK_SLOT(IUARevoked, QueryInterface, 2),
        QMK_SLOT(IUARevoked, GetSerialNumber, 3),
        QMK_SLOT(IUARevoked, SetSerialNumber, 4),
        QMK_SLOT(IUARevoked, GetRevocationDate, 5),
        QMK_SLOT(IUARevoked, SetRevocationDate, 6),
        QMK_SLOT(IUARevoked, GetExtensionCount, 7),
        QMK_SLOT(IUARevoked, GetExtension, 8),
        QMK_SLOT(IUARevoked, GetExtensionByCode, 9),
        QMK_SLOT(IUARevoked, GetExtensionByOID, 10),
        QMK_SLOT(IUARevoked, FindExtensionByCode, 11),
        QMK_SLOT(IUARevoked, FindExtensionByOID, 12),
        QMK_SLOT(IUARevoked, AddExtension, 13),
        QMK_SLOT(IUARevoked, InsertExtension, 14),
        QMK_SLOT(IUARevoked, RemoveExtension, 15),
        QMK_SLOT(IUARevoked, RemoveExtensionByCode, 16),
        QMK_SLOT(IUARevoked, RemoveExtensionByOID, 17),
        QMK_SLOT(IUARevoked, RemoveAllExtensions, 18),
    };
    ExpectSlots(rows);
}

// Keeps slots 0 to 18 of IUARevoked and adds two groups of four. Has, Get, Set and Remove are at
// 19 to 22 for the reason code and at 23 to 26 for the invalidity date, so the second group is the
// first plus 4: SetReasonCode 21, SetInvalidityDate 25.
TEST(SlotTable, IUARevokedEx) {
    const SlotRow rows[] = {
        QMK_SLOT(IUARevokedEx, AddRef, 0),
        QMK_SLOT(IUARevokedEx, Release, 1),
        QMK_SLOT(IUARevokedEx, QueryInterface, 2),
        QMK_SLOT(IUARevokedEx, GetSerialNumber, 3),
        QMK_SLOT(IUARevokedEx, SetSerialNumber, 4),
        QMK_SLOT(IUARevokedEx, GetRevocationDate, 5),
        QMK_SLOT(IUARevokedEx, SetRevocationDate, 6),
        QMK_SLOT(IUARevokedEx, GetExtensionCount, 7),
        QMK_SLOT(IUARevokedEx, GetExtension, 8),
        QMK_SLOT(IUARevokedEx, GetExtensionByCode, 9),
        QMK_SLOT(IUARevokedEx, GetExtensionByOID, 10),
        QMK_SLOT(IUARevokedEx, FindExtensionByCode, 11),
        QMK_SLOT(IUARevokedEx, FindExtensionByOID, 12),
        QMK_SLOT(IUARevokedEx, AddExtension, 13),
        QMK_SLOT(IUARevokedEx, InsertExtension, 14),
        QMK_SLOT(IUARevokedEx, RemoveExtension, 15),
        QMK_SLOT(IUARevokedEx, RemoveExtensionByCode, 16),
        QMK_SLOT(IUARevokedEx, RemoveExtensionByOID, 17),
        QMK_SLOT(IUARevokedEx, RemoveAllExtensions, 18),
        QMK_SLOT(IUARevokedEx, HasReasonCode, 19),
        QMK_SLOT(IUARevokedEx, GetReasonCode, 20),
        QMK_SLOT(IUARevokedEx, SetReasonCode, 21),
        QMK_SLOT(IUARevokedEx, RemoveReasonCode, 22),
        QMK_SLOT(IUARevokedEx, HasInvalidityDate, 23),
        QMK_SLOT(IUARevokedEx, GetInvalidityDate, 24),
        QMK_SLOT(IUARevokedEx, SetInvalidityDate, 25),
        QMK_SLOT(IUARevokedEx, RemoveInvalidityDate, 26),
    };
    // These eight slots give direct access to two extensions alongside the general block at 7 to
    // 18. A further typed group belongs at 27 and up; placed before the reason code it would move
    // both existing groups.
    ExpectSlots(rows);
}

// Both accessors name the usage and hold 3 and 4. The certificate reaches this extension through
// its own group at 83 to 85, which is a separate numbering: there Get, Set and Remove act on the
// certificate, here Get and Set act on the extension.
TEST(SlotTable, IUAKeyUsage) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAKeyUsage, AddRef, 0),         QMK_SLOT(IUAKeyUsage, Release, 1),
        QMK_SLOT(IUAKeyUsage, QueryInterface, 2), QMK_SLOT(IUAKeyUsage, GetKeyUsage, 3),
        QMK_SLOT(IUAKeyUsage, SetKeyUsage, 4),
    };
    ExpectSlots(rows);
}

// The first of several list interfaces with one layout: count 3, read 4, add 5, insert 6, remove
// 7, remove all 8. IUAAltName, IUAInfoAccess, IUACertPolicies and IUACRLDistrPoints use the same
// six positions under their own method names, so reordering one of them would break a numbering
// that hosts can rely on across all five.
TEST(SlotTable, IUAExtKeyUsage) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAExtKeyUsage, AddRef, 0),         QMK_SLOT(IUAExtKeyUsage, Release, 1),
        QMK_SLOT(IUAExtKeyUsage, QueryInterface, 2), QMK_SLOT(IUAExtKeyUsage, GetCount, 3),
        QMK_SLOT(IUAExtKeyUsage, GetPurpose, 4),     QMK_SLOT(IUAExtKeyUsage, AddPurpose, 5),
        QMK_SLOT(IUAExtKeyUsage, InsertPurpose, 6),  QMK_SLOT(IUAExtKeyUsage, RemovePurpose, 7),
        QMK_SLOT(IUAExtKeyUsage, RemoveAll, 8),
    };
    ExpectSlots(rows);
}

// The CA flag has a getter and a setter at 3 and 4, the path length also a removal at 7 after its
// pair at 5 and 6. The length is optional in the X.509 extension, and having no limit is not the
// same as a limit of 0, so a setter alone could not cover both cases.
TEST(SlotTable, IUABasicConstraints) {
    const SlotRow rows[] = {
        QMK_SLOT(IUABasicConstraints, AddRef, 0),
        QMK_SLOT(IUABasicConstraints, Release, 1),
        QMK_SLOT(IUABasicConstraints, QueryInterface, 2),
        QMK_SLOT(IUABasicConstraints, GetCA, 3),
        QMK_SLOT(IUABasicConstraints, SetCA, 4),
        QMK_SLOT(IUABasicConstraints, GetPathLen, 5),
        QMK_SLOT(IUABasicConstraints, SetPathLen, 6),
        QMK_SLOT(IUABasicConstraints, RemovePathLen, 7),
    };
    ExpectSlots(rows);
}

// Two pairs for one identifier, the second with the Bytes suffix: 3 and 4, then 5 and 6. Here each
// setter directly follows its getter. IUAExtension arranges its plain and Bytes forms the other
// way, both getters before both setters, so the two layouts must not be mixed up.
TEST(SlotTable, IUAPublicKeyID) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAPublicKeyID, AddRef, 0),         QMK_SLOT(IUAPublicKeyID, Release, 1),
        QMK_SLOT(IUAPublicKeyID, QueryInterface, 2), QMK_SLOT(IUAPublicKeyID, GetKeyID, 3),
        QMK_SLOT(IUAPublicKeyID, SetKeyID, 4),       QMK_SLOT(IUAPublicKeyID, GetKeyIDBytes, 5),
        QMK_SLOT(IUAPublicKeyID, SetKeyIDBytes, 6),
    };
    ExpectSlots(rows);
}

// Uses the list layout with names as the entries. AddName at 5 and InsertName at 6 are neighbours;
// swapping them would keep the slot total, but a host's append would then call the method that
// inserts.
TEST(SlotTable, IUAAltName) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAAltName, AddRef, 0),         QMK_SLOT(IUAAltName, Release, 1),
        QMK_SLOT(IUAAltName, QueryInterface, 2), QMK_SLOT(IUAAltName, GetCount, 3),
        QMK_SLOT(IUAAltName, GetName, 4),        QMK_SLOT(IUAAltName, AddName, 5),
        QMK_SLOT(IUAAltName, InsertName, 6),     QMK_SLOT(IUAAltName, RemoveName, 7),
        QMK_SLOT(IUAAltName, RemoveAll, 8),
    };
    ExpectSlots(rows);
}

// A single access description, with Get at 3 and Set at 4. The list of descriptions is a separate
// interface, IUAInfoAccess, where slot 3 is the count and Get is 4, so the same method name has
// different numbers for the entry and for its list.
TEST(SlotTable, IUAAccDescr) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAAccDescr, AddRef, 0),
        QMK_SLOT(IUAAccDescr, Release, 1),
        QMK_SLOT(IUAAccDescr, QueryInterface, 2),
        QMK_SLOT(IUAAccDescr, Get, 3),
        QMK_SLOT(IUAAccDescr, Set, 4),
    };
    ExpectSlots(rows);
}

// Here the list methods have bare names, such as Get, Add and Remove, but keep the six positions 3
// to 8. Remove at 7 is followed by RemoveAll at 8, so a host that is off by one empties the list
// when it meant to drop one entry.
TEST(SlotTable, IUAInfoAccess) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAInfoAccess, AddRef, 0),
        QMK_SLOT(IUAInfoAccess, Release, 1),
        QMK_SLOT(IUAInfoAccess, QueryInterface, 2),
        QMK_SLOT(IUAInfoAccess, GetCount, 3),
        QMK_SLOT(IUAInfoAccess, Get, 4),
        QMK_SLOT(IUAInfoAccess, Add, 5),
        QMK_SLOT(IUAInfoAccess, Insert, 6),
        QMK_SLOT(IUAInfoAccess, Remove, 7),
        QMK_SLOT(IUAInfoAccess, RemoveAll, 8),
    };
    ExpectSlots(rows);
}

// The common list layout up to 8, then FindPolicy at 9. The search is appended rather than placed
// next to GetPolicy at 4, which leaves the six shared positions the same as in the other lists.
TEST(SlotTable, IUACertPolicies) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACertPolicies, AddRef, 0),         QMK_SLOT(IUACertPolicies, Release, 1),
        QMK_SLOT(IUACertPolicies, QueryInterface, 2), QMK_SLOT(IUACertPolicies, GetCount, 3),
        QMK_SLOT(IUACertPolicies, GetPolicy, 4),      QMK_SLOT(IUACertPolicies, AddPolicy, 5),
        QMK_SLOT(IUACertPolicies, InsertPolicy, 6),   QMK_SLOT(IUACertPolicies, RemovePolicy, 7),
        QMK_SLOT(IUACertPolicies, RemoveAll, 8),      QMK_SLOT(IUACertPolicies, FindPolicy, 9),
    };
    ExpectSlots(rows);
}

// Repeats 0 to 9 of IUACertPolicies and adds AddPolicyWithCPS at 10 and GetCPS at 11. A new method
// on the shorter interface would want slot 10 as well, so growth has to happen here, from 12 on,
// for both tables to stay true.
TEST(SlotTable, IUACertPoliciesEx) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACertPoliciesEx, AddRef, 0),
        QMK_SLOT(IUACertPoliciesEx, Release, 1),
        QMK_SLOT(IUACertPoliciesEx, QueryInterface, 2),
        QMK_SLOT(IUACertPoliciesEx, GetCount, 3),
        QMK_SLOT(IUACertPoliciesEx, GetPolicy, 4),
        QMK_SLOT(IUACertPoliciesEx, AddPolicy, 5),
        QMK_SLOT(IUACertPoliciesEx, InsertPolicy, 6),
        QMK_SLOT(IUACertPoliciesEx, RemovePolicy, 7),
        QMK_SLOT(IUACertPoliciesEx, RemoveAll, 8),
        QMK_SLOT(IUACertPoliciesEx, FindPolicy, 9),
        QMK_SLOT(IUACertPoliciesEx, AddPolicyWithCPS, 10),
        QMK_SLOT(IUACertPoliciesEx, GetCPS, 11),
    };
    ExpectSlots(rows);
}

// The policy OID has the usual pair at 3 and 4. The qualifiers that follow do not use the list
// layout: add is 5, find is 6 and GetQualifierAs is 7, with no rows for a count or a removal. Slot
// 7, which removes an entry in the list interfaces, only reads here.
TEST(SlotTable, IUAPolicyInfo) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAPolicyInfo, AddRef, 0),         QMK_SLOT(IUAPolicyInfo, Release, 1),
        QMK_SLOT(IUAPolicyInfo, QueryInterface, 2), QMK_SLOT(IUAPolicyInfo, GetPolicyOID, 3),
        QMK_SLOT(IUAPolicyInfo, SetPolicyOID, 4),   QMK_SLOT(IUAPolicyInfo, AddQualifier, 5),
        QMK_SLOT(IUAPolicyInfo, FindQualifier, 6),  QMK_SLOT(IUAPolicyInfo, GetQualifierAs, 7),
    };
    ExpectSlots(rows);
}

// The setter comes first: Set 3, then GetOID 4 and GetValueAs 5. This reverses the order of the
// small interfaces with a getter at 3, so a host that reads slot 3 out of habit would call Set on
// the qualifier.
TEST(SlotTable, IUAPolicyQualifier) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAPolicyQualifier, AddRef, 0),
        QMK_SLOT(IUAPolicyQualifier, Release, 1),
        QMK_SLOT(IUAPolicyQualifier, QueryInterface, 2),
        QMK_SLOT(IUAPolicyQualifier, Set, 3),
        QMK_SLOT(IUAPolicyQualifier, GetOID, 4),
        QMK_SLOT(IUAPolicyQualifier, GetValueAs, 5),
    };
    ExpectSlots(rows);
}

// GetNumber 3 and SetNumber 4 on the extension object. The extended CRL has accessors for the same
// extension at 46 and 47, between a Has and a Remove method; this interface has neither of those,
// as it stands for the extension itself.
TEST(SlotTable, IUACRLNumber) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACRLNumber, AddRef, 0),         QMK_SLOT(IUACRLNumber, Release, 1),
        QMK_SLOT(IUACRLNumber, QueryInterface, 2), QMK_SLOT(IUACRLNumber, GetNumber, 3),
        QMK_SLOT(IUACRLNumber, SetNumber, 4),
    };
    ExpectSlots(rows);
}

// Named in the plural, but the methods handle one reason: GetReason 3 and SetReason 4, with no
// count or index slot as a list would have. The revoked entry has its own reason code group at 19
// to 22, numbered independently of this.
TEST(SlotTable, IUACRLReasons) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACRLReasons, AddRef, 0),         QMK_SLOT(IUACRLReasons, Release, 1),
        QMK_SLOT(IUACRLReasons, QueryInterface, 2), QMK_SLOT(IUACRLReasons, GetReason, 3),
        QMK_SLOT(IUACRLReasons, SetReason, 4),
    };
    ExpectSlots(rows);
}

// GetTime 3 and SetTime 4. The extended request reaches this extension at 39 to 41, and the
// extended revoked entry has a date group at 23 to 26; the certificate table has no group for it.
TEST(SlotTable, IUAInvalidityDate) {
    const SlotRow rows[] = {
        QMK_SLOT(IUAInvalidityDate, AddRef, 0),         QMK_SLOT(IUAInvalidityDate, Release, 1),
        QMK_SLOT(IUAInvalidityDate, QueryInterface, 2), QMK_SLOT(IUAInvalidityDate, GetTime, 3),
        QMK_SLOT(IUAInvalidityDate, SetTime, 4),
    };
    ExpectSlots(rows);
}

// Follows the list layout in its positions, though the names mix two things: the reading methods
// at 3 and 4 speak of URLs, the editing ones at 5 to 7 of points. The count at slot 3 is named for
// URLs, so it should not be taken as the number of points without looking at the implementation.
TEST(SlotTable, IUACRLDistrPoints) {
    const SlotRow rows[] = {
        QMK_SLOT(IUACRLDistrPoints, AddRef, 0),         QMK_SLOT(IUACRLDistrPoints, Release, 1),
        QMK_SLOT(IUACRLDistrPoints, QueryInterface, 2), QMK_SLOT(IUACRLDistrPoints, GetURLCount, 3),
        QMK_SLOT(IUACRLDistrPoints, GetURL, 4),         QMK_SLOT(IUACRLDistrPoints, AddPoint, 5),
        QMK_SLOT(IUACRLDistrPoints, InsertPoint, 6),    QMK_SLOT(IUACRLDistrPoints, RemoveAt, 7),
        QMK_SLOT(IUACRLDistrPoints, RemoveAll, 8),
    };
    ExpectSlots(rows);
}

// The single URL pair is at 3 and 4, and indexed access comes after it with the count at 5 and
// GetURLAt at 6. In IUACRLDistrPoints the count is 3 and the indexed read 4, so a loop over URLs
// written for the list needs both numbers raised by two here.
TEST(SlotTable, IUADistrPoint) {
    const SlotRow rows[] = {
        QMK_SLOT(IUADistrPoint, AddRef, 0),         QMK_SLOT(IUADistrPoint, Release, 1),
        QMK_SLOT(IUADistrPoint, QueryInterface, 2), QMK_SLOT(IUADistrPoint, GetURL, 3),
        QMK_SLOT(IUADistrPoint, SetURL, 4),         QMK_SLOT(IUADistrPoint, GetURLCount, 5),
        QMK_SLOT(IUADistrPoint, GetURLAt, 6),
    };
    // Slot 4 shows the cost of confusing the two interfaces: it is GetURL on the list but SetURL
    // on a single point, so the wrong object would turn a read into a write.
    ExpectSlots(rows);
}

}  // namespace
}  // namespace qmk::test

// Interface ids and class ids. An interface id's high byte names its family
// (0x00 library, 0x01 ASN.1 runtime, 0x02 X.509, 0x03 PKCS, 0x04 CMS,
// 0x05 national values, 0x06 time-stamp, 0x07 OCSP, 0x08 DVCS, 0x09 CMP,
// 0x10 other national interfaces); later headers add the ids of their families.
#ifndef QMK_IDS_H
#define QMK_IDS_H

#include <stdint.h>

// Library family.
constexpr int32_t QMK_IID_IQmkInterface = 1;
// 16 is 0x0010 and 32 is 0x0020: the high byte is 0x00 in both, which keeps them in the library
// family although the numbers are not consecutive.
constexpr int32_t QMK_IID_IQmkFormats = 16;
constexpr int32_t QMK_IID_IUATypeEncodable = 32;

// ASN.1 runtime family, in alphabetical order of the interface names; 263 is
// the size-limit table of OCTET STRING, SEQUENCE OF and SET OF.
constexpr int32_t QMK_IID_IASN1Any = 257;
// The decimal ids hide the family byte: 258 is 0x0102, so high byte 0x01 and member 2. This family
// can hold 256 to 511; 512 (0x0200) would already read as X.509.
constexpr int32_t QMK_IID_IASN1BitString = 258;
constexpr int32_t QMK_IID_IASN1Boolean = 259;
constexpr int32_t QMK_IID_IASN1Choice = 260;
constexpr int32_t QMK_IID_IASN1Collection = 261;
constexpr int32_t QMK_IID_IASN1CollectionOf = 262;
// Breaks the alphabetical run on purpose of its number: sorting it by name and renumbering would
// shift the ids after it, and callers built with the old values would then ask for the wrong
// interface.
constexpr int32_t QMK_IID_IASN1SizeLimits = 263;
constexpr int32_t QMK_IID_IASN1Enumerated = 264;
constexpr int32_t QMK_IID_IASN1Integer = 265;
constexpr int32_t QMK_IID_IASN1Null = 266;
constexpr int32_t QMK_IID_IASN1ObjectIdentifier = 267;
constexpr int32_t QMK_IID_IASN1OctetString = 268;
constexpr int32_t QMK_IID_IASN1Sequence = 269;
constexpr int32_t QMK_IID_IASN1SequenceOf = 270;
constexpr int32_t QMK_IID_IASN1Set = 271;
constexpr int32_t QMK_IID_IASN1SetOf = 272;
constexpr int32_t QMK_IID_IASN1String = 273;
constexpr int32_t QMK_IID_IASN1Time = 274;
constexpr int32_t QMK_IID_IASN1Type = 275;
constexpr int32_t QMK_IID_IASN1TypeEx = 276;

// Class ids of IQmkFormats::CreateObject. UAPublicKeyID and UATimeStamp have
// two ids each; both create the same class.
constexpr int32_t QMK_CLSID_UAAltName = 0x1301;
// Class ids and interface ids are separate number sets and do not pair one to one: this class
// answers to both 4098 (0x1002) and 4153 (0x1039).
constexpr int32_t QMK_CLSID_UAAttribute = 0x1302;
constexpr int32_t QMK_CLSID_UAAuthorityKeyID = 0x1303;
constexpr int32_t QMK_CLSID_UABasicConstraints = 0x1304;
constexpr int32_t QMK_CLSID_UACertCSRequest = 0x1305;
constexpr int32_t QMK_CLSID_UACertificate = 0x1306;
constexpr int32_t QMK_CLSID_UACertPolicies = 0x1307;
constexpr int32_t QMK_CLSID_UACertReqType = 0x1308;
constexpr int32_t QMK_CLSID_UACertRequest = 0x1309;
constexpr int32_t QMK_CLSID_UACMPMessage = 0x130A;
constexpr int32_t QMK_CLSID_UACRL = 0x130B;
constexpr int32_t QMK_CLSID_UACRLDistrPoints = 0x130C;
constexpr int32_t QMK_CLSID_UACRLNumber = 0x130D;
constexpr int32_t QMK_CLSID_UACRLReasons = 0x130E;
constexpr int32_t QMK_CLSID_UAContentInfo = 0x130F;
// The ids count in hexadecimal, so 0x130F is followed directly by 0x1310 with no gap.
constexpr int32_t QMK_CLSID_UADSTU4145Params = 0x1310;
constexpr int32_t QMK_CLSID_UAECDHParams = 0x1311;
constexpr int32_t QMK_CLSID_UAEncPrivKeyInfo = 0x1312;
constexpr int32_t QMK_CLSID_UAEnvelopedData = 0x1313;
constexpr int32_t QMK_CLSID_UAExtension = 0x1314;
constexpr int32_t QMK_CLSID_UAExtKeyUsage = 0x1315;
constexpr int32_t QMK_CLSID_UAInvalidityDate = 0x1316;
constexpr int32_t QMK_CLSID_UAIssuerAndSerial = 0x1317;
constexpr int32_t QMK_CLSID_UAKeyUsage = 0x1318;
constexpr int32_t QMK_CLSID_UAKeyUsagePeriod = 0x1319;
constexpr int32_t QMK_CLSID_UAOCSPRequest = 0x131A;
constexpr int32_t QMK_CLSID_UAOCSPResponse = 0x131B;
constexpr int32_t QMK_CLSID_UAPrivateKey = 0x131C;
constexpr int32_t QMK_CLSID_UAPrivateKeyInfo = 0x131D;
constexpr int32_t QMK_CLSID_UAPRNGParams = 0x131E;
constexpr int32_t QMK_CLSID_UAPublicKey = 0x131F;
constexpr int32_t QMK_CLSID_UAPublicKeyID = 0x1320;
constexpr int32_t QMK_CLSID_UAQCStatements = 0x1321;
constexpr int32_t QMK_CLSID_UARevoked = 0x1322;
constexpr int32_t QMK_CLSID_UASignExtInfo = 0x1323;
constexpr int32_t QMK_CLSID_UASignedData = 0x1324;
constexpr int32_t QMK_CLSID_UASimpleData = 0x1325;
constexpr int32_t QMK_CLSID_UASubjDirAttrs = 0x1326;
// Creates the same class as 0x1320, so code that tells classes apart by id has to accept both
// values.
constexpr int32_t QMK_CLSID_UAPublicKeyID2 = 0x1327;
constexpr int32_t QMK_CLSID_UATimeStamp = 0x1328;
constexpr int32_t QMK_CLSID_UATSPRequest = 0x1329;
constexpr int32_t QMK_CLSID_UATSPResponse = 0x132A;
constexpr int32_t QMK_CLSID_UASignature = 0x132B;
constexpr int32_t QMK_CLSID_UAPublicKeyX = 0x132C;
constexpr int32_t QMK_CLSID_UAOCSPStatusTime = 0x132D;
constexpr int32_t QMK_CLSID_UADVCSRequest = 0x132E;
constexpr int32_t QMK_CLSID_UADVCSResponse = 0x132F;
constexpr int32_t QMK_CLSID_UAExtensionRequest = 0x1330;
constexpr int32_t QMK_CLSID_UAInfoAccess = 0x1331;
constexpr int32_t QMK_CLSID_UAOCSPRequestEntry = 0x1332;
// Pairs with 0x1328 in the same way; the two ids are not adjacent, so a range test cannot cover
// just this pair.
constexpr int32_t QMK_CLSID_UATimeStamp2 = 0x1333;
constexpr int32_t QMK_CLSID_UAOCSPNonce = 0x1334;
constexpr int32_t QMK_CLSID_UAOCSPCRLID = 0x1335;
constexpr int32_t QMK_CLSID_UASignerInfo = 0x1336;
constexpr int32_t QMK_CLSID_UASigningCertV2 = 0x1337;
constexpr int32_t QMK_CLSID_UAKeyAgreeRecipInfo = 0x1338;
constexpr int32_t QMK_CLSID_UACRLOCSPRefs = 0x1339;
// Lies outside the 0x13xx block, one above the interface id 32 (0x20), so a check for 0x1301 to
// 0x134B would miss this class.
constexpr int32_t QMK_CLSID_UATypeEncodable = 0x21;
// The count jumps here: the value after 0x1339 would be 0x133A, and 0x133A to 0x133F have no class
// in this list. A table indexed by id minus 0x1301 therefore needs six empty entries.
constexpr int32_t QMK_CLSID_UASharedInfo = 0x1340;
constexpr int32_t QMK_CLSID_UAEncryptedData = 0x1341;
constexpr int32_t QMK_CLSID_UASafeContents = 0x1342;
constexpr int32_t QMK_CLSID_UAPFX = 0x1343;
constexpr int32_t QMK_CLSID_UAGOST28147SBox = 0x1344;
constexpr int32_t QMK_CLSID_UAGOST34311ParamsEx = 0x1345;
constexpr int32_t QMK_CLSID_UAOCSPBasicResp = 0x1346;
// From here to 0x134A the class ids rise while their interface ids fall: 0x1347 goes with 4197,
// 0x1348 with 4196, 0x1349 with 4195 and 0x134A with 4181. One cannot be computed from the other
// by a fixed offset.
constexpr int32_t QMK_CLSID_UACompleteRevocationRefs = 0x1347;
constexpr int32_t QMK_CLSID_UARevocationValues = 0x1348;
constexpr int32_t QMK_CLSID_UACompleteCertRefs = 0x1349;
constexpr int32_t QMK_CLSID_UACertValues = 0x134A;
// Highest class id in this list; with the gap above, 0x1301 to 0x134B spans 75 values, of which 69
// are used.
constexpr int32_t QMK_CLSID_UAGenericData = 0x134B;

#endif

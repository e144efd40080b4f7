// UAEncryptedData: the national password-encrypted data (class 0x1341), a
// CMSEncryptedData with the password schemes of include/qmk/
// national_encrypted.h in front (IUAEncryptedData 4200).
//
//   EncryptedData ::= SEQUENCE {
//       version               INTEGER,
//       encryptedContentInfo  SEQUENCE {
//           contentType                 OBJECT IDENTIFIER,
//           contentEncryptionAlgorithm  AlgorithmIdentifier,  -- the scheme
//           encryptedContent            [0] IMPLICIT OCTET STRING OPTIONAL },
//       unprotectedAttrs      [1] IMPLICIT SET OF Attribute OPTIONAL }
//
// The class enciphers and records the algorithm; where the enciphered
// bytes go (encryptedContent or the host's own store) is the caller's
// choice. One national cipher state serves the streamed slots; the one-call
// slots use states of their own.
#ifndef QMK_NATIONAL_CMS_ENCRYPTED_DATA_H
#define QMK_NATIONAL_CMS_ENCRYPTED_DATA_H

#include <cstdint>

#include "qmk/national_encrypted.h"
#include "structures/cms/enveloped_data.h"
#include "structures/pattern/beside.h"

namespace qmk::national {

inline constexpr structures::BesideTraits kUAEncryptedDataTraits{
    .ids = {QMK_IID_IUAEncryptedData}, .baseIid = QMK_IID_ICMSEncryptedData};

class UAEncryptedData final
    : public structures::BufferedBeside<UAEncryptedData, IUAEncryptedData,
                                        structures::CMSEncryptedData, kUAEncryptedDataTraits> {
public:
    UAEncryptedData() = default;
    // Closes a stream still open.
    ~UAEncryptedData() override;

    using CMSEncryptedData::AppendEncryptedContent;
    using CMSEncryptedData::GetEncryptedContent;
    using CMSEncryptedData::SetEncryptedContent;

    uint32_t InitEncryptPBES2(const uint8_t* sbox, const uint8_t* password,
                              uint32_t length) override;
    uint32_t EncryptUpdate(ByteBuffer* data) override;
    uint32_t EncryptFinal() override;
    uint32_t InitDecryptPBES2(const uint8_t* password, uint32_t length) override;
    uint32_t DecryptUpdate(ByteBuffer* data) override;
    uint32_t DecryptFinal() override;

    uint32_t GetContentType(char* buf, int32_t* size) override {
        return CMSEncryptedData::GetContentType(buf, size);
    }
    uint32_t SetContentType(const char* oid) override {
        return CMSEncryptedData::SetContentType(oid);
    }
    uint32_t HasEncryptedContent(int32_t* present) override {
        return CMSEncryptedData::HasEncryptedContent(present);
    }
    uint32_t RemoveEncryptedContent() override {
        return CMSEncryptedData::RemoveEncryptedContent();
    }
    uint32_t GetEncryptedContent(ByteBuffer* out) override;
    uint32_t SetEncryptedContent(const ByteBuffer* in) override;
    uint32_t AppendEncryptedContent(const ByteBuffer* in) override;

    uint32_t EncryptPBES2(const uint8_t* sbox, const char* password, ByteBuffer* data) override;
    uint32_t DecryptWithPassword(const char* password, const ByteBuffer* data,
                                 ByteBuffer* out) override;
    uint32_t EncryptPKCS12TripleDES(const char* password, const ByteBuffer* data,
                                    ByteBuffer* out) override;
    uint32_t DecryptPKCS12TripleDES(const char* password, const ByteBuffer* data,
                                    ByteBuffer* out) override;
    uint32_t EncryptPKCS12RC2_40(const char* password, const ByteBuffer* data,
                                 ByteBuffer* out) override;
    uint32_t DecryptPKCS12RC2_40(const char* password, const ByteBuffer* data,
                                 ByteBuffer* out) override;

    // The PKCS #12 schemes.
    enum class PKCS12Cipher { kTripleDES, kRC2_40 };

private:
    enum class Direction { kNone, kEncrypt, kDecrypt };

    // Opens PBES2 encryption into `*state` and records the algorithm.
    uint32_t OpenEncrypt(const uint8_t* sbox, const uint8_t* password, uint32_t length,
                         uint64_t* state);
    // Opens PBES2 decryption of the stored algorithm into `*state`.
    uint32_t OpenDecrypt(const uint8_t* password, uint32_t length, uint64_t* state);
    // Closes the stream when one is open; the close's code, 0 when none.
    uint32_t CloseStream();
    uint32_t EncryptPKCS12(PKCS12Cipher cipher, const char* password, const ByteBuffer* data,
                           ByteBuffer* out);
    uint32_t DecryptPKCS12(PKCS12Cipher cipher, const char* password, const ByteBuffer* data,
                           ByteBuffer* out);
    uint32_t DecryptPBES2(const char* password, const ByteBuffer* data, ByteBuffer* out);
    // The identifier text of the stored algorithm into oid[kIdentifierTextSize].
    uint32_t StoredAlgorithmOID(char* oid);

    uint64_t state_ = 0;
    Direction direction_ = Direction::kNone;
};

}  // namespace qmk::national

#endif

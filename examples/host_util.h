// Helpers the example hosts share: the library session with the test
// providers registered, result codes as text, whole files in and out, PEM
// and Base64 input, objects decoded from files and written to them, UTF-16
// text for printing, a name text read through its size query, times as UTC
// text and from the clock, and the demo's DSTU 4145 signer.
#ifndef QMK_EXAMPLES_HOST_UTIL_H
#define QMK_EXAMPLES_HOST_UTIL_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"
#include "qmk/national_cms.h"
#include "qmk/national_params.h"
#include "qmk/types.h"

namespace qmk::examples {

constexpr int kExitValid = 0;
constexpr int kExitInvalid = 1;
constexpr int kExitError = 2;

// The national named curve the demos sign with (polynomial basis, index 6).
constexpr uint32_t kDemoCurveIndex = 6;

inline const char* Meaning(uint32_t code) {
    switch (code) {
        case QMK_E_INVALIDARG:
            return "invalid argument or not found";
        case QMK_E_OUTOFMEMORY:
            return "out of memory";
        case QMK_E_CREATEFAILED:
            return "object creation failed";
        case QMK_E_NOTINITIALIZED:
            return "library not initialised";
        case QMK_E_NOINTERFACE:
            return "interface not supported";
        case QMK_E_NOTSUPPORTED:
            return "operation not supported";
        case QMK_E_PROVIDER:
            return "the crypto provider refused";
        case QMK_E_ABSENT:
            return "absent, or provider not registered";
        case QMK_E_NOVALUE:
            return "no value";
        case QMK_E_HEADER:
            return "malformed or truncated encoding, or wrong length";
        case QMK_E_ENCODING:
            return "encoding does not match the type, or unsupported algorithm";
        case QMK_E_SIZE:
            return "size constraint violated";
        case QMK_E_NEEDMORE:
            return "the input ends before the message does";
        default:
            return "failure";
    }
}

// Prints "PROGRAM: WHAT: result CODE (MEANING)" and gives the error status.
inline int Error(const char* program, const char* what, uint32_t code) {
    std::fprintf(stderr, "%s: %s: result %u (%s)\n", program, what, code, Meaning(code));
    return kExitError;
}

// One reference to a library object, released at scope exit.
template <class T>
struct Held {
    T* p = nullptr;
    Held() = default;
    // Takes over the reference the caller holds.
    explicit Held(T* object) : p(object) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // Moves hand the reference on.
    Held(Held&& other) noexcept : p(other.p) { other.p = nullptr; }
    Held& operator=(Held&& other) noexcept {
        std::swap(p, other.p);
        return *this;
    }
    ~Held() {
        if (p != nullptr) p->Release();
    }
    T* operator->() const { return p; }
    T* get() const { return p; }
    // For an out-argument of CreateObject, QueryInterface and the getters.
    void** out() {
        if (p != nullptr) p->Release();
        p = nullptr;
        return reinterpret_cast<void**>(&p);
    }
};

// The crypto providers a host registers, also used for hashing.
struct Providers {
    IUACSP* national;
    IIntlCSP* intl;
};

// The library initialised, its root interface, and the test crypto
// providers registered with it; undone in reverse at scope exit.
class Session {
public:
    Session() {
        rc_ = QmkInitialize();
        if (rc_ != QMK_OK) return;
        initialized_ = true;
        void* out = nullptr;
        rc_ = QmkGetInterface(&out);
        if (rc_ != QMK_OK) return;
        root_ = static_cast<IQmkFormats*>(out);
        root_->SetUACSP(national_.Csp());
        root_->SetIntlCSP(intl_.Csp());
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (root_ != nullptr) root_->Release();
        if (initialized_) QmkFinalize();
    }

    // 0 when the library is ready; else the code of the step that failed.
    uint32_t Status() const { return rc_; }
    IQmkFormats* Root() const { return root_; }
    IUACSP* National() { return national_.Csp(); }
    IIntlCSP* Intl() { return intl_.Csp(); }

private:
    qmk::testing::NationalProvider national_;
    qmk::testing::IntlProvider intl_;
    uint32_t rc_ = QMK_OK;
    bool initialized_ = false;
    IQmkFormats* root_ = nullptr;
};

inline bool ReadFile(const char* path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

inline bool WriteFile(const std::string& path, const ByteBuffer& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data), data.length);
    return static_cast<bool>(out);
}

// UTF-16 text as UTF-8 for printing (BMP characters only).
inline std::string Narrow(const qmk_wchar_t* text) {
    std::string s;
    for (; *text != 0; ++text) {
        const uint32_t c = *text;
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | c >> 6);
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xE0 | c >> 12);
            s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// Input that is DER as it stands, or PEM (any label), or bare Base64: the
// DER bytes. Text that is neither is handed on unchanged, so the decoder
// reports it.
inline std::vector<uint8_t> DerOf(const std::vector<uint8_t>& input) {
    if (input.empty() || input[0] == 0x30) return input;
    std::string text(input.begin(), input.end());
    const size_t begin = text.find("-----BEGIN ");
    if (begin != std::string::npos) {
        const size_t body = text.find('\n', begin);
        const size_t end = text.find("-----END ", begin);
        if (body == std::string::npos || end == std::string::npos || end < body) return input;
        text = text.substr(body + 1, end - body - 1);
    }
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=' || c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        else return input;
        bits = bits << 6 | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out.empty() ? input : out;
}

// Bytes [from, from + length) of `bytes` as a buffer the library reads.
inline ByteBuffer View(const std::vector<uint8_t>& bytes, size_t from = 0,
                       size_t length = SIZE_MAX) {
    const size_t n = std::min(length, bytes.size() - from);
    return ByteBuffer{static_cast<uint32_t>(n), const_cast<uint8_t*>(bytes.data() + from)};
}

// A new object of `classId`, asked as `iid`, decoded from `bytes`: 0, else
// the creation or the decoder's code.
template <class T>
uint32_t DecodeNew(IQmkFormats* root, const std::vector<uint8_t>& bytes, int32_t classId,
                   int32_t iid, Held<T>* out) {
    uint32_t rc = root->CreateObject(classId, iid, out->out());
    if (rc != QMK_OK) return rc;
    const ByteBuffer in = View(bytes);
    return (*out)->Decode(&in);
}

// A new object of `classId` decoded from the file at `path`, its bytes as
// they stand or, with `text`, PEM or Base64 text turned to DER first (see
// DerOf). A file that cannot be read gives 2 and "PROGRAM: cannot read
// PATH" on stderr.
template <class T>
uint32_t Load(const char* program, IQmkFormats* root, const char* path, int32_t classId,
              int32_t iid, Held<T>* out, bool text = false) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(path, &bytes)) {
        std::fprintf(stderr, "%s: cannot read %s\n", program, path);
        return QMK_E_INVALIDARG;
    }
    return DecodeNew(root, text ? DerOf(bytes) : bytes, classId, iid, out);
}

// Writes the DER of `object` to `path`: 0, 2 when the file cannot be
// written, else the encoder's code.
template <class T>
uint32_t Save(IQmkFormats* root, T* object, const std::string& path) {
    ByteBuffer der{0, nullptr};
    uint32_t rc = object->Encode(&der);
    if (rc == QMK_OK && !WriteFile(path, der)) rc = QMK_E_INVALIDARG;
    root->FreeBuffer(&der);
    return rc;
}

// Where a message's bytes come from: a file read in pieces (DER), or the
// bytes of a PEM or Base64 text decoded in memory.
class Source {
public:
    bool Open(const char* path) {
        file_.open(path, std::ios::binary);
        if (!file_) return false;
        char first = 0;
        file_.read(&first, 1);
        if (!file_) return false;
        file_.seekg(0, std::ios::end);
        size_ = static_cast<uint64_t>(file_.tellg());
        if (static_cast<uint8_t>(first) != 0x30) {
            std::vector<uint8_t> text;
            if (!ReadFile(path, &text)) return false;
            memory_ = DerOf(text);
            inMemory_ = true;
            size_ = memory_.size();
        }
        return true;
    }
    uint64_t Size() const { return size_; }
    // Bytes [from, from + length) of the message; false when they are not there.
    bool Read(uint64_t from, size_t length, std::vector<uint8_t>* out) {
        if (from > size_ || length > size_ - from) return false;
        if (inMemory_) {
            out->assign(memory_.begin() + static_cast<ptrdiff_t>(from),
                        memory_.begin() + static_cast<ptrdiff_t>(from + length));
            return true;
        }
        out->resize(length);
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(from));
        file_.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(length));
        return static_cast<bool>(file_);
    }

private:
    std::ifstream file_;
    std::vector<uint8_t> memory_;
    bool inMemory_ = false;
    uint64_t size_ = 0;
};

// Reads the head of a message until the decoder reaches the content or
// the end, asking for more bytes as it says.
template <class Decode>
inline uint32_t ReadHead(Source& source, uint64_t from, Decode decode, std::vector<uint8_t>* head) {
    size_t want = 256;
    for (;;) {
        const size_t have = static_cast<size_t>(std::min<uint64_t>(want, source.Size() - from));
        if (!source.Read(from, have, head)) return QMK_E_HEADER;
        uint64_t needed = 0;
        const uint32_t rc = decode(*head, &needed);
        if (rc != QMK_E_NEEDMORE) return rc;
        if (have == source.Size() - from) return QMK_E_HEADER;  // the file ends first
        want = static_cast<size_t>(std::max<uint64_t>(want * 2, have + needed));
    }
}

// Reads `object` (any message with DecodeToContent) from byte `from` of
// the source up to its content: 262 there, with the bytes read in `head`,
// the content's offset from `from` in *used and its length in *length; 0
// when the object holds no content; else the decoder's code.
template <class Message>
inline uint32_t ReadToContent(Source& source, uint64_t from, Message* object,
                              std::vector<uint8_t>* head, uint32_t* used, uint64_t* length) {
    uint64_t used64 = 0;
    return ReadHead(
        source, from,
        [&](const std::vector<uint8_t>& bytes, uint64_t* needed) {
            ByteBuffer in = View(bytes);
            return object->DecodeToContent(&in, length, used, &used64, needed);
        },
        head);
}

// Where the content of a ContentInfo message begins, when its content
// type is `contentType` (259 for another type, 260 when it has none).
inline uint32_t ContentAt(IQmkFormats* root, Source& source, const char* contentType,
                          uint64_t* at) {
    Held<IUAContentInfo> info;
    uint32_t rc = root->CreateObject(QMK_CLSID_UAContentInfo, QMK_IID_IUAContentInfo, info.out());
    if (rc != QMK_OK) return rc;
    std::vector<uint8_t> head;
    uint32_t used = 0;
    uint64_t length = 0;
    rc = ReadToContent(source, 0, info.get(), &head, &used, &length);
    if (rc != QMK_E_STREAMBREAK) return rc == QMK_OK ? QMK_E_NOVALUE : rc;
    char type[QMK_OID_TEXT_BYTES] = {};
    int32_t size = sizeof type;
    rc = info->GetContentType(type, &size);
    if (rc != QMK_OK) return rc;
    if (std::strcmp(type, contentType) != 0) return QMK_E_ENCODING;
    *at = used;
    return QMK_OK;
}

// Bytes as upper-case hex text.
inline std::string Hex(const uint8_t* data, size_t length) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < length; ++i) {
        s += kDigits[data[i] >> 4];
        s += kDigits[data[i] & 0x0F];
    }
    return s;
}

// The name of a QMK_KIND_* key or signature kind.
inline const char* KeyKindName(int32_t kind) {
    switch (kind) {
        case QMK_KIND_DSTU4145:
            return "DSTU 4145";
        case QMK_KIND_RSA:
            return "RSA";
        case QMK_KIND_ECDSA:
            return "ECDSA";
        default:
            return "other";
    }
}

// A 20-byte serial as hex without its leading zero bytes.
inline std::string SerialText(const uint8_t* serial) {
    uint32_t first = 0;
    while (first + 1 < QMK_SERIAL_BYTES && serial[first] == 0) ++first;
    return Hex(serial + first, QMK_SERIAL_BYTES - first);
}

template <class Get>
std::string NameText(Get get) {
    uint32_t size = 0;
    if (get(nullptr, &size) != QMK_OK || size == 0) return "?";
    std::vector<qmk_wchar_t> text(size + 1, 0);
    if (get(text.data(), &size) != QMK_OK) return "?";
    return Narrow(text.data());
}

// The UTC time `at` seconds after 1970 (whole seconds).
inline SYSTEMTIME UtcTime(std::time_t at) {
    std::tm utc{};
    gmtime_r(&at, &utc);
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(utc.tm_year + 1900);
    t.wMonth = static_cast<uint16_t>(utc.tm_mon + 1);
    t.wDayOfWeek = static_cast<uint16_t>(utc.tm_wday);
    t.wDay = static_cast<uint16_t>(utc.tm_mday);
    t.wHour = static_cast<uint16_t>(utc.tm_hour);
    t.wMinute = static_cast<uint16_t>(utc.tm_min);
    t.wSecond = static_cast<uint16_t>(utc.tm_sec);
    return t;
}

// The current time, UTC.
inline SYSTEMTIME Now() {
    return UtcTime(std::time(nullptr));
}

inline void PrintTime(const char* label, const SYSTEMTIME& t) {
    std::printf("%s%04u-%02u-%02u %02u:%02u:%02u UTC\n", label, t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
}

// A fresh DSTU 4145 key on the demo curve and a self-signed certificate of
// `name` built and signed field by field. The private key is wiped by the
// destructor.
struct DemoSigner {
    Held<IUADSTU4145Params> params;
    Held<IUACertificate> certificate;
    uint8_t privateKey[QMK_DSTU_FIELD_BYTES] = {};
    uint8_t publicKey[QMK_DSTU_FIELD_BYTES] = {};

    DemoSigner() = default;
    DemoSigner(const DemoSigner&) = delete;
    DemoSigner& operator=(const DemoSigner&) = delete;
    ~DemoSigner() {
        volatile uint8_t* p = privateKey;
        for (size_t i = 0; i < sizeof privateKey; ++i) p[i] = 0;
    }

    uint32_t Make(IQmkFormats* root, IUACSP* provider, const qmk_wchar_t* name,
                  const uint8_t* serial) {
        uint32_t rc =
            root->CreateObject(QMK_CLSID_UADSTU4145Params, QMK_IID_IUADSTU4145Params, params.out());
        DSTUCurveRecord curve{};
        DSTUPointRecord point{};
        if (rc == QMK_OK) rc = params->SetNamedCurve(1, kDemoCurveIndex, nullptr);
        if (rc == QMK_OK) rc = params->GetCurve(&curve, &point, nullptr);
        if (rc == QMK_OK && provider->GenerateKeyPair(&curve, &point, privateKey, publicKey) != 0)
            rc = QMK_E_PROVIDER;
        if (rc == QMK_OK)
            rc = root->CreateObject(QMK_CLSID_UACertificate, QMK_IID_IUACertificate,
                                    certificate.out());
        const SYSTEMTIME notBefore{2024, 1, 1, 1, 0, 0, 0, 0};
        const SYSTEMTIME notAfter{2034, 1, 0, 1, 0, 0, 0, 0};
        if (rc == QMK_OK) rc = certificate->SetSerialNumber(serial);
        if (rc == QMK_OK) rc = certificate->SetIssuerText(name);
        if (rc == QMK_OK) rc = certificate->SetSubjectText(name);
        if (rc == QMK_OK) rc = certificate->SetValidity(&notBefore, &notAfter);
        if (rc == QMK_OK) rc = certificate->SetDSTUPublicKey(publicKey, curve.m, params.get());
        if (rc == QMK_OK) rc = certificate->Sign(privateKey, 1, params.get());
        return rc;
    }
};

}  // namespace qmk::examples

#endif

// The decode to the content and its resume (ContentInfo, SignedData,
// EnvelopedData) on arbitrary input, as a host reading a stream uses them.
// Byte 0 picks the message class; the rest is the input. Checks:
// - where the plain decode reads the input, the decode to the content
//   stops at the content (262) or finds none (0), with counts inside the
//   input; the content lies where it says; the resume on the input without
//   the content bytes reads the message to its end, with as many signer
//   or recipient infos;
// - every prefix of such an input gives 261 asking for no byte past the
//   input (a host feeding what is asked for never waits on what the input
//   cannot give), or the full input's result once the content is reached;
// - any input: the codes are those of the streaming contract.
// Seeds: corpus/content_stream/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "asn1/der.h"
#include "fuzz/fuzz_check.h"
#include "structures/cms/content_info.h"
#include "structures/cms/content_stream.h"
#include "structures/cms/enveloped_data.h"
#include "structures/cms/signed_data.h"

namespace qmk::structures {
namespace {

struct Outputs {
    uint32_t rc = 0;
    uint64_t contentLength = 0;
    uint32_t used = 0;
    uint64_t used64 = 0;
    uint64_t needed = 0;
};

bool StreamCode(uint32_t rc) {
    return rc == QMK_OK || rc == QMK_E_HEADER || rc == QMK_E_ENCODING || rc == QMK_E_SIZE ||
           rc == QMK_E_NEEDMORE || rc == QMK_E_STREAMBREAK || rc == QMK_E_NOVALUE;
}

template <class T>
T* New() {
    auto* made = static_cast<IASN1Type*>(asn1::CreateInstance<T>());
    if (made == nullptr) std::abort();
    return dynamic_cast<T*>(made);
}

template <class T>
Outputs ToContent(const uint8_t* data, uint32_t length) {
    T* message = New<T>();
    Outputs o;
    o.rc = content_stream::DecodeToContent(*message->Value(), message->ContentElement(), data,
                                           length, &o.contentLength, &o.used, &o.used64, &o.needed);
    message->Release();
    if (!StreamCode(o.rc)) fuzz::Fail("the decode to the content gives an unexpected code", o.rc);
    if ((o.rc == QMK_E_NEEDMORE || o.rc == QMK_E_STREAMBREAK || o.rc == QMK_OK) &&
        (o.used > length || o.used64 < o.used))
        fuzz::Fail("counts past the input", o.used);
    return o;
}

// How many infos a message holds (the list the resume must read again).
int32_t InfoCount(CMSSignedData* data) {
    int32_t count = -1;
    data->GetSignerInfoCount(&count);
    return count;
}
int32_t InfoCount(CMSEnvelopedData* data) {
    int32_t count = -1;
    data->GetRecipientInfoCount(&count);
    return count;
}
int32_t InfoCount(CMSContentInfo*) {
    return 0;
}

template <class T>
void Check(const uint8_t* data, uint32_t length) {
    const Outputs full = ToContent<T>(data, length);
    T* plain = New<T>();
    uint32_t used = 0;
    const bool decodes = plain->Decode(data, length, &used) == QMK_OK;
    if (!decodes) {
        plain->Release();
        return;
    }
    if (full.rc != QMK_OK && full.rc != QMK_E_STREAMBREAK)
        fuzz::Fail("a message the plain decode reads does not reach its content", full.rc);
    if (full.rc == QMK_OK && full.used != used)
        fuzz::Fail("a message without content is not read whole", full.used);
    // Prefixes, as a host feeding what each 261 asks for.
    for (uint32_t available = 0; available < length;) {
        const Outputs r = ToContent<T>(data, available);
        if (r.rc == full.rc && r.used == full.used) break;
        if (r.rc != QMK_E_NEEDMORE) fuzz::Fail("a prefix is refused", r.rc);
        if (r.needed > length - r.used && r.needed != 64)
            fuzz::Fail("a prefix asks for bytes the message does not have", r.needed);
        const uint64_t next = r.used + r.needed;
        if (next <= available) fuzz::Fail("a prefix asks for nothing more", available);
        available = next < length ? static_cast<uint32_t>(next) : length;
    }
    if (full.rc == QMK_E_STREAMBREAK) {
        // The message without its content bytes (an ANY keeps its header).
        const uint64_t skip = full.used64 - full.used;
        if (full.used64 > used || skip > used) fuzz::Fail("the content passes the message", 0);
        std::vector<uint8_t> rest(data, data + full.used);
        uint64_t keep = 0;
        if constexpr (std::is_same_v<T, CMSContentInfo>) {
            asn1::Header64 h;
            if (!asn1::ParseHeader64(data + full.used, length - full.used, &h))
                fuzz::Fail("the content element has no header", 0);
            keep = h.headerLength;
        }
        rest.insert(rest.end(), data + full.used, data + full.used + keep);
        rest.insert(rest.end(), data + full.used64, data + used);
        // One object, as the host has it: read to the content, then on.
        T* resumed = New<T>();
        Outputs after;
        after.rc = content_stream::DecodeToContent(*resumed->Value(), resumed->ContentElement(),
                                                   data, length, &after.contentLength, &after.used,
                                                   &after.used64, &after.needed);
        after.rc = content_stream::DecodeMessage64(*resumed->Value(), resumed->ContentElement(),
                                                   rest.data(), static_cast<uint32_t>(rest.size()),
                                                   &after.used, &after.used64, &after.needed);
        if (after.rc != QMK_OK) fuzz::Fail("the resume does not read the rest", after.rc);
        if (after.used64 != used) fuzz::Fail("the resume counts another length", after.used);
        if (InfoCount(resumed) != InfoCount(plain)) fuzz::Fail("the resume reads other infos", 0);
        resumed->Release();
    }
    plain->Release();
}

}  // namespace
}  // namespace qmk::structures

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qmk::structures;
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t* input = data + 1;
    const auto length = static_cast<uint32_t>(size - 1);
    switch (data[0] % 3) {
        case 0:
            Check<CMSSignedData>(input, length);
            break;
        case 1:
            Check<CMSEnvelopedData>(input, length);
            break;
        default:
            Check<CMSContentInfo>(input, length);
    }
    return 0;
}

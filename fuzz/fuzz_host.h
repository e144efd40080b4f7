// The library as a host sees it, for the fuzz targets that go through the
// exports: initialised once, both test providers registered (as the road
// tests do), the built rows of the class table, and the live-object total
// that must come back to where it was after every input.
#ifndef QMK_FUZZ_FUZZ_HOST_H
#define QMK_FUZZ_FUZZ_HOST_H

#include <cstdint>
#include <vector>

#include "frame/class_table.h"
#include "fuzz/fuzz_check.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "qmk/formats.h"
#include "qmk/national_certs.h"

namespace qmk::fuzz {

class Host {
public:
    // The one host of the process, set up on first use.
    static Host& Get() {
        static Host* host = new Host();
        return *host;
    }

    IQmkFormats* Root() const { return root_; }

    // The class ids whose rows have a creation function, in table order,
    // read from the table when the host is set up.
    const std::vector<int32_t>& BuiltClasses() const { return built_; }

    // The built class for selector byte `b`: the first built class whose id
    // ends in that byte (so a seed keeps its class as the table grows), else
    // one picked by `b` among them.
    int32_t ClassFor(uint8_t b) const {
        for (int32_t id : built_)
            if ((id & 0xFF) == b) return id;
        return built_[b % built_.size()];
    }

    // A new object of `classId` asked for `iid`, or null when the class
    // does not offer that interface.
    void* Create(int32_t classId, int32_t iid) const {
        void* out = nullptr;
        if (root_->CreateObject(classId, iid, &out) != QMK_OK) return nullptr;
        if (out == nullptr) Fail("CreateObject gave 0 and no object", 0);
        return out;
    }

    // Aborts unless the live-object total is back to what it was after
    // setup: every object an input made has been released.
    void CheckNothingLive() const {
        int32_t live = 0;
        if (root_->GetObjectCount(&live) != QMK_OK) Fail("GetObjectCount failed", 0);
        if (live != start_) Fail("objects left alive after an input", static_cast<uint32_t>(live));
    }

    // The bytes of `buffer`, which is then given back to the library.
    std::vector<uint8_t> Take(ByteBuffer* buffer) const {
        std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->length);
        root_->FreeBuffer(buffer);
        return bytes;
    }

private:
    Host() {
        void* out = nullptr;
        if (QmkInitialize() != QMK_OK || QmkGetInterface(&out) != QMK_OK) Fail("no root", 0);
        root_ = static_cast<IQmkFormats*>(out);
        if (root_->SetUACSP(national_.Csp()) != QMK_OK ||
            root_->SetIntlCSP(intl_.Csp()) != QMK_OK)
            Fail("the providers do not register", 0);
        for (const frame::ClassRow& row : frame::ClassTable())
            if (row.create != nullptr) built_.push_back(row.classId);
        if (built_.empty()) Fail("no class is built", 0);
        root_->GetObjectCount(&start_);
    }

    testing::NationalProvider national_;
    testing::IntlProvider intl_;
    IQmkFormats* root_ = nullptr;
    std::vector<int32_t> built_;
    int32_t start_ = 0;
};

}  // namespace qmk::fuzz

#endif

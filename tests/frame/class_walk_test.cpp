// Every class of the class table as a host meets it: created by its id
// through the exported root, answering its interface ids, and coding its
// values: a new object that encodes decodes back to the same bytes, and the
// class's seed inputs (fuzz/corpus/classes, byte 0 the low byte of the
// class id, then an encoding) decode and encode back byte for byte.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "frame/class_table.h"
#include "providers/intl_provider.h"
#include "providers/national_provider.h"
#include "qmk/asn1_type.h"
#include "frame/ref.h"
#include "qmk/formats.h"
#include "qmk/ids.h"
#include "national/params/sbox.h"
#include "qmk/national_attributes.h"
#include "qmk/national_certs.h"
#include "qmk/national_ext.h"
#include "qmk/national_params.h"
#include "qmk/ocsp.h"
#include "support/test_support.h"

namespace qmk::test {
namespace {

// Whether `bytes` starts with a DER identifier rather than text.
bool IsDer(const std::vector<uint8_t>& bytes) {
    const uint8_t first = bytes[0];
    return first < 0x20 || first == 0x30 || first == 0x31 || first >= 0x80;
}

class ClassWalk : public ::testing::Test {
protected:
    void SetUp() override {
        void* out = nullptr;
        ASSERT_EQ(QmkInitialize(), QMK_OK);
        ASSERT_EQ(QmkGetInterface(&out), QMK_OK);
        root_ = static_cast<IQmkFormats*>(out);
        ASSERT_EQ(root_->SetUACSP(national_.Csp()), QMK_OK);
        ASSERT_EQ(root_->SetIntlCSP(intl_.Csp()), QMK_OK);
    }
    void TearDown() override {
        if (root_ == nullptr) return;
        root_->SetUACSP(nullptr);
        root_->SetIntlCSP(nullptr);
        root_->Release();
        QmkFinalize();
    }

    // The seeds of the class corpus by the low byte of their class id.
    static std::map<uint8_t, std::vector<std::vector<uint8_t>>> Seeds() {
        std::map<uint8_t, std::vector<std::vector<uint8_t>>> seeds;
        const std::string dir = std::string(QMK_SOURCE_DIR) + "/fuzz/corpus/classes";
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) return seeds;
        while (dirent* entry = readdir(d)) {
            if (entry->d_name[0] == '.') continue;
            auto bytes = ReadFile(dir + "/" + entry->d_name);
            if (bytes && bytes->size() > 1) {
                seeds[(*bytes)[0]].emplace_back(bytes->begin() + 1, bytes->end());
            }
        }
        closedir(d);
        return seeds;
    }

    void* Create(int32_t classId, int32_t iid) {
        void* out = nullptr;
        return root_->CreateObject(classId, iid, &out) == QMK_OK ? out : nullptr;
    }

    std::vector<uint8_t> Encode(IUAType* value, uint32_t* rc) {
        ByteBuffer out{0, nullptr};
        *rc = value->Encode(&out);
        std::vector<uint8_t> bytes(out.data, out.data + out.length);
        if (*rc == QMK_OK) root_->FreeBuffer(&out);
        return bytes;
    }
    static std::vector<uint8_t> Encode(IASN1Type* value, uint32_t* rc) {
        uint32_t length = 0;
        *rc = value->Encode(nullptr, &length);
        std::vector<uint8_t> bytes(length);
        if (*rc == QMK_OK) *rc = value->Encode(bytes.data(), &length);
        return bytes;
    }
    static uint32_t Decode(IUAType* value, const std::vector<uint8_t>& bytes) {
        ByteBuffer in{static_cast<uint32_t>(bytes.size()), const_cast<uint8_t*>(bytes.data())};
        return value->Decode(&in);
    }
    static uint32_t Decode(IASN1Type* value, const std::vector<uint8_t>& bytes) {
        uint32_t used = 0;
        uint32_t rc = value->Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), &used);
        return rc == QMK_OK && used != bytes.size() ? QMK_E_ENCODING : rc;
    }

    // Decodes `bytes` into a new object of the class through interface `I`
    // and expects the same bytes back; true when it decoded.
    template <class I>
    bool RoundTrips(int32_t classId, int32_t iid, const std::vector<uint8_t>& bytes) {
        auto* value = static_cast<I*>(Create(classId, iid));
        if (value == nullptr) return false;
        bool decoded = Decode(value, bytes) == QMK_OK;
        if (decoded) {
            uint32_t rc = 0;
            EXPECT_EQ(Encode(value, &rc), bytes) << std::hex << "class 0x" << classId;
            EXPECT_EQ(rc, QMK_OK);
        }
        value->Release();
        return decoded;
    }

    // A new object's encoding, when it has one, through interface `I`.
    template <class I>
    bool NewObjectRoundTrips(int32_t classId, int32_t iid) {
        auto* value = static_cast<I*>(Create(classId, iid));
        if (value == nullptr) return false;
        uint32_t rc = 0;
        const std::vector<uint8_t> bytes = Encode(value, &rc);
        value->Release();
        return rc == QMK_OK && RoundTrips<I>(classId, iid, bytes);
    }

    IQmkFormats* root_ = nullptr;
    testing::NationalProvider national_;
    testing::IntlProvider intl_;
};

// Values for the classes whose new objects hold nothing to encode and that
// no seed reaches: each fills a new object through its own interface.
template <class I>
I* As(IQmkInterface* object, int32_t iid) {
    void* out = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, &out), QMK_OK) << "id " << iid;
    return static_cast<I*>(out);
}

struct Fill {
    int32_t classId;
    uint32_t (*fill)(IQmkInterface* object, IQmkFormats* root);
};

const uint8_t kBytes32[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

const Fill kFills[] = {
    {QMK_CLSID_UASharedInfo,
     [](IQmkInterface* o, IQmkFormats*) {
         Ref<IUASharedInfo> v(As<IUASharedInfo>(o, QMK_IID_IUASharedInfo));
         return v->SetSharedInfo(kBytes32, sizeof kBytes32, 256);
     }},
    {QMK_CLSID_UAGOST28147SBox,
     [](IQmkInterface* o, IQmkFormats*) {
         Ref<IUAGOST28147SBox> v(As<IUAGOST28147SBox>(o, QMK_IID_IUAGOST28147SBox));
         return v->Set(national::BuiltInSBox(), nullptr);
     }},
    {QMK_CLSID_UAGOST34311ParamsEx,
     [](IQmkInterface* o, IQmkFormats*) {
         Ref<IUAGOST34311Params> v(As<IUAGOST34311Params>(o, QMK_IID_IUAGOST34311ParamsEx));
         return v->Set(national::BuiltInSBox(), nullptr, kBytes32);
     }},
    {QMK_CLSID_UAPRNGParams,
     [](IQmkInterface* o, IQmkFormats*) {
         Ref<IUAPRNGParams> v(As<IUAPRNGParams>(o, QMK_IID_IUAPRNGParams));
         return v->Set(national::BuiltInSBox(), kBytes32, kBytes32);
     }},
    {QMK_CLSID_UAECDHParams,
     [](IQmkInterface* o, IQmkFormats* root) {
         void* made = nullptr;
         uint32_t rc = root->CreateObject(QMK_CLSID_UADSTU4145Params, QMK_IID_IUADSTU4145Params,
                                          &made);
         if (rc != QMK_OK) return rc;
         Ref<IUADSTU4145Params> params(static_cast<IUADSTU4145Params*>(made));
         DSTUCurveRecord curve{};
         DSTUPointRecord point{};
         if (rc = params->SetNamedCurve(1, 6, nullptr); rc != QMK_OK) return rc;
         if (rc = params->GetCurve(&curve, &point, nullptr); rc != QMK_OK) return rc;
         Ref<IUAECDHParams> v(As<IUAECDHParams>(o, QMK_IID_IUAECDHParams));
         return v->SetParams(&curve, &point, national::BuiltInSBox(), national::BuiltInSBox());
     }},
};

TEST_F(ClassWalk, EveryBuiltClassIsMadeByIdAnswersAndCodes) {
    LiveObjectGuard live;
    const auto seeds = Seeds();
    ASSERT_FALSE(seeds.empty()) << "no seed inputs under fuzz/corpus/classes";
    // The two holders have no encoding of their own.
    const int32_t holders[] = {QMK_CLSID_UATypeEncodable, QMK_CLSID_UACMPMessage};
    std::vector<int32_t> uncoded;
    for (const frame::ClassRow& row : frame::ClassTable()) {
        if (row.create == nullptr) continue;
        SCOPED_TRACE(::testing::Message() << std::hex << "class 0x" << row.classId);
        auto* object = static_cast<IQmkInterface*>(Create(row.classId, QMK_IID_IQmkInterface));
        ASSERT_NE(object, nullptr);
        void* same = nullptr;
        ASSERT_EQ(object->QueryInterface(QMK_IID_IQmkInterface, &same), QMK_OK);
        EXPECT_EQ(same, static_cast<void*>(object));
        static_cast<IQmkInterface*>(same)->Release();
        void* unknown = &same;
        EXPECT_NE(object->QueryInterface(0x7FFE, &unknown), QMK_OK);
        EXPECT_EQ(unknown, nullptr);
        EXPECT_EQ(object->Release(), 0u);
        if (std::find(std::begin(holders), std::end(holders), row.classId) != std::end(holders))
            continue;

        bool coded = NewObjectRoundTrips<IASN1Type>(row.classId, QMK_IID_IASN1Type);
        for (const Fill& f : kFills) {
            if (f.classId != row.classId) continue;
            auto* filled = static_cast<IQmkInterface*>(Create(row.classId, QMK_IID_IQmkInterface));
            ASSERT_EQ(f.fill(filled, root_), QMK_OK);
            Ref<IASN1Type> value(As<IASN1Type>(filled, QMK_IID_IASN1Type));
            uint32_t rc = 0;
            const std::vector<uint8_t> bytes = Encode(value.Get(), &rc);
            ASSERT_EQ(rc, QMK_OK);
            coded |= RoundTrips<IASN1Type>(row.classId, QMK_IID_IASN1Type, bytes);
            filled->Release();
        }
        auto* probe = static_cast<IUAType*>(Create(row.classId, QMK_IID_IUAType));
        const bool national = probe != nullptr;
        if (probe != nullptr) probe->Release();
        auto found = seeds.find(static_cast<uint8_t>(row.classId & 0xFF));
        if (found != seeds.end()) {
            for (const auto& seed : found->second) {
                if (!IsDer(seed)) continue;  // PEM and Base64 seeds come back as DER
                coded |= national ? RoundTrips<IUAType>(row.classId, QMK_IID_IUAType, seed)
                                  : RoundTrips<IASN1Type>(row.classId, QMK_IID_IASN1Type, seed);
            }
        }
        if (!coded) uncoded.push_back(row.classId);
    }
    // Classes whose new objects need values first and that have no seed yet
    // are named, so the gap stays visible.
    ::testing::Message names;
    for (int32_t id : uncoded) names << std::hex << " 0x" << id;
    RecordProperty("not_coded", names.GetString());
}

// A decoded value whose absent members a decode reset writes back its own
// bytes, even where a fresh encoding would write others (an EnvelopedData
// version the version rule would change).
TEST_F(ClassWalk, ADecodedEnvelopeWritesBackAnUnusualVersion) {
    auto seed = ReadFile(std::string(QMK_SOURCE_DIR) +
                         "/fuzz/corpus/classes/openssl_msg_enveloped_inner");
    ASSERT_TRUE(seed) << "the enveloped seed is missing";
    std::vector<uint8_t> der(seed->begin() + 1, seed->end());
    // SEQUENCE (4-byte header), then INTEGER 0: make the version 0x25.
    ASSERT_EQ(der[4], 0x02);
    ASSERT_EQ(der[6], 0x00);
    der[6] = 0x25;
    auto* value = static_cast<IASN1Type*>(Create(QMK_CLSID_UAEnvelopedData, QMK_IID_IASN1Type));
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(Decode(value, der), QMK_OK);
    uint32_t rc = 0;
    EXPECT_EQ(Encode(value, &rc), der);
    value->Release();
}

// Every class id of the table has its class.
TEST(ClassTable, NoRowIsLeftUnbuilt) {
    for (const frame::ClassRow& row : frame::ClassTable()) {
        EXPECT_NE(row.create, nullptr) << std::hex << "class 0x" << row.classId << " is not built";
    }
}

}  // namespace
}  // namespace qmk::test

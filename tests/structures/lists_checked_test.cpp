// A value made from bytes its container checked (a CRL entry handed out)
// may count its lists by their headers instead of checking them again, but
// only where its plan shows that a list's failure fails the whole value: the
// plan test over shapes with and without a step that passes over a failure,
// and decodes of such shapes from checked bytes against a plain decode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asn1/check.h"
#include "asn1/choice.h"
#include "asn1/collection_of.h"
#include "asn1/integer.h"
#include "asn1/raw_bytes.h"
#include "asn1/sequence.h"
#include "asn1/sequence_of.h"
#include "national/certs/revoked.h"
#include "national/cms/cades_refs.h"
#include "qmk/ids.h"
#include "structures/pattern/structure.h"
#include "structures/x509/certificate.h"
#include "structures/x509/extension.h"
#include "structures/x509/name.h"
#include "structures/x509/revoked.h"
#include "support/asn1_test_util.h"
#include "support/test_support.h"

namespace qmk::structures {
namespace {

using asn1::FactoryOf;
using namespace qmk::test;

// SEQUENCE OF Extension and SEQUENCE OF INTEGER, each a class of its own.
template <class Element>
class ListOf final : public asn1::ASN1SequenceOf {
public:
    ListOf() { SetElementType(FactoryOf<Element>(), 0); }
    uint32_t GetFactory(QmkCreateFunction* out) override {
        return asn1::ReportFactory<ListOf>(out);
    }
};
using Extensions = ListOf<X509Extension>;
using Integers = ListOf<asn1::ASN1Integer>;

struct ITestShape : IQmkInterface {
protected:
    ~ITestShape() = default;
};

inline constexpr StructureTraits kShapeTraits{.iid = 0x7F03, .checkedAsBase = true};

// SEQUENCE { first, second } with the presence of each.
template <class First, Presence kFirst, class Second, Presence kSecond>
class Pair final : public Structure<Pair<First, kFirst, Second, kSecond>, asn1::ASN1Sequence,
                                    ITestShape, kShapeTraits> {
public:
    Pair() : Pair::Structure(2) {
        this->Member(*this, first, {.presence = kFirst});
        this->Member(*this, second, {.presence = kSecond});
    }
    First first;
    Second second;
};

using ListLast =
    Pair<asn1::ASN1Integer, Presence::kRequired, Extensions, Presence::kOptionalAbsent>;
using RequiredListFirst =
    Pair<Extensions, Presence::kRequired, asn1::ASN1Integer, Presence::kOptionalAbsent>;
using OptionalListFirst =
    Pair<Extensions, Presence::kOptionalAbsent, asn1::ASN1Integer, Presence::kRequired>;
using TwoOptionalLists =
    Pair<Extensions, Presence::kOptionalAbsent, Integers, Presence::kOptionalAbsent>;

constexpr Alternative kTwoLists[] = {{FactoryOf<Extensions>(), 0}, {FactoryOf<Integers>(), 0}};
constexpr Alternative kOneList[] = {{FactoryOf<Extensions>(), 0}};
constexpr Alternative kListOrInteger[] = {{FactoryOf<asn1::ASN1Integer>(), 0},
                                          {FactoryOf<Extensions>(), 0}};

// SEQUENCE { CHOICE { alternatives } }.
template <const auto& kAlternatives>
class ChoiceOf final
    : public Structure<ChoiceOf<kAlternatives>, asn1::ASN1Sequence, ITestShape, kShapeTraits> {
public:
    ChoiceOf() : ChoiceOf::Structure(1) {
        this->Member(*this, value, {.alternatives = kAlternatives});
    }
    asn1::ASN1Choice value;
};

struct ShapeRow {
    const char* name;
    QmkCreateFunction create;
    bool checkedWithWhole;
};

class ListsCheckedTest : public ::testing::TestWithParam<ShapeRow> {};

// A list counts as checked with the whole only where its failure fails the
// whole: not below an optional member that another member may follow, not
// below an alternative of several, not below a class checked by decoding
// (a form chosen by trial: the issuer of a certificate reference).
TEST_P(ListsCheckedTest, PlanShowsWhetherAListFailsTheWhole) {
    LiveObjectGuard guard;
    const ShapeRow& row = GetParam();
    EXPECT_EQ(asn1::ListsCheckedWithWhole(row.create, 0), row.checkedWithWhole);
    // Asked again, the plan kept on the thread answers alike.
    EXPECT_EQ(asn1::ListsCheckedWithWhole(row.create, 0), row.checkedWithWhole);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ListsCheckedTest,
    ::testing::Values(
        ShapeRow{"ListLast", FactoryOf<ListLast>(), true},
        ShapeRow{"RequiredListFirst", FactoryOf<RequiredListFirst>(), true},
        ShapeRow{"OptionalListFirst", FactoryOf<OptionalListFirst>(), false},
        ShapeRow{"TwoOptionalLists", FactoryOf<TwoOptionalLists>(), false},
        ShapeRow{"ListsOfListLast", FactoryOf<ListOf<ListLast>>(), true},
        ShapeRow{"ListsOfTwoOptionalLists", FactoryOf<ListOf<TwoOptionalLists>>(), false},
        ShapeRow{"ChoiceOfOneList", FactoryOf<ChoiceOf<kOneList>>(), true},
        ShapeRow{"ChoiceOfTwoLists", FactoryOf<ChoiceOf<kTwoLists>>(), false},
        ShapeRow{"ChoiceOfIntegerOrList", FactoryOf<ChoiceOf<kListOrInteger>>(), false},
        ShapeRow{"Extension", FactoryOf<X509Extension>(), true},
        ShapeRow{"Name", FactoryOf<X509Name>(), true},
        ShapeRow{"Revoked", FactoryOf<X509Revoked>(), true},
        ShapeRow{"NationalRevoked", FactoryOf<national::UARevoked>(), true},
        ShapeRow{"CertificateWithItsClassCheck", FactoryOf<X509Certificate>(), false},
        ShapeRow{"CompleteCertRefs", FactoryOf<national::UACompleteCertRefs>(), false}),
    [](const auto& row) { return std::string(row.param.name); });

// A new value of `create` decoded from a copy of `der` as a value made from
// bytes its container checked, with the whole given where the plan allows
// it, as a revocation list hands out an entry.
uint32_t DecodeFromChecked(QmkCreateFunction create, const std::vector<uint8_t>& der,
                           IASN1Type** out) {
    asn1::RawBytes* copy = asn1::RawBytes::Copy(der.data(), static_cast<uint32_t>(der.size()));
    if (copy == nullptr) return QMK_E_OUTOFMEMORY;
    copy->Publish();
    void* made = nullptr;
    uint32_t rc = CreateFromFactory(create, QMK_IID_IASN1Type, &made);
    if (rc == QMK_OK) {
        auto* value = static_cast<IASN1Type*>(made);
        const bool whole = asn1::ListsCheckedWithWhole(create, 0);
        uint32_t used = 0;
        {
            asn1::KeptBytesDecode kept(copy, whole ? copy->Data() : nullptr, copy->Size());
            rc = value->Decode(copy->Data(), copy->Size(), &used);
        }
        if (rc == QMK_OK && used != der.size()) rc = QMK_E_ENCODING;
        if (rc == QMK_OK) {
            *out = value;
        } else {
            value->Release();
        }
    }
    copy->Release();
    return rc;
}

template <class T>
T* AsShape(IASN1Type* value) {
    return dynamic_cast<T*>(static_cast<asn1::ProtoType*>(static_cast<IASN1TypeEx*>(value)));
}

// What the decode made of a shape: each list's element count and its
// elements' encodings, or the CHOICE's selection.
template <class T>
std::string Describe(IASN1Type* value) {
    T* shape = AsShape<T>(value);
    if (shape == nullptr) return "not the shape";
    std::string text;
    auto lists = [&text](auto& member) {
        if constexpr (std::is_base_of_v<asn1::ASN1CollectionOf, std::decay_t<decltype(member)>>) {
            text += "list of " + std::to_string(member.ElementCount()) + ":";
            for (int32_t i = 0; i < member.ElementCount(); ++i) {
                IASN1Type* element = member.ElementAt(i);
                text += element != nullptr ? " " + ToHex(EncodeBytes(element)) : " not made";
            }
            text += ";";
        }
    };
    if constexpr (requires { shape->value; }) {
        QmkCreateFunction selected = nullptr;
        int32_t tagWord = 0;
        EXPECT_EQ(shape->value.GetSelection(&selected, &tagWord), QMK_OK);
        text += selected == FactoryOf<Extensions>() ? "extensions" : "other";
    } else {
        lists(shape->first);
        lists(shape->second);
    }
    return text;
}

struct DecodeRow {
    const char* name;
    QmkCreateFunction create;
    std::string (*describe)(IASN1Type*);
    const char* der;
};

class CheckedBytesDecodeTest : public ::testing::TestWithParam<DecodeRow> {};

// Bytes the check accepts decode from the checked copy exactly as a plain
// decode gives them: where a step passes over a list that fails (its
// elements are no extensions), the next member or alternative takes the
// bytes in both.
TEST_P(CheckedBytesDecodeTest, DecodesAsAPlainDecode) {
    LiveObjectGuard guard;
    const DecodeRow& row = GetParam();
    const std::vector<uint8_t> der = FromHex(row.der);
    uint32_t used = 0;
    ASSERT_EQ(asn1::CheckAs(row.create, 0, false, der.data(), static_cast<uint32_t>(der.size()),
                            &used),
              QMK_OK);
    ASSERT_EQ(used, der.size());

    void* made = nullptr;
    ASSERT_EQ(CreateFromFactory(row.create, QMK_IID_IASN1Type, &made), QMK_OK);
    auto* plain = static_cast<IASN1Type*>(made);
    ASSERT_EQ(DecodeAll(plain, der), QMK_OK);
    IASN1Type* kept = nullptr;
    ASSERT_EQ(DecodeFromChecked(row.create, der, &kept), QMK_OK);
    EXPECT_EQ(row.describe(kept), row.describe(plain));
    EXPECT_EQ(EncodeBytes(kept), der);
    kept->Release();
    plain->Release();
}

#define QMK_EXTENSION "300A0603551D1504030A0101"

INSTANTIATE_TEST_SUITE_P(
    Rows, CheckedBytesDecodeTest,
    ::testing::Values(
        DecodeRow{"ListLast", FactoryOf<ListLast>(), &Describe<ListLast>,
                  "3011020105300C" QMK_EXTENSION},
        DecodeRow{"ListLastLongForms", FactoryOf<ListLast>(), &Describe<ListLast>,
                  "3082001F020105308119" QMK_EXTENSION "30810A0603551D1504030A0101"},
        DecodeRow{"ListLastEmpty", FactoryOf<ListLast>(), &Describe<ListLast>, "30050201053000"},
        DecodeRow{"TwoOptionalListsSecondTakesIntegers", FactoryOf<TwoOptionalLists>(),
                  &Describe<TwoOptionalLists>, "30053003020105"},
        DecodeRow{"TwoOptionalListsBoth", FactoryOf<TwoOptionalLists>(),
                  &Describe<TwoOptionalLists>, "3013300C" QMK_EXTENSION "3003020105"},
        DecodeRow{"ChoiceOfTwoListsSecondTakesIntegers", FactoryOf<ChoiceOf<kTwoLists>>(),
                  &Describe<ChoiceOf<kTwoLists>>, "30053003020105"},
        DecodeRow{"ChoiceOfTwoListsFirst", FactoryOf<ChoiceOf<kTwoLists>>(),
                  &Describe<ChoiceOf<kTwoLists>>, "300E300C" QMK_EXTENSION}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qmk::structures

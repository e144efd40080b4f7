// A signer info changed inside a decoded SignedData: the SignedData's next
// encoding carries the change.
#include <gtest/gtest.h>

#include "national/certs/attribute.h"
#include "national/certs/attribute_registry.h"
#include "cms_national_util.h"
#include "support/test_support.h"

namespace qmk::national {
namespace {

TEST(SignedDataWriteBack, AnUnsignedAttributeAddedToADecodedSignerIsWritten) {
    QMK_REQUIRE_SHARED("samples/message.p7");
    test::SignedMessage m(*test::ReadFile(test::SharedPath("samples/message.p7")));
    ASSERT_EQ(m.decoded, QMK_OK);
    // Encoded before the change, so that `after` can be compared with what the untouched object
    // writes.
    const std::vector<uint8_t> before = test::DerOf(m.data->Value());
    Ref<IUASignerInfo> signer = m.Signer();
    Ref<IUAAttribute> attribute;
    ASSERT_EQ(CreateAttributeByCode(QMK_ATTR_SIGNING_TIME, attribute.Out()), QMK_OK);
    Ref<IUAAttributeEx> ex;
    ASSERT_EQ(ex.Query(attribute.Get(), QMK_IID_IUAAttributeEx), QMK_OK);
    // A UTCTime in DER: tag 17, length 0D, then the 13 characters 240101000000Z.
    const std::vector<uint8_t> time = test::FromHex("170D3234303130313030303030305A");
    const ByteBuffer value = test::BufferOf(time);
    ASSERT_EQ(ex->AddValueEncoded(&value), QMK_OK);
    // The change goes through the signer alone; no call tells the SignedData. An unsigned
    // attribute lies outside what the signature covers, so one can be added after signing.
    ASSERT_EQ(signer->AddUnsignedAttribute(attribute.Get()), QMK_OK);
    const std::vector<uint8_t> after = test::DerOf(m.data->Value());
    EXPECT_NE(after, before) << "the SignedData still writes its decoded bytes";
    EXPECT_GT(after.size(), before.size());
}

}  // namespace
}  // namespace qmk::national
